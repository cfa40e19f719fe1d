// The terminal presenter: the frame on the terminal's character grid, on the terminal's
// alternate screen so that the shell's screen comes back as it was when the program ends,
// whichever way it ends (the restorer runs at exit and on the ending signals). When the
// terminal changes size (SIGWINCH, which wakes the key wait) the whole frame is drawn again.
// The program's standard-error lines are held while the screen is shown on the terminal they
// would be written to, and written once the shell's screen is back.
#include <sys/ioctl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/diagnostics.h"
#include "platform/console/ending_signals.h"
#include "platform/console/terminal_restore.h"
#include "platform/graphics/presenter.h"
#include "platform/graphics/terminal_frame.h"

namespace vortline::platform {
namespace {

// Alternate screen on, cursor hidden, colours reset, screen cleared.
constexpr char kEnterScreen[] = "\x1B[?1049h\x1B[?25l\x1B[0m\x1B[2J";
// Colours reset, screen cleared: before the whole frame is drawn again.
constexpr char kClearScreen[] = "\x1B[0m\x1B[2J";
// Colours reset, cursor shown, alternate screen off (the shell's screen back).
constexpr char kLeaveScreen[] = "\x1B[0m\x1B[?25h\x1B[?1049l";

std::atomic<int> gShownOn{-1};            // the descriptor whose terminal shows the frame, else -1
volatile std::sig_atomic_t gResized = 0;  // SIGWINCH came since the frame was last drawn whole

void NoteResize(int) {
  gResized = 1;
}

void WriteAll(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // the terminal is gone; nothing more can be shown
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

// Async-signal-safe: one write of a constant, then the held lines.
void LeaveScreen() {
  const int fd = gShownOn.exchange(-1);
  if (fd < 0) return;
  WriteAll(fd, kLeaveScreen, sizeof kLeaveScreen - 1);
  ReleaseDiagnostics();
}

TerminalColours ColoursOfTerminal() {
  const char* colourTerm = std::getenv("COLORTERM");
  if (colourTerm != nullptr &&
      (std::strcmp(colourTerm, "truecolor") == 0 || std::strcmp(colourTerm, "24bit") == 0)) {
    return TerminalColours::Truecolour;
  }
  return TerminalColours::Sixteen;
}

class TerminalPresenter final : public Presenter {
 public:
  explicit TerminalPresenter(int fd) : fd_(fd), writer_(ColoursOfTerminal()) {}
  ~TerminalPresenter() override { Restore(); }

  std::string_view Name() const override { return "terminal"; }

  void ModeChanged(bool graphicsMode) override {
    if (!graphicsMode) {
      Restore();
      return;
    }
    MeasureTerminal();
    // The key wait's poll is never restarted after a handler, so the signal wakes it, and the
    // wait calls Refresh; SA_RESTART keeps every other interrupted call (a file's read or write)
    // going as if nothing had come.
    struct sigaction resize {};
    resize.sa_handler = NoteResize;
    resize.sa_flags = SA_RESTART;
    sigemptyset(&resize.sa_mask);
    InstallSignalActionUnlessIgnored(SIGWINCH, resize);
    // Said before the first frame, on the shell's screen, where it stays after the run.
    if (!tooSmall_.empty() && !toldSize_) {
      toldSize_ = true;
      Diagnosef(
          "the terminal has %s characters and the screen needs 80x30: rows "
          "without text are left out%s",
          tooSmall_.c_str(), narrow_ ? ", and the columns past the terminal's width cut off" : "");
      std::fflush(stderr);
    }
    AddTerminalRestorer(LeaveScreen);
    if (::isatty(STDERR_FILENO) != 0) HoldDiagnostics();
    gShownOn.store(fd_);
    WriteAll(fd_, kEnterScreen, sizeof kEnterScreen - 1);
    writer_.Forget();
  }

  void Present(const FrameBuffer& frame) override {
    if (gShownOn.load() != fd_) return;
    // A change of size during long work (an update's progress) is caught up at the next frame.
    if (gResized != 0) return Refresh(frame);
    if (frame.Generation() == presented_ && presentedOnce_) return;
    buffer_.clear();
    writer_.Write(frame, buffer_);
    WriteAll(fd_, buffer_.data(), buffer_.size());
    presented_ = frame.Generation();
    presentedOnce_ = true;
  }

  void Refresh(const FrameBuffer& frame) override {
    if (gResized == 0 || gShownOn.load() != fd_) return;
    gResized = 0;
    MeasureTerminal();
    WriteAll(fd_, kClearScreen, sizeof kClearScreen - 1);
    writer_.Forget();
    presentedOnce_ = false;
    Present(frame);
  }

  void Restore() override {
    if (gShownOn.load() == fd_) {
      LeaveScreen();
      struct sigaction standard {};
      standard.sa_handler = SIG_DFL;
      sigemptyset(&standard.sa_mask);
      InstallSignalActionUnlessIgnored(SIGWINCH, standard);
    }
    presentedOnce_ = false;
  }

 private:
  // Gives the writer the terminal's size and notes one smaller than the grid.
  void MeasureTerminal() {
    winsize size{};
    if (ioctl(fd_, TIOCGWINSZ, &size) != 0 || size.ws_col == 0 || size.ws_row == 0) return;
    tooSmall_ = size.ws_col < kTextColumns || size.ws_row < kTextRows
                    ? std::to_string(size.ws_col) + "x" + std::to_string(size.ws_row)
                    : std::string();
    narrow_ = size.ws_col < kTextColumns;
    writer_.SetVisibleArea(size.ws_col, size.ws_row);
  }

  int fd_;
  TerminalFrameWriter writer_;
  std::string buffer_;
  uint64_t presented_ = 0;
  bool presentedOnce_ = false;
  std::string tooSmall_;  // the terminal's size when it is smaller than the grid
  bool narrow_ = false;   // it has fewer columns than the grid
  bool toldSize_ = false;
};

}  // namespace

std::unique_ptr<Presenter> MakeTerminalPresenter(int fd, std::string& error) {
  if (!isatty(fd)) {
    error = "standard output is not a terminal";
    return nullptr;
  }
  return std::make_unique<TerminalPresenter>(fd);
}

}  // namespace vortline::platform

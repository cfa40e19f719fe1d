// The terminal presenter in a real pseudo-terminal: the demo program draws on it, reads keys
// from it in raw mode, and leaves it as it found it, also when it is ended by SIGTERM.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <utmp.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/graphics/vt_screen.h"

namespace vortline::testing {
namespace {

std::filesystem::path Demo() {
  const char* build = std::getenv("VORTLINE_BUILD_DIR");
  return std::filesystem::path(build != nullptr ? build : ".") /
         "tests/graphics/vortline-screen-demo";
}

// The demo program on a pseudo-terminal of 80x30. The test keeps the terminal's own side open
// to look at its settings.
class PtyRun {
 public:
  explicit PtyRun(const std::string& display = "terminal") {
    winsize size{};
    size.ws_row = 30;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    tcgetattr(slave_, &before_);
    pid_ = fork();
    if (pid_ == 0) {
      close(master_);
      login_tty(slave_);
      setenv("VORTLINE_DISPLAY", display.c_str(), 1);
      setenv("COLORTERM", "truecolor", 1);
      unsetenv("VORTLINE_KEYS");
      unsetenv("VORTLINE_SNAPSHOTS");
      const std::string program = Demo().string();
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~PtyRun() {
    if (pid_ > 0 && !reaped_) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  bool started() const { return pid_ > 0; }

  // Reads what the program has written, waiting up to `limit` for more when `until` is not in it
  // yet. The limit only bounds a broken run; a working one returns as soon as the text is there.
  bool ReadUntil(const std::string& until, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    for (bool first = true; output_.find(until) == std::string::npos; first = false) {
      if (!first && std::chrono::steady_clock::now() > end) return false;
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, first ? 0 : 100) <= 0) {
        if (!reaped_ && waitpid(pid_, &status_, WNOHANG) == pid_) reaped_ = true;
        if (reaped_) return false;  // ended, and everything it wrote has been read
        continue;
      }
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) return output_.find(until) != std::string::npos;
      output_.append(buffer, static_cast<size_t>(n));
      screen_.Feed(std::string_view(buffer, static_cast<size_t>(n)));
    }
    return true;
  }

  // Reads until the terminal's status line (its last row) holds `text`.
  bool WaitForStatus(const std::string& text) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (screen_.RowText(29).find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > end) return false;
      ReadUntil("\x01\x02", std::chrono::seconds(0));
      if (reaped_) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

  // Waits until the program has put the terminal into raw mode (it reads keys then).
  bool WaitForRawMode() {
    for (int i = 0; i < 2000; ++i) {
      termios now{};
      tcgetattr(slave_, &now);
      if ((now.c_lflag & ICANON) == 0) return true;
      ReadUntil("\x01\x02", std::chrono::seconds(0));  // keep the output flowing
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  void Type(const std::string& bytes) { (void)!write(master_, bytes.data(), bytes.size()); }
  void Signal(int signal) { kill(pid_, signal); }

  // The exit status, or 128 + signal.
  int Wait() {
    if (!reaped_) waitpid(pid_, &status_, 0);
    reaped_ = true;
    ReadUntil("\x01\x02", std::chrono::seconds(1));  // what was left in the terminal
    return WIFEXITED(status_) ? WEXITSTATUS(status_) : 128 + WTERMSIG(status_);
  }

  bool SettingsAsBefore() const {
    termios now{};
    tcgetattr(slave_, &now);
    return now.c_lflag == before_.c_lflag && now.c_iflag == before_.c_iflag &&
           now.c_oflag == before_.c_oflag && now.c_cc[VMIN] == before_.c_cc[VMIN];
  }

  const std::string& output() const { return output_; }
  const VtScreen& screen() const { return screen_; }

 private:
  int master_ = -1;
  int slave_ = -1;
  pid_t pid_ = -1;
  bool reaped_ = false;
  int status_ = 0;
  termios before_{};
  std::string output_;
  VtScreen screen_;
};

constexpr char kLeave[] = "\x1B[0m\x1B[?25h\x1B[?1049l";

TEST(TerminalPresenterTest, DrawsReadsKeysAndLeavesTheTerminalAsItWas) {
  PtyRun run;
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.ReadUntil("\x1B[?1049h")) << run.output();
  ASSERT_TRUE(run.WaitForRawMode());
  run.Type("\x1B[B");  // Down
  ASSERT_TRUE(run.WaitForStatus("key 0x5000")) << run.screen().RowText(29);
  run.Type("\x1B[2~");  // Ins
  ASSERT_TRUE(run.WaitForStatus("key 0x5200"));
  run.Type(
      "\x1B"
      "f");  // Esc then a letter: Alt-F
  ASSERT_TRUE(run.WaitForStatus("key 0x2100"));
  run.Type("\x1B");  // a lone Esc, taken after a short wait: the demo ends
  EXPECT_EQ(run.Wait(), 0);
  const std::string& out = run.output();
  EXPECT_TRUE(run.SettingsAsBefore());
  const size_t left = out.rfind(kLeave);
  ASSERT_NE(left, std::string::npos);
  EXPECT_NE(out.find("key 0x5000\r\nkey 0x5200\r\nkey 0x2100\r\nkey 0x011B\r\n", left),
            std::string::npos)
      << out.substr(left);

  VtScreen screen;
  screen.Feed(out.substr(0, left));
  const auto text = [&](int column, int row, int length) {
    std::string shown;
    for (int i = 0; i < length; ++i) platform::AppendUtf8(screen.At(column + i, row).glyph, shown);
    return shown;
  };
  // The names sit half a cell off the grid (y = 104 + 16n); each shows in the row of its middle.
  EXPECT_EQ(text(2, 7, 4), "File");
  EXPECT_EQ(text(2, 8, 4), "Flag");
  EXPECT_EQ(screen.At(2, 8).background, 0x555555u);  // the bar moved to the second entry
  EXPECT_EQ(screen.At(2, 7).background, 0x5555FFu);  // "File" back on light blue
  EXPECT_EQ(screen.At(2, 8).foreground, 0xFFFFFFu);
  EXPECT_EQ(screen.At(10, 12).background, 0x5555FFu);
  EXPECT_EQ(screen.unknownSequences(), 0);
  EXPECT_NE(screen.RowText(29).find("key 0x2100"), std::string::npos) << screen.RowText(29);
}

TEST(TerminalPresenterTest, SigtermLeavesTheTerminalAsItWas) {
  PtyRun run;
  ASSERT_TRUE(run.started());
  ASSERT_TRUE(run.ReadUntil("\x1B[?1049h")) << run.output();
  ASSERT_TRUE(run.WaitForRawMode());  // the demo waits for a key now
  run.Signal(SIGTERM);
  EXPECT_EQ(run.Wait(), 128 + SIGTERM);
  EXPECT_TRUE(run.SettingsAsBefore());
  const std::string& out = run.output();
  ASSERT_GE(out.size(), sizeof kLeave - 1);
  EXPECT_EQ(out.substr(out.size() - (sizeof kLeave - 1)), kLeave);
}

}  // namespace
}  // namespace vortline::testing

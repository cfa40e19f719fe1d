// The window presenter under a virtual X server: the demo program opens its SDL2 window, takes
// keys typed into it (xdotool), and the window shows exactly the snapshot of the same moment,
// scaled. Skips, saying why, where Xvfb, xdotool or xwd are missing or Xvfb cannot start.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/graphics/graphics.h"
#include "platform/graphics/png_file.h"
#include "tests/support/scratch_directory.h"

namespace vortline::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::string list = path != nullptr ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= list.size()) {
    const size_t end = std::min(list.find(':', start), list.size());
    const fs::path candidate = fs::path(list.substr(start, end - start)) / name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate.string();
    start = end + 1;
  }
  return {};
}

// Runs a program to its end with `env` added; returns its standard output.
std::string Capture(const std::vector<std::string>& args,
                    const std::map<std::string, std::string>& env, int* status = nullptr,
                    std::atomic<pid_t>* child = nullptr) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(pipeFds[1], STDOUT_FILENO);
    close(pipeFds[0]);
    close(pipeFds[1]);
    for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  if (child != nullptr) child->store(pid);
  close(pipeFds[1]);
  std::string out;
  char buffer[4096];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    out.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int result = 0;
  waitpid(pid, &result, 0);
  if (status != nullptr) *status = WIFEXITED(result) ? WEXITSTATUS(result) : 128 + WTERMSIG(result);
  return out;
}

bool WaitFor(const std::function<bool()>& ready, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!ready()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A window dump in the XWD format (what xwd writes): 32-bit true colour, either byte order.
struct Screenshot {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> rgb;
};

bool ReadXwd(const std::string& bytes, Screenshot& shot, std::string& why) {
  const auto u32 = [&](size_t at) {
    return (uint32_t{uint8_t(bytes[at])} << 24) | (uint32_t{uint8_t(bytes[at + 1])} << 16) |
           (uint32_t{uint8_t(bytes[at + 2])} << 8) | uint8_t(bytes[at + 3]);
  };
  if (bytes.size() < 100) {
    why = "the dump is too short";
    return false;
  }
  const uint32_t headerSize = u32(0), format = u32(8), width = u32(16), height = u32(20);
  const uint32_t byteOrder = u32(28), bitsPerPixel = u32(44), bytesPerLine = u32(48);
  const uint32_t redMask = u32(56), colours = u32(76);
  if (format != 2 || bitsPerPixel != 32 || redMask != 0xFF0000) {
    why = "not a 32-bit true-colour dump";
    return false;
  }
  const size_t data = headerSize + static_cast<size_t>(colours) * 12;
  if (bytes.size() < data + static_cast<size_t>(bytesPerLine) * height) {
    why = "the dump is cut short";
    return false;
  }
  shot.width = static_cast<int>(width);
  shot.height = static_cast<int>(height);
  shot.rgb.resize(static_cast<size_t>(width) * height);
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      const auto* p = reinterpret_cast<const uint8_t*>(&bytes[data + y * bytesPerLine + 4 * x]);
      const uint32_t value = byteOrder == 0
                                 ? (p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t{p[3]} << 24))
                                 : ((uint32_t{p[0]} << 24) | (p[1] << 16) | (p[2] << 8) | p[3]);
      shot.rgb[static_cast<size_t>(y) * width + x] = value & 0xFFFFFF;
    }
  }
  return true;
}

// Compares the window with the snapshot: the frame scaled by a whole multiple, centred.
std::string Mismatch(const Screenshot& shot, const platform::PngImage& snapshot) {
  const int scale =
      std::min(shot.width / platform::kScreenWidth, shot.height / platform::kScreenHeight);
  if (scale < 1) return "the window is smaller than the frame";
  const int left = (shot.width - platform::kScreenWidth * scale) / 2;
  const int top = (shot.height - platform::kScreenHeight * scale) / 2;
  for (int y = 0; y < platform::kScreenHeight * scale; ++y) {
    for (int x = 0; x < platform::kScreenWidth * scale; ++x) {
      const uint32_t want =
          snapshot.pixels[static_cast<size_t>(y / scale) * platform::kScreenWidth + x / scale];
      const uint32_t got = shot.rgb[static_cast<size_t>(top + y) * shot.width + left + x];
      if (got != want) {
        char why[160];
        std::snprintf(why, sizeof why,
                      "window pixel (%d, %d) is %06X, the snapshot's (%d, %d) %06X", left + x,
                      top + y, got, x / scale, y / scale, want);
        return why;
      }
    }
  }
  return {};
}

class XServer {
 public:
  XServer() {
#ifdef VORTLINE_NO_WINDOW_DISPLAY
    why_ = "this build has no window display (no SDL2)";
    return;
#endif
    xvfb_ = FindProgram("Xvfb");
    xdotool_ = FindProgram("xdotool");
    xwd_ = FindProgram("xwd");
    if (xvfb_.empty() || xdotool_.empty() || xwd_.empty()) {
      why_ = "needs Xvfb, xdotool and xwd (Debian xvfb, xdotool, x11-apps)";
      return;
    }
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_RDWR);
      dup2(null, STDOUT_FILENO);
      dup2(null, STDERR_FILENO);
      const std::string fd = std::to_string(fds[1]);
      execl(xvfb_.c_str(), xvfb_.c_str(), "-displayfd", fd.c_str(), "-screen", "0", "1400x1100x24",
            "-nolisten", "tcp", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    std::string number;
    char c = 0;
    while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
    close(fds[0]);
    if (number.empty()) {
      why_ = "Xvfb cannot start here";
      return;
    }
    display_ = ":" + number;
  }
  ~XServer() {
    if (pid_ > 0) {
      kill(pid_, SIGTERM);
      waitpid(pid_, nullptr, 0);
    }
  }
  bool up() const {
    return !display_.empty();
  }
  const std::string& why() const {
    return why_;
  }
  std::string Tool(const std::vector<std::string>& args) {
    std::vector<std::string> all = {xdotool_};
    all.insert(all.end(), args.begin(), args.end());
    return Capture(all, {{"DISPLAY", display_}});
  }
  std::string Dump(const std::string& window) {
    return Capture({xwd_, "-silent", "-id", window}, {{"DISPLAY", display_}});
  }
  const std::string& display() const {
    return display_;
  }

 private:
  std::string xvfb_, xdotool_, xwd_, display_, why_;
  pid_t pid_ = -1;
};

// A program run in the background in a scratch directory of its own, under the X server:
// `Start` runs the shell command (in that directory); on every way out of the test it is ended
// (killed when it is still running), the thread joined and the directory removed.
class BackgroundRun {
 public:
  ~BackgroundRun() {
    if (!finished_.load() && pid_.load() > 0) kill(pid_.load(), SIGKILL);
    if (thread_.joinable()) thread_.join();
  }
  const fs::path& dir() const { return scratch_.path(); }
  void Start(const std::string& command, const std::map<std::string, std::string>& env) {
    thread_ = std::thread([this, command, env] {
      out_ = Capture({"/bin/sh", "-c", "cd '" + dir().string() + "' && " + command}, env, &status_,
                     &pid_);
      finished_.store(true);
    });
  }
  pid_t pid() const { return pid_.load(); }
  bool finished() const { return finished_.load(); }
  // Waits for the end; the status and standard output.
  int Join() {
    if (thread_.joinable()) thread_.join();
    return status_;
  }
  const std::string& out() const { return out_; }

 private:
  ScratchDirectory scratch_;  // removed after the program has ended
  std::thread thread_;
  std::atomic<pid_t> pid_{-1};
  std::atomic<bool> finished_{false};
  int status_ = -1;
  std::string out_;
};

// The window titled Vortline, focused, once its first frame is written to `shots`; empty when
// it did not come up.
std::string FocusedWindow(XServer& x, const fs::path& shots) {
  const bool shown = WaitFor([&] { return fs::exists(shots / "0001.png"); }, 30s);
  const std::string window = shown ? x.Tool({"search", "--sync", "--name", "^Vortline$"}) : "";
  if (window.empty()) return {};
  const std::string id = window.substr(0, window.find('\n'));
  x.Tool({"windowfocus", "--sync", id});
  return id;
}

TEST(WindowPresenterTest, WindowShowsTheSnapshotScaledAndTakesItsKeys) {
  XServer x;
  if (!x.up()) GTEST_SKIP() << x.why();
  BackgroundRun run;
  const fs::path& dir = run.dir();
  const fs::path shots = dir / "shots";
  const char* build = std::getenv("VORTLINE_BUILD_DIR");
  const std::string demo =
      (fs::path(build != nullptr ? build : ".") / "tests/graphics/vortline-screen-demo").string();
  run.Start("exec '" + demo + "' </dev/null", {{"DISPLAY", x.display()},
                                               {"VORTLINE_DISPLAY", "window"},
                                               {"VORTLINE_SNAPSHOTS", shots.string()}});
  const std::string id = FocusedWindow(x, shots);
  ASSERT_FALSE(id.empty()) << "the window did not come up";
  x.Tool({"key", "Down"});
  ASSERT_TRUE(WaitFor([&] { return fs::exists(shots / "0002.png"); }, 20s));

  platform::PngImage snapshot;
  std::string error;
  ASSERT_TRUE(platform::ReadPng(shots / "0002.png", snapshot, error)) << error;
  // The window is drawn right after the snapshot is written: look until it shows it.
  std::string mismatch = "no dump";
  Screenshot shot;
  WaitFor(
      [&] {
        if (!ReadXwd(x.Dump(id), shot, mismatch)) return false;
        mismatch = Mismatch(shot, snapshot);
        return mismatch.empty();
      },
      10s);
  EXPECT_EQ(mismatch, "");
  EXPECT_EQ(shot.width % platform::kScreenWidth, 0);
  EXPECT_EQ(shot.width * 3, shot.height * 4) << "4:3 kept";

  x.Tool({"key", "F12"});  // the frame saved in the current directory, said in the title
  EXPECT_TRUE(WaitFor([&] { return fs::exists(dir / "vortline-0001.png"); }, 10s));
  EXPECT_TRUE(WaitFor(
      [&] {
        return x.Tool({"getwindowname", id}) == "Vortline - saved vortline-0001.png\n";
      },
      10s));
  x.Tool({"key", "alt+f"});
  x.Tool({"key", "Escape"});
  EXPECT_EQ(run.Join(), 0);
  EXPECT_EQ(run.out(), "key 0x5000\nkey 0x2100\nkey 0x011B\n");
}

// The program itself in its window: the keypad's arrow (NumLock off) moves the main menu's bar,
// and SIGTERM at the key wait ends the run at once, through its exit path, with status 143.
TEST(WindowPresenterTest, TheProgramTakesKeypadKeysAndEndsOnSigtermAtAKeyWait) {
  XServer x;
  if (!x.up()) GTEST_SKIP() << x.why();
  BackgroundRun run;
  const fs::path& dir = run.dir();
  const fs::path shots = dir / "shots";
  const char* build = std::getenv("VORTLINE_BUILD_DIR");
  const std::string program = (fs::path(build != nullptr ? build : ".") / "vortline").string();
  run.Start("exec '" + program + "' </dev/null 2>'" + (dir / "err").string() + "'",
            {{"DISPLAY", x.display()},
             {"XDG_STATE_HOME", (dir / "state").string()},
             {"VORTLINE_SNAPSHOTS", shots.string()}});
  ASSERT_FALSE(FocusedWindow(x, shots).empty()) << "the window did not come up";
  x.Tool({"key", "KP_Down"});
  ASSERT_TRUE(WaitFor([&] { return fs::exists(shots / "0002.png"); }, 20s))
      << "the keypad gave no key";
  platform::PngImage first, second;
  std::string error;
  ASSERT_TRUE(platform::ReadPng(shots / "0001.png", first, error)) << error;
  ASSERT_TRUE(platform::ReadPng(shots / "0002.png", second, error)) << error;
  EXPECT_NE(first.pixels, second.pixels) << "the bar did not move";

  kill(run.pid(), SIGTERM);  // the program waits for the next key
  ASSERT_TRUE(WaitFor([&] { return run.finished(); }, 10s)) << "SIGTERM did not end the run";
  EXPECT_EQ(run.Join(), 143);
  std::ifstream err(dir / "err");
  const std::string said{std::istreambuf_iterator<char>(err), {}};
  EXPECT_NE(said.find("vortline: ended by SIGTERM"), std::string::npos) << said;
}

}  // namespace
}  // namespace vortline::testing

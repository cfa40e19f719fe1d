// A run of the built program in menu mode whose keys come from a terminal (a pty) the test
// types into, so that it can be held at a key wait while something else happens, and ended by a
// signal there.
#pragma once

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/ui/program_screens.h"

namespace vortline::ui::test {

// A session whose keys come from a terminal the test types into, so that it can be held at a
// key wait while another session runs.
class WaitingSession {
 public:
  WaitingSession(const std::string& program, const fs::path& work, const fs::path& state,
                 const fs::path& shots, const std::map<std::string, std::string>& env = {},
                 std::vector<std::string> args = {})
      : shots_(shots) {
    testing::ProgramRun run(program);
    run.Args(std::move(args))
        .StateHome(state)
        .Display("headless")
        .Env("VORTLINE_SNAPSHOTS", shots.string())
        .Env(env);
    child_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (child_ == 0) {
      run.EnterChild(work);
      run.Exec();
    }
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }
  ~WaitingSession() {
    if (child_ > 0) {
      kill(child_, SIGKILL);
      waitpid(child_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
  }

  bool Started() const { return child_ > 0; }

  // Waits until snapshot number `frame` (from 1) is written and the session reads its keys from
  // the terminal in raw mode; false when it did not come within a minute.
  bool WaitForFrame(int frame) {
    char name[16];
    std::snprintf(name, sizeof name, "%04d.png", frame);
    for (int tries = 0; tries < 6000; ++tries) {
      Drain();
      termios settings{};
      if (fs::exists(shots_ / name) && tcgetattr(master_, &settings) == 0 &&
          (settings.c_lflag & ICANON) == 0) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Sends `signal` and waits for the end: the exit status (128 + N for a signal that killed
  // it), with all the terminal output read.
  int EndWith(int signal) {
    kill(child_, signal);
    int raw = 0;
    for (;;) {
      Drain();
      const pid_t done = waitpid(child_, &raw, WNOHANG);
      if (done == child_) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    child_ = -1;
    Drain();
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  }
  const std::string& Output() const { return output_; }

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  // The session's terminal output (standard output and error), read so that it never waits
  // for room to write.
  void Drain() {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(master_, buffer, sizeof buffer)) > 0) {
      output_.append(buffer, static_cast<size_t>(n));
    }
  }

  fs::path shots_;
  std::string output_;
  int master_ = -1;
  pid_t child_ = -1;
};

// Terminal bytes of the keys.
const std::string kHome = "\x1b[H";
const std::string kInsert = "\x1b[2~";
const std::string kDown = "\x1b[B";
const std::string kUp = "\x1b[A";
const std::string kEnter = "\r";
const std::string kDel = "\x1b[3~";
const std::string kF2 = "\x1bOQ";
const std::string kSpace = " ";

}  // namespace vortline::ui::test

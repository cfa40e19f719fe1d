// Two sessions of one program file, each on its own machine: the one that has read the
// collection first and saves it last finds another session's save in the file, says so in its
// failure box and writes nothing, so the file keeps one consistent collection.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "tests/ui/program_screens.h"

namespace vortline::ui::test {
namespace {

// A session whose keys come from a terminal the test types into, so that it can be held at a
// key wait while another session runs.
class WaitingSession {
 public:
  WaitingSession(const std::string& program, const fs::path& work, const fs::path& state,
                 const fs::path& shots)
      : shots_(shots) {
    child_ = forkpty(&master_, nullptr, nullptr, nullptr);
    if (child_ == 0) {
      unsetenv("VORTLINE_KEYS");
      unsetenv("VORTLINE_MACHINE");
      setenv("XDG_STATE_HOME", state.c_str(), 1);
      setenv("VORTLINE_DISPLAY", "headless", 1);
      setenv("VORTLINE_SNAPSHOTS", shots.c_str(), 1);
      setenv("VORTLINE_CHARSET", "cp437", 1);
      if (chdir(work.c_str()) != 0) _exit(126);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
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

  void Type(const std::string& bytes) {
    ASSERT_EQ(write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  // The session's terminal output, read so that it never waits for room to write.
  void Drain() {
    char buffer[4096];
    while (read(master_, buffer, sizeof buffer) > 0) {
    }
  }

  fs::path shots_;
  int master_ = -1;
  pid_t child_ = -1;
};

// Terminal bytes of the keys.
const std::string kDown = "\x1b[B";
const std::string kUp = "\x1b[A";
const std::string kEnter = "\r";
const std::string kDel = "\x1b[3~";
const std::string kF2 = "\x1bOQ";
const std::string kSpace = " ";

class TwoSessions : public ProgramScreens {
 protected:
  // Holds session B at its first key wait (it has read the collection), then runs session A on
  // a default machine of its own: the Module menu, the last module deleted, saved whole.
  // `afterA` is the program file A left.
  void ReadThenLetAnotherSave(WaitingSession& b, const std::string& program, std::string& afterA) {
    ASSERT_TRUE(b.Started());
    ASSERT_TRUE(b.WaitForFrame(1));
    const ScreenRun a =
        Run("Down Down Down Down Enter Up Del Enter F2 Enter Enter Esc Alt-X", {}, {}, program);
    ASSERT_EQ(a.outcome.status, 0) << a.outcome.err;
    afterA = testing::ReadWholeFile(program);
  }

  // The store as `vortline-module list` reports it: its first line, and nothing on stderr.
  void ExpectOneConsistentStore(const std::string& program) {
    const testing::ProgramOutcome list =
        testing::RunProgram(root_, "vortline-module", {"list", program});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.err, "");
    EXPECT_EQ(list.out.substr(0, list.out.find('\n')),
              "collection at file offset " + std::to_string(Offset(program)) +
                  ": 54 modules (6 chipset, 48 flash part), switches 0x00000333");
  }

  static size_t Offset(const std::string& program) {
    const std::string file = testing::ReadWholeFile(program);
    return file.find("#FMF");
  }
};

// B reads the collection, A deletes the last module and saves, then B, which deleted it too,
// saves its whole collection (its own bytes, over a chain it did not read): "Save Module
// failed", and the file is A's.
TEST_F(TwoSessions, AWholeSaveAfterAnotherSessionsSaveIsRefused) {
  const std::string program = ProgramCopy("vortline");
  WaitingSession b(program, root_ / "work", root_ / "stateB", root_ / "shotsB");
  std::string afterA;
  ASSERT_NO_FATAL_FAILURE(ReadThenLetAnotherSave(b, program, afterA));

  b.Type(kDown + kDown + kDown + kDown + kEnter + kUp + kDel + kEnter + kF2 + kEnter);
  ASSERT_TRUE(b.WaitForFrame(11));
  EXPECT_TRUE(
      MatchesGolden(ReadSnapshot(root_ / "shotsB" / "0011.png"), "module_menu_save_failed"));
  EXPECT_TRUE(testing::ReadWholeFile(program) == afterA) << "B wrote over A's save";
  ExpectOneConsistentStore(program);
}

// B reads the collection, A deletes a module and saves whole, then B saves its switches (the
// header alone): "Save Flag failed", and A's header and chain stay together.
TEST_F(TwoSessions, AFlagSaveAfterAnotherSessionsWholeSaveIsRefused) {
  const std::string program = ProgramCopy("vortline");
  WaitingSession b(program, root_ / "work", root_ / "stateB", root_ / "shotsB");
  std::string afterA;
  ASSERT_NO_FATAL_FAILURE(ReadThenLetAnotherSave(b, program, afterA));

  b.Type(kDown + kEnter + kSpace + kF2 + kEnter);
  ASSERT_TRUE(b.WaitForFrame(6));
  EXPECT_TRUE(
      MatchesGolden(ReadSnapshot(root_ / "shotsB" / "0006.png"), "flag_menu_save_failed"));
  EXPECT_TRUE(testing::ReadWholeFile(program) == afterA) << "B wrote over A's save";
  ExpectOneConsistentStore(program);
}

}  // namespace
}  // namespace vortline::ui::test

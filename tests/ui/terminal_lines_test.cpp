// The program's standard-error lines while the menus are drawn on the same terminal: written
// there at once they would land in the middle of the screen and stay, so they are held and come
// after the terminal's own screen is back, each once, in the order they were said. Menus drawn
// nowhere while keys come from the terminal say so there.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/scratch_directory.h"

namespace vortline::testing {
namespace {

constexpr char kLeaveScreen[] = "\x1B[?1049l";

// What the program writes on the terminal `master`, up to `until` (empty: up to its end). The
// bound only ends a broken run; a working one closes the terminal when it ends.
std::string ReadTerminal(int master, const std::string& until = "") {
  std::string seen;
  char buffer[4096];
  pollfd readable{master, POLLIN, 0};
  while ((until.empty() || seen.find(until) == std::string::npos) &&
         poll(&readable, 1, 30'000) > 0) {
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<size_t>(n));
  }
  return seen;
}

// The built vortline with standard output and standard error on one pseudo-terminal of 80x30,
// the menus on it, keys from `keys`; everything it wrote and its exit status.
ProgramOutcome RunOnTerminal(const std::filesystem::path& work, const std::string& keys,
                             const std::vector<std::string>& args) {
  const ProgramRun run =
      ProgramRun().Args(args).Keys(keys).Display("terminal").Env("TERM", "xterm-256color");
  winsize size{};
  size.ws_row = 30;
  size.ws_col = 80;
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, &size);
  if (child < 0) return {};
  if (child == 0) {
    run.EnterChild(work);
    run.Exec();
  }
  ProgramOutcome outcome;
  outcome.out = ReadTerminal(master);
  int raw = 0;
  waitpid(child, &raw, 0);
  close(master);
  outcome.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
  return outcome;
}

size_t Count(const std::string& text, const std::string& part) {
  size_t count = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

struct HeldLineCase {
  const char* name;
  const char* keys;
  std::vector<std::string> args;
  const char* line;  // the start of the line that must come after the screen
};

class TerminalLines : public ::testing::TestWithParam<HeldLineCase> {};

TEST_P(TerminalLines, ComeOnceAfterTheScreenIsLeft) {
  if (!std::filesystem::exists(BuildDirectory() / "vortline")) GTEST_SKIP() << "needs vortline";
  ScratchDirectory scratch;
  const std::filesystem::path work = scratch.path();
  ASSERT_EQ(RunProgram(work, "vortline-fixture", {"image", "--size", "256K", "NEW.ROM"}).status, 0);
  const HeldLineCase& c = GetParam();
  const ProgramOutcome run = RunOnTerminal(work, c.keys, c.args);
  EXPECT_EQ(run.status, 0) << run.out;
  const size_t left = run.out.rfind(kLeaveScreen);
  ASSERT_NE(left, std::string::npos) << "the screen was never left";
  const std::string line = std::string("vortline: ") + c.line;
  EXPECT_EQ(Count(run.out, line), 1u) << run.out;
  EXPECT_GT(run.out.find(line), left) << "the line was written over the menus";
}

INSTANTIATE_TEST_SUITE_P(
    Menus, TerminalLines,
    ::testing::Values(
        // File, Load: the file is refused, its box answered, the menus left.
        HeldLineCase{"RefusedFile",
                     "Enter Enter Enter Esc Alt-X",
                     {"MISSING.ROM"},
                     "cannot read the BIOS file "},
        // File, Load, the question, the pass box: the old ROM's backup is named.
        HeldLineCase{"Backup",
                     "Enter Enter Enter Enter Esc Alt-X",
                     {"NEW.ROM"},
                     "the old ROM is saved in "}),
    [](const ::testing::TestParamInfo<HeldLineCase>& param) { return param.param.name; });

// Menus whose output goes to a pipe or file while keys come from the terminal are drawn nowhere:
// one line on the terminal says so at once, and the run still ends through its exit path.
TEST(TerminalLines, MenusWithTheirOutputElsewhereSaySoOnTheTerminal) {
  if (!std::filesystem::exists(BuildDirectory() / "vortline")) GTEST_SKIP() << "needs vortline";
  ScratchDirectory scratch;
  const std::filesystem::path work = scratch.path();
  const ProgramRun run = ProgramRun().Env("TERM", "xterm-256color").Unset("DISPLAY");
  int master = -1;
  const pid_t child = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(child, 0);
  if (child == 0) {
    run.EnterChild(work);
    unsetenv("WAYLAND_DISPLAY");
    const int out = open("menus.out", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    dup2(out, STDOUT_FILENO);
    run.Exec();
  }
  const std::string line = "vortline: standard output is not a terminal, so the menus are shown";
  const std::string seen = ReadTerminal(master, line);
  EXPECT_NE(seen.find(line), std::string::npos) << seen;
  kill(child, SIGTERM);
  int raw = 0;
  waitpid(child, &raw, 0);
  close(master);
  EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw), 128 + SIGTERM);
}

}  // namespace
}  // namespace vortline::testing

// A run started with its standard output and standard error closed (`vortline ... >&- 2>&-`):
// the files it opens must not take their place, so the console's output and the standard-error
// lines land in none of them (the machine's lock, its part, the backup), and the update works.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/machine_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_directory.h"

namespace vortline::testing {
namespace {

namespace fs = std::filesystem;

// Runs `run` in `work` with descriptors 1 and 2 closed; its exit status.
int RunWithClosedOutput(const ProgramRun& run, const fs::path& work) {
  const pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    run.EnterChild(work);
    const int in = open("/dev/null", O_RDONLY);
    dup2(in, STDIN_FILENO);
    close(STDOUT_FILENO);
    close(STDERR_FILENO);
    run.Exec();
  }
  int raw = 0;
  waitpid(child, &raw, 0);
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

TEST(ClosedStreams, TheRunsOutputLandsInNoFileItOpens) {
  if (!fs::exists(BuildDirectory() / "vortline")) GTEST_SKIP() << "needs the built vortline";
  ScratchDirectory scratch;
  const fs::path work = scratch.path();
  ASSERT_EQ(RunProgram(work, "vortline-fixture", {"image", "--size", "256K", "NEW.ROM"}).status, 0);
  const fs::path machine = work / "m";
  ASSERT_EQ(CreateMachine(work, machine, {}).status, 0);

  // /-G: the part must then equal the file byte for byte.
  EXPECT_EQ(RunWithClosedOutput(ProgramRun().Args({"NEW.ROM", "/A", "/-G"}).Machine(machine), work),
            0);
  // A refusal says its line too, and the lock file is still written after that.
  EXPECT_EQ(RunWithClosedOutput(ProgramRun().Args({"NOPE.ROM", "/A"}).Machine(machine), work), 3);

  const std::vector<uint8_t> part = PartContents(work, machine);
  EXPECT_TRUE(std::string(part.begin(), part.end()) == ReadWholeFile(work / "NEW.ROM"));
  size_t backups = 0;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(work)) {
    if (!entry.is_regular_file()) continue;
    const std::string bytes = ReadWholeFile(entry.path());
    SCOPED_TRACE(entry.path().string());
    EXPECT_EQ(bytes.find("vortline: "), std::string::npos);
    EXPECT_EQ(bytes.find("BIOS Update"), std::string::npos);
    if (entry.path().extension() == ".rom") ++backups;
  }
  EXPECT_EQ(backups, 1u) << "the backup of the old ROM";
}

}  // namespace
}  // namespace vortline::testing

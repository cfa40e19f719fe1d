// The built program with VORTLINE_MACHINE=host on a machine whose kernel command line does not
// carry vortline.host=1 (every workplace and CI machine): one line, exit 2, nothing touched. And
// the program on a machine too small for the emulator's buffer: one line, exit 2.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/host/host_machine.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_directory.h"

namespace vortline::platform::host {
namespace {

namespace fs = std::filesystem;

class HostRefusal : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(vortline::testing::BuildDirectory() / "vortline")) {
      GTEST_SKIP() << "vortline is not built";
    }
    std::ifstream in("/proc/cmdline");
    const std::string cmdline{std::istreambuf_iterator<char>(in), {}};
    // On a board booted to be flashed the refusal would not happen: never run there.
    if (CommandLineHasWord(cmdline, kHostKernelArgument)) {
      GTEST_SKIP() << "this kernel carries " << kHostKernelArgument;
    }
    ASSERT_FALSE(scratch_.path().empty());
    work_ = scratch_.path();
    fs::create_directories(work_ / "state");
  }
  vortline::testing::ProgramOutcome Run(std::map<std::string, std::string> env) {
    env["VORTLINE_MACHINE"] = "host";
    env["XDG_STATE_HOME"] = (work_ / "state").string();
    return vortline::testing::RunProgram(work_, "vortline", {"/INFO"}, env);
  }
  bool NothingWritten() const {
    return fs::is_empty(work_ / "state") &&
           std::distance(fs::directory_iterator(work_), fs::directory_iterator()) == 1;
  }

  vortline::testing::ScratchDirectory scratch_;
  fs::path work_;
};

TEST_F(HostRefusal, WithoutTheKernelArgumentInfoEndsWithExitTwoAndTouchesNothing) {
  const auto outcome = Run({});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  EXPECT_EQ(outcome.err,
            "vortline: VORTLINE_MACHINE=host is refused: the kernel command line (/proc/cmdline) "
            "does not carry vortline.host=1, so this board's firmware was not meant to be "
            "touched\n");
  EXPECT_TRUE(NothingWritten());
}

TEST_F(HostRefusal, ABusTraceIsRefusedBeforeTheMachineIsOpened) {
  const auto outcome = Run({{"VORTLINE_TRACE", (work_ / "trace.txt").string()}});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  EXPECT_NE(outcome.err.find("vortline: VORTLINE_TRACE: the bus trace is kept by the simulated "
                             "machine only"),
            std::string::npos)
      << outcome.err;
  EXPECT_TRUE(NothingWritten());
}

// The emulator reserves 1 GiB for translated code (32 MiB in a 32-bit program); where that
// cannot be had (a small board's live system without swap, here an address-space limit above
// what the program needs besides) the run ends with one line and exit 2, not with the
// emulator's own exit 1.
TEST_F(HostRefusal, AnEmulatorBufferThatCannotBeReservedIsOneLineAndExitTwo) {
  constexpr bool k64Bit = sizeof(void*) == 8;
  const std::string program = (vortline::testing::BuildDirectory() / "vortline").string();
  const std::string limitKb = k64Bit ? "700000" : "40000";
  const auto outcome = vortline::testing::RunProgram(
      work_, "/bin/sh", {"-c", "ulimit -v " + limitKb + " && exec \"$0\" /INFO", program},
      {{"XDG_STATE_HOME", (work_ / "state").string()}, {"VORTLINE_CHARSET", "cp437"}});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.out, "");
  EXPECT_NE(outcome.err.find(std::string("vortline: cannot start the x86 emulator: its ") +
                             (k64Bit ? "1 GiB" : "32 MiB") +
                             " buffer for translated code cannot be reserved"),
            std::string::npos)
      << outcome.err;
}

}  // namespace
}  // namespace vortline::platform::host

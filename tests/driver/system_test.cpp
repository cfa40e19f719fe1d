// System set-up and tear-down over a fake machine: vectors, buffers, conventional memory, the
// two windows, the memory-shortage path and Ctrl-Break.
#include "run/system.h"

#include <gtest/gtest.h>

#include <csignal>
#include <string>
#include <vector>

#include "tests/driver/program_fixture.h"

namespace vortline::driver {
namespace {

using run::ErrorCode;
using run::kProgramCodeSelector;
using testing::ProgramFixture;

TEST(SystemSetUp, TakesAndGivesBackInTheStatedOrder) {
  ProgramFixture fixture;
  ASSERT_TRUE(SystemSetUp(fixture.program));
  EXPECT_EQ(fixture.machine.log,
            (std::vector<std::string>{
                "GetVector 16", "GetVector 1B", "SetVector 1B", "GetVector 24", "SetVector 24",
                "GetVector 40", "AllocateShared 100000", "AllocateShared 100000",
                "AllocateShared A0000", "AllocateConventional 1000", "MapPhysical FFF00000 100000",
                "MapPhysical FFB00000 100000"}));
  fixture.machine.log.clear();
  SystemTearDown(fixture.program);
  EXPECT_EQ(fixture.machine.log,
            (std::vector<std::string>{"SetVector 16", "SetVector 1B", "SetVector 24",
                                      "SetVector 40", "FreeShared 100000", "FreeShared 100000",
                                      "FreeShared A0000", "FreeConventional A7",
                                      "UnmapPhysical 7FF00000", "UnmapPhysical 7FB00000"}));
  EXPECT_EQ(fixture.machine.liveSharedBlocks, 0);
  EXPECT_FALSE(fixture.machine.conventionalHeld);
}

TEST(SystemSetUp, ReplacesCtrlBreakAndCriticalErrorAndRestoresAllFourVectors) {
  ProgramFixture fixture;
  const auto before = fixture.machine.vectors;
  ASSERT_TRUE(SystemSetUp(fixture.program));
  auto& vectors = fixture.machine.vectors;
  EXPECT_EQ(vectors[0x1B].selector, kProgramCodeSelector);
  EXPECT_EQ(vectors[0x24].selector, kProgramCodeSelector);
  EXPECT_NE(vectors[0x1B].offset, vectors[0x24].offset);
  EXPECT_EQ(vectors[0x16], before[0x16]);
  EXPECT_EQ(vectors[0x40], before[0x40]);
  // Whatever changes them during the run, tear-down puts back what set-up saw.
  vectors[0x16] = {0x1234, 0x5678};
  vectors[0x40] = {0x4321, 0x8765};
  SystemTearDown(fixture.program);
  EXPECT_EQ(vectors, before);
}

TEST(SystemSetUp, WindowsFallBackToThePhysicalAddressWhenMappingIsRefused) {
  ProgramFixture fixture;
  fixture.machine.refuseMapping = true;
  ASSERT_TRUE(SystemSetUp(fixture.program));
  EXPECT_EQ(fixture.program.modules.services.romWindow, 0xFFF00000u);
  EXPECT_EQ(fixture.program.modules.services.registerWindow, 0xFFB00000u);
  fixture.machine.log.clear();
  SystemTearDown(fixture.program);
  for (const std::string& call : fixture.machine.log)
    EXPECT_EQ(call.find("Unmap"), std::string::npos);
}

TEST(SystemSetUp, MappedWindowsAreTheHostsLinearAddresses) {
  ProgramFixture fixture;
  ASSERT_TRUE(SystemSetUp(fixture.program));
  EXPECT_EQ(fixture.program.modules.services.romWindow, 0x7FF00000u);
  EXPECT_EQ(fixture.program.modules.services.registerWindow, 0x7FB00000u);
  EXPECT_EQ(fixture.program.system.lowMemorySegment, 0x2000);
  SystemTearDown(fixture.program);
}

// Any of the four allocations failing: error 1, exit status 1, and nothing left taken.
class MemoryShortage : public ::testing::TestWithParam<int> {};

TEST_P(MemoryShortage, ReportsErrorOneAndGivesEverythingBack) {
  ProgramFixture fixture;
  const int failing = GetParam();
  if (failing <= 3) {
    fixture.machine.failSharedAllocation = failing;
  } else {
    fixture.machine.failConventional = true;
  }
  const auto before = fixture.machine.vectors;
  struct sigaction previous {};
  sigaction(SIGINT, nullptr, &previous);

  EXPECT_EQ(fixture.Run({"BIOS.ROM", "/A"}), 1);
  EXPECT_EQ(fixture.Output(), "\x10 Error 1 - Memory allocation error\n");
  EXPECT_EQ(fixture.machine.vectors, before);
  EXPECT_EQ(fixture.machine.liveSharedBlocks, 0);
  EXPECT_FALSE(fixture.machine.conventionalHeld);
  struct sigaction after {};
  sigaction(SIGINT, nullptr, &after);
  EXPECT_EQ(after.sa_handler, previous.sa_handler);
}

INSTANTIATE_TEST_SUITE_P(EachAllocation, MemoryShortage, ::testing::Values(1, 2, 3, 4));

int gInterruptsSeen = 0;
void CountInterrupt(int) {
  ++gInterruptsSeen;
}

TEST(CtrlBreak, SigintIsIgnoredFromSetUpToTearDown) {
  struct sigaction counting {};
  counting.sa_handler = CountInterrupt;
  sigemptyset(&counting.sa_mask);
  struct sigaction original {};
  ASSERT_EQ(sigaction(SIGINT, &counting, &original), 0);

  ProgramFixture fixture;
  ASSERT_TRUE(SystemSetUp(fixture.program));
  gInterruptsSeen = 0;
  std::raise(SIGINT);  // swallowed: neither the handler from before nor the default runs
  EXPECT_EQ(gInterruptsSeen, 0);
  SystemTearDown(fixture.program);
  std::raise(SIGINT);  // the disposition from before set-up is back
  EXPECT_EQ(gInterruptsSeen, 1);

  sigaction(SIGINT, &original, nullptr);
}

TEST(SystemTearDown, SecondCallGivesNothingBackTwice) {
  ProgramFixture fixture;
  ASSERT_TRUE(SystemSetUp(fixture.program));
  SystemTearDown(fixture.program);
  fixture.machine.log.clear();
  SystemTearDown(fixture.program);
  EXPECT_TRUE(fixture.machine.log.empty());
}

}  // namespace
}  // namespace vortline::driver

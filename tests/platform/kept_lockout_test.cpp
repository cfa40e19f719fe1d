// A boot-block lockout that a part sets on itself by its own command sequence is non-volatile:
// the machine directory keeps it, so the part of the next run still has it, and the boot block
// still refuses to be written.
#include <gtest/gtest.h>

#include <string>

#include "platform/machine_factory.h"
#include "platform/simulated/simulated_machine.h"
#include "tests/support/scratch_directory.h"

namespace vortline::platform {
namespace {

using sim::BootBlockSide;

struct KeptLockout {
  const char* part;
  BootBlockSide side;
  bool seventhCycle;  // page-write parts: the cycle at the block's first or last byte
};

class KeptLockoutTest : public ::testing::TestWithParam<KeptLockout> {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    directory_ = scratch_.File("machine");
    MachineDescription d = DefaultMachineDescription(directory_);
    const sim::FlashPartRow* row = sim::FindFlashPart(GetParam().part);
    ASSERT_NE(row, nullptr);
    d.parts[0].name = std::string(row->name);
    d.parts[0].contents.assign(row->sizeBytes, 0x5A);
    std::string error;
    ASSERT_TRUE(WriteMachineDirectory(d, error)) << error;
  }

  // One run on the machine: `work` drives the part, then the run keeps what it changed.
  template <class Work>
  void Run(Work work) {
    std::string error;
    std::unique_ptr<Machine> machine = OpenMachine(RunSettings{.machine = directory_}, error);
    ASSERT_NE(machine, nullptr) << error;
    auto* simulated = dynamic_cast<SimulatedMachine*>(machine.get());
    ASSERT_NE(simulated, nullptr);
    sim::FlashPart& part = *simulated->Part(0);
    part.SetWritePathOpen(true);
    work(part);
    ASSERT_TRUE(machine->Persist(error)) << error;
  }

  static void Cycle(sim::FlashPart& part, uint32_t offset, uint8_t value) {
    part.WriteMemory(offset, value);
  }

  vortline::testing::ScratchDirectory scratch_;
  std::string directory_;
};

TEST_P(KeptLockoutTest, ALockoutSetInOneRunIsStillSetInTheNext) {
  const KeptLockout& c = GetParam();
  const uint32_t size = sim::FindFlashPart(c.part)->sizeBytes;
  const uint32_t target = c.side == BootBlockSide::Upper ? size - 1 : 0;
  Run([&](sim::FlashPart& part) {
    EXPECT_FALSE(part.CommandLockout(c.side));
    // The lockout enable: AA 55 80 AA 55 40, and on the page-write parts the block's address.
    for (const auto& [offset, value] : {std::pair<uint32_t, uint8_t>{0x5555, 0xAA},
                                        {0x2AAA, 0x55},
                                        {0x5555, 0x80},
                                        {0x5555, 0xAA},
                                        {0x2AAA, 0x55},
                                        {0x5555, 0x40}}) {
      Cycle(part, offset, value);
    }
    if (c.seventhCycle) Cycle(part, target, 0xFF);
    EXPECT_TRUE(part.CommandLockout(c.side));
  });
  MachineDescription kept;
  std::string error;
  ASSERT_TRUE(LoadCheckedMachineDirectory(directory_, kept, error)) << error;
  ASSERT_EQ(kept.parts[0].lockouts.size(), 1u);
  EXPECT_EQ(kept.parts[0].lockouts[0], sim::BootBlockSideName(c.side));

  Run([&](sim::FlashPart& part) {
    EXPECT_TRUE(part.CommandLockout(c.side));
    const BootBlockSide other =
        c.side == BootBlockSide::Upper ? BootBlockSide::Lower : BootBlockSide::Upper;
    EXPECT_FALSE(part.CommandLockout(other));
  });
  // A run that changes nothing keeps the lockout as it found it.
  ASSERT_TRUE(LoadCheckedMachineDirectory(directory_, kept, error)) << error;
  EXPECT_EQ(kept.parts[0].lockouts.size(), 1u);
}

INSTANTIATE_TEST_SUITE_P(Parts, KeptLockoutTest,
                         ::testing::Values(KeptLockout{"W29C020", BootBlockSide::Upper, true},
                                           KeptLockout{"W29C040", BootBlockSide::Lower, true},
                                           KeptLockout{"AT29C020", BootBlockSide::Upper, true},
                                           KeptLockout{"AT49F002T", BootBlockSide::Upper, false},
                                           KeptLockout{"W49V002FA", BootBlockSide::Upper, false}),
                         [](const auto& p) {
                           std::string name = p.param.part;
                           return name + "_" + std::string(sim::BootBlockSideName(p.param.side));
                         });

// A machine.json cannot give a part a lockout it does not have.
TEST(KeptLockout, ALockoutThePartCannotHaveIsRefusedAtLoad) {
  vortline::testing::ScratchDirectory scratch;
  MachineDescription d = DefaultMachineDescription(scratch.File("machine"));
  d.parts[0].lockouts = {"upper"};  // the default part, an SST39SF020A, has no lockout
  std::string error;
  ASSERT_TRUE(WriteMachineDirectory(d, error)) << error;
  EXPECT_EQ(OpenMachine(RunSettings{.machine = d.directory}, error), nullptr);
  EXPECT_NE(error.find("has no upper boot-block lockout"), std::string::npos) << error;
}

}  // namespace
}  // namespace vortline::platform

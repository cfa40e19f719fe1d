// The JEDEC family driven with datasheet command sequences through the bus.
#include "platform/sim/flash/jedec_part.h"

#include <gtest/gtest.h>

#include "tests/sim_flash/part_on_bus.h"

namespace vortline::sim {
namespace {

using testing::Fault;
using testing::Filled;
using testing::PartOnBus;

std::vector<const FlashPartRow*> JedecRows() {
  std::vector<const FlashPartRow*> rows;
  for (const FlashPartRow& row : FlashCatalogue()) {
    if (row.family == FlashFamily::Jedec) rows.push_back(&row);
  }
  return rows;
}

TEST(JedecPart, EveryPartAnswersItsIdsAtItsOwnCommandAddresses) {
  for (const FlashPartRow* row : JedecRows()) {
    SCOPED_TRACE(std::string(row->name));
    PartOnBus p(row->name, {}, Filled(row->sizeBytes, 0x5A));
    p.Command(0x90);
    const uint32_t base = row->idBank2Prefix ? 0x100 : 0;
    EXPECT_EQ(p.Read(base + 0), row->manufacturerId);
    EXPECT_EQ(p.Read(base + 1), row->deviceId);
    p.Write(0, 0xF0);
    EXPECT_EQ(p.Read(0), 0x5A);
    // The other address set: parts decoding A14-A0 do not take 555/2AA; parts decoding only
    // A10-A0 see 5555/2AAA as 555/2AA.
    p.Write(0x555, 0xAA);
    p.Write(0x2AA, 0x55);
    p.Write(0x555, 0x90);
    if (row->unlockMask == 0x7FFF) {
      EXPECT_EQ(p.Read(base + 1), 0x5A);
      EXPECT_TRUE(p.Recorded("out-of-sequence"));
    } else {
      EXPECT_EQ(p.Read(base + 1), row->deviceId);
      p.Write(0x5555, 0xAA);
      p.Write(0x2AAA, 0x55);
      p.Write(0x5555, 0xF0);
      EXPECT_EQ(p.Read(base + 1), 0x5A);
      EXPECT_TRUE(p.Violations().empty());
    }
  }
}

TEST(JedecPart, BankTwoMakerAnswersTheContinuationCodeFirst) {
  PartOnBus p("EN29F002T");
  p.Command(0x90);
  EXPECT_EQ(p.Read(0x000), 0x7F);
  EXPECT_EQ(p.Read(0x001), 0x7F);
  EXPECT_EQ(p.Read(0x100), 0x1C);
  EXPECT_EQ(p.Read(0x101), 0x92);
}

TEST(JedecPart, ThreeCycleExitAndResetLeaveIdMode) {
  PartOnBus p("SST39SF010A", {}, Filled(0x20000, 0x33));
  p.Command(0x90);
  EXPECT_EQ(p.Read(1), 0xB5);
  p.Command(0xF0);
  EXPECT_EQ(p.Read(1), 0x33);
  p.Command(0x90);
  p.Write(0x1234, 0xF0);
  EXPECT_EQ(p.Read(1), 0x33);
  EXPECT_TRUE(p.Violations().empty());
}

TEST(JedecPart, ProgramShowsStatusUntilDone) {
  PartOnBus p("MX29F002T", {}, Filled(0x40000, 0xF0));
  p.Program(0x1000, 0x30);
  // DQ7 is the complement of the data's bit 7, DQ6 toggles on every read.
  const uint8_t first = p.Read(0x1000);
  const uint8_t second = p.Read(0x1000);
  EXPECT_EQ(first & 0x80, 0x80);
  EXPECT_NE(first & 0x40, second & 0x40);
  EXPECT_TRUE(p.Part().Busy());
  p.WaitUs(p.Row().byteProgram.typicalUs);
  EXPECT_EQ(p.Read(0x1000), 0x30);
  EXPECT_FALSE(p.Part().Busy());
  EXPECT_TRUE(p.Violations().empty());
}

TEST(JedecPart, ProgramTakesTheDatasheetTime) {
  PartOnBus p("SST39SF040");
  p.Program(0x10, 0x00);
  const uint64_t started = p.GetBus().NowNs();
  ASSERT_TRUE(p.PollToggle(0x10));
  const uint64_t tookNs = p.GetBus().NowNs() - started;
  EXPECT_GE(tookNs, 14'000u);
  EXPECT_LT(tookNs, 14'000u + 4 * kMemoryAccessNs);  // the poll ends within two read pairs
  EXPECT_EQ(p.Read(0x10), 0x00);
}

TEST(JedecPart, SectorEraseSetsOnlyThatSectorToFF) {
  PartOnBus p("MX29F002T", {}, Filled(0x40000, 0x00));
  p.EraseCommand(0x3B123, 0x30);            // any address inside the 8 KB sector at 0x3A000
  EXPECT_EQ(p.Read(0x3A000) & 0x80, 0x00);  // DQ7 reads 0 while erasing
  p.WaitUs(60);
  EXPECT_NE(p.Read(0x3A000) & 0x08, 0);  // DQ3: the erase has begun
  p.WaitUs(p.Row().sectorErase.typicalUs - 100);
  EXPECT_TRUE(p.Part().Busy());
  ASSERT_TRUE(p.PollToggle(0x3A000));
  EXPECT_EQ(p.Read(0x39FFF), 0x00);
  EXPECT_EQ(p.Read(0x3A000), 0xFF);
  EXPECT_EQ(p.Read(0x3BFFF), 0xFF);
  EXPECT_EQ(p.Read(0x3C000), 0x00);
  EXPECT_TRUE(p.Violations().empty());
}

TEST(JedecPart, MoreSectorsJoinWhileTheTimeOutWindowIsOpen) {
  PartOnBus p("MBM29F002TC", {}, Filled(0x40000, 0x00));
  p.EraseCommand(0x00000, 0x30);
  EXPECT_EQ(p.Read(0) & 0x08, 0x00);  // DQ3 low: window open
  p.Write(0x20000, 0x30);
  p.Write(0x38000, 0x30);
  // Three sectors take three sector-erase times after the window closes.
  p.WaitUs(50 + 3 * uint64_t{p.Row().sectorErase.typicalUs} - 10);
  EXPECT_TRUE(p.Part().Busy());
  p.WaitUs(20);
  EXPECT_FALSE(p.Part().Busy());
  EXPECT_EQ(p.Read(0x0FFFF), 0xFF);
  EXPECT_EQ(p.Read(0x10000), 0x00);
  EXPECT_EQ(p.Read(0x20000), 0xFF);
  EXPECT_EQ(p.Read(0x30000), 0x00);
  EXPECT_EQ(p.Read(0x39FFF), 0xFF);
  EXPECT_EQ(p.Read(0x3A000), 0x00);
}

TEST(JedecPart, AnotherByteInTheWindowAbortsTheErase) {
  PartOnBus p("M29F002T", {}, Filled(0x40000, 0x00));
  p.EraseCommand(0x00000, 0x30);
  p.Write(0x10000, 0x50);
  p.WaitUs(5'000'000);
  EXPECT_EQ(p.Read(0), 0x00);
  EXPECT_FALSE(p.Part().Busy());
  EXPECT_TRUE(p.Recorded("aborted"));
}

TEST(JedecPart, SectorCommandsAfterTheWindowAreIgnoredAsBusy) {
  PartOnBus p("MX29F040", {}, Filled(0x80000, 0x00));
  p.EraseCommand(0x00000, 0x30);
  p.WaitUs(100);
  p.Write(0x10000, 0x30);
  p.WaitUs(p.Row().sectorErase.typicalUs);
  ASSERT_TRUE(p.PollToggle(0));
  EXPECT_EQ(p.Read(0x10000), 0x00);
  EXPECT_TRUE(p.Recorded("command while busy"));
}

TEST(JedecPart, BlockAndChipErase) {
  PartOnBus p("SST49LF004A", {}, Filled(0x80000, 0x00));
  for (uint32_t block = 0; block < 8; ++block) p.WriteRegister(block * 0x10000 + 2, 0x00);
  p.EraseCommand(0x2ABCD, 0x50);
  ASSERT_TRUE(p.PollToggle(0x20000));
  EXPECT_EQ(p.Read(0x1FFFF), 0x00);
  EXPECT_EQ(p.Read(0x20000), 0xFF);
  EXPECT_EQ(p.Read(0x2FFFF), 0xFF);
  EXPECT_EQ(p.Read(0x30000), 0x00);
  // The firmware-hub interface has no chip erase.
  p.EraseCommand(0, 0x10);
  EXPECT_TRUE(p.Recorded("out-of-sequence"));
  EXPECT_EQ(p.Read(0x40000), 0x00);

  PartOnBus q("SST39SF020A", {}, Filled(0x40000, 0x00));
  q.EraseCommand(0, 0x10);
  const uint64_t started = q.GetBus().NowNs();
  ASSERT_TRUE(q.PollToggle(0));
  EXPECT_GE(q.GetBus().NowNs() - started, uint64_t{q.Row().chipErase.typicalUs} * 1000);
  EXPECT_EQ(q.Part().Contents(), Filled(0x40000, 0xFF));
}

TEST(JedecPart, WrongSequenceReturnsToReadMode) {
  struct Case {
    const char* name;
    std::vector<std::pair<uint32_t, uint8_t>> cycles;
  } cases[] = {
      {"second cycle at the wrong address", {{0x5555, 0xAA}, {0x2AAB, 0x55}, {0x5555, 0xA0}}},
      {"second cycle with the wrong byte", {{0x5555, 0xAA}, {0x2AAA, 0x54}, {0x5555, 0xA0}}},
      {"unknown command", {{0x5555, 0xAA}, {0x2AAA, 0x55}, {0x5555, 0x77}}},
      {"data without a command", {{0x0100, 0x00}}},
      {"erase prefix with an unknown last byte",
       {{0x5555, 0xAA},
        {0x2AAA, 0x55},
        {0x5555, 0x80},
        {0x5555, 0xAA},
        {0x2AAA, 0x55},
        {0x0100, 0x20}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PartOnBus p("SST39SF010A", {}, Filled(0x20000, 0x77));
    for (const auto& [offset, value] : c.cycles) p.Write(offset, value);
    EXPECT_TRUE(p.Recorded("out-of-sequence"));
    // Back in read mode: the next byte is not taken as program data.
    p.Write(0x0100, 0x00);
    p.WaitUs(100);
    EXPECT_EQ(p.Read(0x0100), 0x77);
    EXPECT_EQ(p.Read(0x5555), 0x77);
  }
}

TEST(JedecPart, ResetIsIgnoredWhileBusy) {
  PartOnBus p("SST39SF040");
  p.EraseCommand(0x1000, 0x30);
  p.Write(0, 0xF0);
  EXPECT_TRUE(p.Recorded("command while busy"));
  EXPECT_NE(p.Read(0x1000), p.Read(0x1000));  // still toggling
  ASSERT_TRUE(p.PollToggle(0x1000));
}

TEST(JedecPart, ProgrammingAZeroBitBackToOneOverrunsWithDq5) {
  PartOnBus p("HY29F002T", {}, Filled(0x40000, 0x0F));
  p.Program(0x200, 0xF0);
  p.WaitUs(p.Row().byteProgram.typicalUs + 1);
  EXPECT_EQ(p.Read(0x200) & 0x20, 0x00);  // still trying
  p.WaitUs(p.Row().byteProgram.maximumUs);
  const uint8_t status = p.Read(0x200);
  EXPECT_EQ(status & 0x20, 0x20);  // DQ5: exceeded timing
  EXPECT_EQ(status & 0x80, 0x00);  // DQ7 still the complement of the data
  p.Write(0x1234, 0x55);           // only reset is taken now
  EXPECT_TRUE(p.Recorded("after exceeded timing"));
  p.Write(0, 0xF0);
  EXPECT_EQ(p.Read(0x200), 0x00);  // 0x0F AND 0xF0
}

TEST(JedecPart, PartsWithoutDq5JustKeepTheAndedValue) {
  PartOnBus p("SST39SF020A", {}, Filled(0x40000, 0x0F));
  p.Program(0x200, 0xF0);
  ASSERT_TRUE(p.PollToggle(0x200));
  EXPECT_EQ(p.Read(0x200), 0x00);
  EXPECT_FALSE(p.Part().Busy());
}

TEST(JedecPart, StuckBitsMakeProgrammingFail) {
  PartOnBus amd("MX29F040", {Fault("stuck:0x100=0x81")});
  amd.Program(0x100, 0x00);
  amd.WaitUs(amd.Row().byteProgram.maximumUs);
  EXPECT_EQ(amd.Read(0x100) & 0x20, 0x20);
  amd.Write(0, 0xF0);
  EXPECT_EQ(amd.Read(0x100), 0x81);

  PartOnBus sst("SST39SF040", {Fault("stuck:0x100=0x81")});
  sst.Program(0x100, 0x00);
  ASSERT_TRUE(sst.PollToggle(0x100));
  EXPECT_EQ(sst.Read(0x100), 0x81);
  sst.Program(0x101, 0x00);
  ASSERT_TRUE(sst.PollToggle(0x101));
  EXPECT_EQ(sst.Read(0x101), 0x00);  // only the faulty byte
}

TEST(JedecPart, SectorThatDoesNotErase) {
  PartOnBus amd("MX29F002T", {Fault("erase-fails:0x30010")}, Filled(0x40000, 0x00));
  amd.EraseCommand(0x30000, 0x30);
  amd.Write(0x20000, 0x30);
  amd.WaitUs(amd.Row().sectorErase.maximumUs * 2 + 100);
  EXPECT_EQ(amd.Read(0x30000) & 0x20, 0x20);
  amd.Write(0, 0xF0);
  EXPECT_EQ(amd.Read(0x30010), 0x00);
  EXPECT_EQ(amd.Read(0x20010), 0xFF);  // the healthy sector of the same command erased

  PartOnBus sst("SST39SF040", {Fault("erase-fails:0x3000")}, Filled(0x80000, 0x00));
  sst.EraseCommand(0, 0x10);
  ASSERT_TRUE(sst.PollToggle(0));
  EXPECT_EQ(sst.Read(0x2FFF), 0xFF);
  EXPECT_EQ(sst.Read(0x3000), 0x00);  // the 4 KB sector with the failing cell
  EXPECT_EQ(sst.Read(0x3FFF), 0x00);
  EXPECT_EQ(sst.Read(0x4000), 0xFF);
}

TEST(JedecPart, NeverReadyKeepsToggling) {
  PartOnBus p("SST39SF040", {Fault("never-ready")});
  p.Program(0, 0x00);
  p.WaitUs(60'000'000);
  EXPECT_FALSE(p.PollToggle(0, 1000));
  EXPECT_TRUE(p.Part().Busy());
  EXPECT_EQ(p.Part().Contents()[0], 0xFF);
}

// power-fail-in counts the accesses of its phase only: reads and writes in the read-back, none
// before it; at the third the power goes and the part reads as nothing.
TEST(JedecPart, PowerFailureInAPhaseComesAtItsNthAccessThere) {
  PartOnBus p("SST39SF040", {Fault("power-fail-in:read-back:3")});
  for (uint32_t i = 0; i < 10; ++i) p.Read(i);
  EXPECT_FALSE(p.GetBus().ResetRequested()) << "accesses outside the phase counted";
  p.GetBus().SetPhase(ProtocolPhase::ReadBack);
  p.Read(0);
  p.Write(0x5555, 0xAA);
  EXPECT_FALSE(p.GetBus().ResetRequested());
  p.Read(1);
  EXPECT_TRUE(p.GetBus().ResetRequested());
  EXPECT_NE(p.GetBus().ResetReason().find("during read-back"), std::string::npos)
      << p.GetBus().ResetReason();
  EXPECT_TRUE(p.Part().PowerFailed());
  EXPECT_EQ(p.Read(2), 0xFF);
}

TEST(JedecPart, PowerFailureStopsTheRunWithTheContentsReached) {
  // Each byte program is four write cycles; power fails on the data cycle of the third byte.
  PartOnBus p("SST39SF040", {Fault("power-fail-after:12")});
  for (uint32_t i = 0; i < 3; ++i) {
    p.Program(i, static_cast<uint8_t>(i));
    p.PollToggle(i, 1000);
  }
  EXPECT_TRUE(p.GetBus().ResetRequested());
  EXPECT_NE(p.GetBus().ResetReason().find("power failure after 12 writes"), std::string::npos);
  EXPECT_TRUE(p.Part().PowerFailed());
  p.WaitUs(1000);
  const std::vector<uint8_t>& contents = p.Part().Contents();
  EXPECT_EQ(contents[0], 0x00);
  EXPECT_EQ(contents[1], 0x01);
  EXPECT_EQ(contents[2], 0xFF);  // its program was cut by the failure
  p.Program(3, 0x00);
  EXPECT_EQ(p.Part().WriteCycles(), 12u);
}

TEST(JedecPart, DifferentDeviceId) {
  PartOnBus p("SST39SF040", {Fault("device-id:0x12")});
  p.Command(0x90);
  EXPECT_EQ(p.Read(0), 0xBF);
  EXPECT_EQ(p.Read(1), 0x12);
}

TEST(JedecPart, LockedTopBlockIgnoresProgramAndErase) {
  PartOnBus p("MX29F002T", {Fault("top-block-locked")}, Filled(0x40000, 0x00));
  p.EraseCommand(0x3C000, 0x30);
  ASSERT_TRUE(p.PollToggle(0x3C000));
  EXPECT_EQ(p.Read(0x3C000), 0x00);
  p.EraseCommand(0, 0x10);  // chip erase skips the protected sector
  p.WaitUs(p.Row().chipErase.typicalUs);
  ASSERT_TRUE(p.PollToggle(0));
  EXPECT_EQ(p.Read(0x3BFFF), 0xFF);
  EXPECT_EQ(p.Read(0x3C000), 0x00);
  p.Program(0x3FFFF, 0x00);
  EXPECT_TRUE(p.Part().Busy());  // a brief busy period, shorter than one more bus cycle
  ASSERT_TRUE(p.PollToggle(0x3FFFF));
  EXPECT_EQ(p.Read(0x3FFFF), 0x00);
  p.Command(0x90);
  EXPECT_EQ(p.Read(0x3C002), 0x01);  // sector protection status
  EXPECT_EQ(p.Read(0x00002), 0x00);
}

TEST(JedecPart, WriteProtectPinOfAnLpcPart) {
  PartOnBus p("W49V002A", {Fault("wp")});
  p.Program(0x1000, 0x00);
  ASSERT_TRUE(p.PollToggle(0x1000));
  EXPECT_EQ(p.Read(0x1000), 0xFF);
  p.Program(0x3C000, 0x00);  // WP# leaves the top boot block to TBL#
  ASSERT_TRUE(p.PollToggle(0x3C000));
  EXPECT_EQ(p.Read(0x3C000), 0x00);
  p.Part().SetWriteProtect(false);
  p.Program(0x1000, 0x00);
  ASSERT_TRUE(p.PollToggle(0x1000));
  EXPECT_EQ(p.Read(0x1000), 0x00);
}

TEST(JedecPart, SlowPartsTakeTheMaximumTime) {
  PartOnBus p("SST39SF040", {Fault("slow")});
  p.Program(0, 0x00);
  p.WaitUs(p.Row().byteProgram.typicalUs);
  EXPECT_TRUE(p.Part().Busy());
  p.WaitUs(p.Row().byteProgram.maximumUs - p.Row().byteProgram.typicalUs);
  EXPECT_FALSE(p.Part().Busy());
}

TEST(JedecPart, FirmwareHubLockRegisters) {
  PartOnBus p("SST49LF004A");
  // Every block is write-locked at power-on; the lock register of the 64 KB block at
  // 0xFFFx0000 is at 0xFFBx0002.
  for (uint32_t block = 0; block < 8; ++block) {
    EXPECT_EQ(p.GetBus().ReadMemory(0xFFB80002 + block * 0x10000, 1), 0x01u);
  }
  EXPECT_EQ(p.GetBus().ReadMemory(0xFFBC0000, 1), 0xBFu);  // ID registers
  EXPECT_EQ(p.GetBus().ReadMemory(0xFFBC0001, 1), 0x60u);
  p.Program(0x10000, 0x00);
  ASSERT_TRUE(p.PollToggle(0x10000));
  EXPECT_EQ(p.Read(0x10000), 0xFF);
  p.GetBus().WriteMemory(0xFFB90002, 1, 0x00);
  p.Program(0x10000, 0x00);
  ASSERT_TRUE(p.PollToggle(0x10000));
  EXPECT_EQ(p.Read(0x10000), 0x00);
  // Lock-down freezes the register until reset.
  p.GetBus().WriteMemory(0xFFBA0002, 1, 0x03);
  p.GetBus().WriteMemory(0xFFBA0002, 1, 0x00);
  EXPECT_EQ(p.Part().LockRegister(2), 0x03);
  p.GetBus().WriteMemory(0xFFBA0004, 1, 0x00);
  EXPECT_TRUE(p.Recorded("reserved register"));
}

TEST(JedecPart, TopBlockLockPinOverridesTheLockRegister) {
  PartOnBus p("SST49LF002A", {Fault("top-block-locked")});
  // The 16 KB top block has its register at its own base.
  p.WriteRegister(0x3C002, 0x00);
  EXPECT_EQ(p.ReadRegister(0x3C002), 0x00);
  p.Program(0x3C000, 0x00);
  ASSERT_TRUE(p.PollToggle(0x3C000));
  EXPECT_EQ(p.Read(0x3C000), 0xFF);
  p.WriteRegister(0x38002, 0x00);
  p.Program(0x38000, 0x00);
  ASSERT_TRUE(p.PollToggle(0x38000));
  EXPECT_EQ(p.Read(0x38000), 0x00);
}

TEST(JedecPart, RegisterWritesOnAPartWithoutRegisters) {
  PartOnBus p("SST39SF040");
  p.GetBus().WriteMemory(0xFFB80002, 1, 0x00);
  EXPECT_TRUE(p.Recorded("lock-register write on a part without register space"));
  EXPECT_EQ(p.GetBus().ReadMemory(0xFFB80002, 1), 0xFFu);
}

TEST(JedecPart, WritePathAndInterruptFlagRules) {
  PartOnBus p("SST39SF040");
  p.Part().SetWritePathOpen(false);
  p.Program(0, 0x00);
  EXPECT_EQ(p.Violations().size(), 4u);
  EXPECT_TRUE(p.Recorded("write path is closed"));
  EXPECT_EQ(p.Read(0), 0xFF);
  EXPECT_FALSE(p.Part().Busy());
  EXPECT_EQ(p.Part().WriteCycles(), 0u);

  p.GetBus().ClearViolations();
  p.Part().SetWritePathOpen(true);
  p.GetBus().SetInterruptsEnabled(true);
  p.Program(0, 0x00);  // recorded, and still carried out
  EXPECT_TRUE(p.Recorded("interrupt flag"));
  ASSERT_TRUE(p.PollToggle(0));
  EXPECT_EQ(p.Read(0), 0x00);
}

TEST(JedecPart, ViolationListIsCapped) {
  PartOnBus p("SST39SF040");
  p.Part().SetWritePathOpen(false);
  for (int i = 0; i < 1000; ++i) p.Write(0, 0);
  EXPECT_EQ(p.Violations().size(), 65u);
  EXPECT_EQ(p.Part().SuppressedViolations(), 936u);
  EXPECT_EQ(p.GetBus().SuppressedViolations(ProtocolPhase::Detection), 936u);
  // Detection's entries do not use up the update's: the cap starts again in each phase.
  p.GetBus().SetPhase(ProtocolPhase::WritePathOpen);
  p.Write(0, 0);
  ASSERT_EQ(p.Violations().size(), 66u);
  EXPECT_EQ(p.Violations().back().phase, ProtocolPhase::WritePathOpen);
  EXPECT_NE(p.Violations().back().what.find("write path is closed"), std::string::npos);
}

TEST(JedecPart, WideAccessesAreByteCycles) {
  PartOnBus p("SST39SF040", {}, std::vector<uint8_t>(0x80000, 0x11));
  EXPECT_EQ(p.GetBus().ReadMemory(p.Part().RomBase(), 4), 0x11111111u);
  p.Command(0x90);
  EXPECT_EQ(p.GetBus().ReadMemory(p.Part().RomBase(), 2), 0xB7BFu);
}

TEST(JedecPart, DetachedPartIsNotDecoded) {
  PartOnBus p("SST39SF040", {}, Filled(0x80000, 0x00));
  p.Part().Detach();
  EXPECT_EQ(p.Read(0), 0xFF);
  p.Part().Attach(p.GetBus());
  EXPECT_EQ(p.Read(0), 0x00);
}

}  // namespace
}  // namespace vortline::sim

// Boot blocks, their lockouts and the ID-mode delays, in the datasheets' words: the part driven
// through the bus with the command sequences the datasheets give, no module.
#include <gtest/gtest.h>

#include "platform/sim/flash/part_factory.h"
#include "platform/sim/flash/status_register_part.h"
#include "tests/sim_flash/part_on_bus.h"

namespace vortline::sim {
namespace {

using testing::Fault;
using testing::Filled;
using testing::PartOnBus;

constexpr uint8_t kOld = 0x5A;

bool AllEqual(const std::vector<uint8_t>& cells, uint32_t from, uint32_t size, uint8_t value) {
  for (uint32_t i = from; i < from + size; ++i) {
    if (cells[i] != value) return false;
  }
  return true;
}

// --- Atmel AT49F002(N)T / AT49F001(N)T -------------------------------------------------------

// "There are two 8K-byte parameter block sections and four main memory blocks" that the sector
// erase command erases; the 16 KB boot block is erased by chip erase alone.
TEST(AtmelBootBlock, SectorEraseErasesMainAndParameterBlocksButNotTheBootBlock) {
  for (const char* name : {"AT49F002T", "AT49F001T"}) {
    SCOPED_TRACE(name);
    PartOnBus p(name, {}, Filled(FindFlashPart(name)->sizeBytes, kOld));
    const uint32_t size = p.Row().sizeBytes;
    const uint32_t boot = size - 16 * 1024;
    p.EraseCommand(boot - 1, 0x30);  // the parameter block below the boot block
    ASSERT_TRUE(p.PollToggle(boot - 1));
    p.EraseCommand(boot, 0x30);  // the boot block
    ASSERT_TRUE(p.PollToggle(boot));
    const auto& cells = p.Part().Contents();
    EXPECT_TRUE(AllEqual(cells, boot - 8 * 1024, 8 * 1024, 0xFF));
    EXPECT_TRUE(AllEqual(cells, boot, 16 * 1024, kOld)) << "the boot block must stay";
    EXPECT_TRUE(p.Recorded("erases it by chip erase only"));
  }
}

TEST(AtmelBootBlock, ChipEraseErasesTheBootBlockUntilTheLockoutIsSet) {
  PartOnBus p("AT49F002T", {}, Filled(0x40000, kOld));
  p.EraseCommand(0, 0x10);
  ASSERT_TRUE(p.PollToggle(0));
  EXPECT_EQ(p.Part().Contents(), Filled(0x40000, 0xFF));

  // Boot block lockout: AA-55-80-AA-55-40. It is reported at ID address 2 (DQ0 = 1).
  PartOnBus q("AT49F002T", {}, Filled(0x40000, kOld));
  q.Command(0x90);
  EXPECT_EQ(q.Read(2) & 0x01, 0x00);
  q.Write(0, 0xF0);
  q.Command(0x80);
  q.Command(0x40);
  q.Command(0x90);
  EXPECT_EQ(q.Read(2) & 0x01, 0x01);
  q.Write(0, 0xF0);
  q.EraseCommand(0, 0x10);
  ASSERT_TRUE(q.PollToggle(0));
  const auto& cells = q.Part().Contents();
  EXPECT_TRUE(AllEqual(cells, 0, 0x3C000, 0xFF));
  EXPECT_TRUE(AllEqual(cells, 0x3C000, 0x4000, kOld)) << "a set lockout keeps the boot block";
  // Byte programming of the locked boot block does nothing either.
  q.Program(0x3C010, 0x00);
  ASSERT_TRUE(q.PollToggle(0x3C010));
  EXPECT_EQ(q.Read(0x3C010), kOld);
}

// --- Intel 28F001BX-T / 28F002BX-T / 28F004BX-T ----------------------------------------------

uint8_t WaitStatus(PartOnBus& p, uint32_t offset) {
  for (int i = 0; i < 20'000'000; ++i) {
    p.Write(offset, 0x70);
    const uint8_t status = p.Read(offset);
    if (status & kStatusReady) return status;
  }
  return 0;
}

// "If boot block program or erase is attempted while RP# is at VIH, either the Program Status or
// Erase Status bit will be set to 1, reflective of the operation being attempted and indicating
// boot block lock." With RP# at VHH the normal sequences work.
TEST(IntelBootBlock, ProgramAndEraseNeedRpAtTwelveVolts) {
  for (const char* name : {"28F001BX-T", "28F002BX-T", "28F004BX-T"}) {
    SCOPED_TRACE(name);
    const FlashPartRow& row = *FindFlashPart(name);
    PartOnBus p(name, {}, Filled(row.sizeBytes, kOld));
    const uint32_t boot = row.sizeBytes - row.sectors.back().sizeBytes;

    p.Write(boot + 3, 0x40);
    p.Write(boot + 3, 0x00);
    EXPECT_EQ(WaitStatus(p, boot + 3), kStatusReady | kStatusProgramError);
    p.Write(0, 0x50);
    p.Write(boot, 0x20);
    p.Write(boot, 0xD0);
    EXPECT_EQ(WaitStatus(p, boot), kStatusReady | kStatusEraseError);
    p.Write(0, 0x50);
    p.Write(0, 0xFF);
    EXPECT_TRUE(AllEqual(p.Part().Contents(), boot, row.sizeBytes - boot, kOld));

    // The main block below is not the boot block: it programs at 5 V.
    p.Write(boot - 1, 0x40);
    p.Write(boot - 1, 0x00);
    EXPECT_EQ(WaitStatus(p, boot - 1), kStatusReady);

    p.Part().SetBootBlockRpHigh(true);
    p.Write(boot, 0x20);
    p.Write(boot, 0xD0);
    EXPECT_EQ(WaitStatus(p, boot), kStatusReady);
    p.Write(0, 0xFF);
    EXPECT_TRUE(AllEqual(p.Part().Contents(), boot, row.sizeBytes - boot, 0xFF));
  }
}

// WP# as the pin-outs have it: the 40-lead 28F002BX/28F004BX have the pin, and WP# low with RP#
// below 12 V locks the boot block; RP# at 12 V unlocks it whatever WP# says. The 32-pin 28F001BX
// has no WP#, so a machine cannot give it one.
TEST(IntelBootBlock, WriteProtectAsThePinOutsHaveIt) {
  struct Case {
    const char* part;
    bool hasWp;
  };
  for (const Case& c :
       {Case{"28F001BX-T", false}, Case{"28F002BX-T", true}, Case{"28F004BX-T", true}}) {
    SCOPED_TRACE(c.part);
    const FlashPartRow& row = *FindFlashPart(c.part);
    EXPECT_EQ(row.writeProtect != WriteProtectScope::None, c.hasWp);
    std::string error;
    const FlashFault wp = Fault("wp");
    EXPECT_EQ(CreateFlashPart(row, {}, std::span(&wp, 1), error) != nullptr, c.hasWp) << error;
    if (!c.hasWp) continue;
    PartOnBus p(c.part, {wp}, Filled(row.sizeBytes, kOld));
    p.Part().SetBootBlockRpHigh(true);
    const uint32_t boot = row.sizeBytes - row.sectors.back().sizeBytes;
    p.Write(boot, 0x40);
    p.Write(boot, 0x00);
    EXPECT_EQ(WaitStatus(p, boot), kStatusReady) << "RP# at 12 V overrides WP#";
  }
}

// --- Winbond W29C020 / W29C040, Atmel AT29C010A / AT29C020 -----------------------------------

void Lockout(PartOnBus& p, uint32_t seventhCycle) {
  p.Command(0x80);
  p.Command(0x40);
  p.Write(seventhCycle, 0xFF);
}

void EnterIds(PartOnBus& p) {
  p.Command(0x90);
  p.WaitUs(p.Row().idModeDelayUs);
}

void ExitIds(PartOnBus& p) {
  p.Command(0xF0);
  p.WaitUs(p.Row().idModeDelayUs);
}

struct TwoBootBlocks {
  const char* part;
  uint32_t bootBytes;
};

class PageWriteBootBlocks : public ::testing::TestWithParam<TwoBootBlocks> {};

// Lockout detection: address 00002 answers for the first boot block, 14 bytes below the top
// (3FFF2 on a 2 Mbit part) for the last; FF when the lockout is set, FE when it is not.
TEST_P(PageWriteBootBlocks, TheSeventhCycleLocksTheBlockItNamesAndIdModeReportsIt) {
  const auto [name, bootBytes] = GetParam();
  const uint32_t size = FindFlashPart(name)->sizeBytes;
  PartOnBus p(name, {}, Filled(size, kOld));
  EnterIds(p);
  EXPECT_EQ(p.Read(2), 0xFE);
  EXPECT_EQ(p.Read(size - 14), 0xFE);
  ExitIds(p);

  Lockout(p, 0x2AAA);  // neither block's address: no lockout
  Lockout(p, size - 1);
  EnterIds(p);
  EXPECT_EQ(p.Read(2), 0xFE);
  EXPECT_EQ(p.Read(size - 14), 0xFF);
  ExitIds(p);
  Lockout(p, 0);
  EnterIds(p);
  EXPECT_EQ(p.Read(2), 0xFF);
  ExitIds(p);

  // A locked block ignores page writes; the page just outside it is written.
  for (uint32_t page : {size - p.Row().pageBytes, uint32_t{0}, bootBytes}) {
    p.Command(0xA0);
    for (uint32_t i = 0; i < p.Row().pageBytes; ++i) p.Write(page + i, 0x11);
    ASSERT_TRUE(p.PollToggle(page));
  }
  const auto& cells = p.Part().Contents();
  EXPECT_TRUE(AllEqual(cells, size - bootBytes, bootBytes, kOld));
  EXPECT_TRUE(AllEqual(cells, 0, bootBytes, kOld));
  EXPECT_EQ(cells[bootBytes], 0x11);
}

// The lockout prefix ended by the read-mode reset (AA 55 F0 at the command addresses): the reset's
// first cycle is at neither block's address, so it locks nothing, and the reset is taken whole.
TEST_P(PageWriteBootBlocks, TheLockoutPrefixEndedByTheReadModeResetLocksNothing) {
  const auto [name, bootBytes] = GetParam();
  const uint32_t size = FindFlashPart(name)->sizeBytes;
  PartOnBus p(name, {}, Filled(size, kOld));
  p.Command(0x80);
  p.Command(0x40);
  p.Command(0xF0);
  EnterIds(p);
  EXPECT_EQ(p.Read(2), 0xFE);
  EXPECT_EQ(p.Read(size - 14), 0xFE);
  ExitIds(p);
  EXPECT_TRUE(p.Violations().empty()) << p.Violations().front().what;
  const uint32_t top = size - p.Row().pageBytes;
  p.Command(0xA0);
  for (uint32_t i = 0; i < p.Row().pageBytes; ++i) p.Write(top + i, 0x11);
  ASSERT_TRUE(p.PollToggle(top));
  EXPECT_EQ(p.Part().Contents()[size - 1], 0x11);
}

INSTANTIATE_TEST_SUITE_P(Parts, PageWriteBootBlocks,
                         ::testing::Values(TwoBootBlocks{"W29C020", 8 * 1024},
                                           TwoBootBlocks{"W29C040", 16 * 1024},
                                           TwoBootBlocks{"AT29C010A", 8 * 1024},
                                           TwoBootBlocks{"AT29C020", 8 * 1024}),
                         [](const auto& p) { return std::string(p.param.part); });

// AT29C: "once the feature is enabled, the data in the boot block can no longer be erased or
// programmed"; the software chip erase still erases the rest of the part.
TEST(AtmelPageBootBlock, ChipEraseWithALockoutSetErasesAllButTheLockedBlock) {
  for (const char* name : {"AT29C010A", "AT29C020"}) {
    SCOPED_TRACE(name);
    const FlashPartRow& row = *FindFlashPart(name);
    PartOnBus p(name, {}, Filled(row.sizeBytes, kOld));
    Lockout(p, row.sizeBytes - 1);
    p.EraseCommand(0, 0x10);
    p.WaitUs(row.chipErase.maximumUs);
    const auto& cells = p.Part().Contents();
    const uint32_t boot = row.topBlockBytes;
    EXPECT_TRUE(AllEqual(cells, 0, row.sizeBytes - boot, 0xFF));
    EXPECT_TRUE(AllEqual(cells, row.sizeBytes - boot, boot, kOld));
  }
}

// "Once the boot block programming lockout feature is activated, the chip erase function will be
// disabled."
TEST(WinbondBootBlock, ALockoutDisablesChipErase) {
  PartOnBus p("W29C020", {}, Filled(0x40000, kOld));
  Lockout(p, 0x3FFFF);
  p.EraseCommand(0, 0x10);
  p.WaitUs(100'000);
  EXPECT_EQ(p.Part().Contents(), Filled(0x40000, kOld));
  EXPECT_TRUE(p.Recorded("chip erase refused"));

  PartOnBus q("W29C020", {}, Filled(0x40000, kOld));
  q.EraseCommand(0, 0x10);
  q.WaitUs(q.Row().chipErase.maximumUs);
  EXPECT_EQ(q.Part().Contents(), Filled(0x40000, 0xFF));
}

// W49F/W49V: "Read address = 00002, data in DQ0 = 1/0": the boot-block lockout, after the
// "Pause 10 uS" of ID-mode entry. The W49V parts set it by their lockout enable AA 55 80 AA 55 40
// ("two alternatives to set the boot block ... software command sequences method"), and a set
// lockout keeps the boot block from program and erase; the W49F002U has no such command.
struct Dq0Lockout {
  const char* part;
  bool lockedByFault;
  bool commandLocks;
};

class WinbondDq0Lockout : public ::testing::TestWithParam<Dq0Lockout> {};

TEST_P(WinbondDq0Lockout, IdModeReportsItAndTheBootBlockKeepsItsData) {
  const auto [name, lockedByFault, commandLocks] = GetParam();
  PartOnBus p(name,
              lockedByFault ? std::vector<FlashFault>{Fault("top-block-locked")}
                            : std::vector<FlashFault>{},
              Filled(0x40000, kOld));
  p.Command(0x80);
  p.Command(0x40);
  const bool locked = lockedByFault || commandLocks;
  EXPECT_EQ(p.Part().CommandLockout(BootBlockSide::Upper), commandLocks);
  p.Command(0x90);
  p.WaitUs(p.Row().idModeDelayUs);
  EXPECT_EQ(p.Read(2) & 0x01, locked ? 0x01 : 0x00);
  p.Command(0xF0);
  p.WaitUs(p.Row().idModeDelayUs);
  p.Program(0x3FFFF, 0x00);
  ASSERT_TRUE(p.PollToggle(0x3FFFF));
  EXPECT_EQ(p.Part().Contents()[0x3FFFF], locked ? kOld : 0x00);
}

INSTANTIATE_TEST_SUITE_P(Parts, WinbondDq0Lockout,
                         ::testing::Values(Dq0Lockout{"W49F002U", false, false},
                                           Dq0Lockout{"W49F002U", true, false},
                                           Dq0Lockout{"W49V002A", false, true},
                                           Dq0Lockout{"W49V002FA", false, true},
                                           Dq0Lockout{"W49V002FA", true, true}),
                         [](const auto& p) {
                           std::string n = p.param.part;
                           return n + (p.param.lockedByFault ? "_locked" : "_free");
                         });

// --- ID-mode entry and exit delays ------------------------------------------------------------

// "Pause 10 us" (Winbond, SST) and 10 ms (Atmel AT29C) after the entry and exit commands: until
// then the part answers what it answered before.
TEST(IdModeDelay, UntilTheDelayHasPassedThePartAnswersArrayData) {
  for (const char* name : {"W29EE011", "W29C020", "SST29EE010", "AT29C010A"}) {
    SCOPED_TRACE(name);
    const FlashPartRow& row = *FindFlashPart(name);
    ASSERT_GT(row.idModeDelayUs, 0u);
    PartOnBus p(name, {}, Filled(row.sizeBytes, kOld));
    p.Command(0x90);
    EXPECT_EQ(p.Read(0), kOld) << "read without the pause";
    EXPECT_TRUE(p.Recorded("ID-mode entry delay"));
    p.WaitUs(row.idModeDelayUs);
    EXPECT_EQ(p.Read(0), row.manufacturerId);
    EXPECT_EQ(p.Read(1), row.deviceId);
    p.Command(0xF0);
    EXPECT_EQ(p.Read(1), row.deviceId) << "still in ID mode until the exit pause has passed";
    p.WaitUs(row.idModeDelayUs);
    EXPECT_EQ(p.Read(1), kOld);
  }
}

// W49F/W49V: the codes are there once the "Pause 10 uS" has passed. The built-in modules for
// them read sooner, and found the codes on their boards: the part answers them, and the early
// read is recorded as a breach of the pause.
TEST(IdModeDelay, WinbondJedecPartsAnswerEarlyAndTheEarlyReadIsRecorded) {
  for (const char* name : {"W49F002U", "W49V002A", "W49V002FA"}) {
    SCOPED_TRACE(name);
    const FlashPartRow& row = *FindFlashPart(name);
    EXPECT_EQ(row.idModeDelayUs, 10u);
    PartOnBus p(name, {}, Filled(row.sizeBytes, kOld));
    p.Command(0x90);
    EXPECT_EQ(p.Read(1), row.deviceId);
    EXPECT_TRUE(p.Recorded("ID-mode entry delay"));
    p.Command(0xF0);
    p.WaitUs(row.idModeDelayUs);
    EXPECT_EQ(p.Read(1), kOld);
  }
}

// --- Timing ---------------------------------------------------------------------------------

// The W29C040's chip erase: "Fast chip-erase operation: 50 mS".
TEST(PageWriteTiming, WinbondChipEraseTakesFiftyMilliseconds) {
  PartOnBus p("W29C040", {}, Filled(0x80000, kOld));
  p.EraseCommand(0, 0x10);
  p.WaitUs(49'000);
  EXPECT_TRUE(p.Part().Busy());
  p.WaitUs(1'000);
  EXPECT_FALSE(p.Part().Busy());
  EXPECT_EQ(p.Part().Contents(), Filled(0x80000, 0xFF));
}

}  // namespace
}  // namespace vortline::sim

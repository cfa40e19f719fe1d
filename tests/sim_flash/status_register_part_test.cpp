// The Intel-style status-register family (28F boot-block parts and firmware hubs) driven with
// datasheet command sequences through the bus.
#include "platform/sim/flash/status_register_part.h"

#include <gtest/gtest.h>

#include "tests/sim_flash/part_on_bus.h"

namespace vortline::sim {
namespace {

using testing::Fault;
using testing::Filled;
using testing::PartOnBus;

// Polls status (70 written, then read, 100 us apart) until bit 7; returns the last status.
uint8_t WaitReady(PartOnBus& p, uint32_t offset) {
  uint8_t status = 0;
  for (int i = 0; i < 1'000'000 && (status & kStatusReady) == 0; ++i) {
    p.Write(offset, 0x70);
    status = p.Read(offset);
    if ((status & kStatusReady) == 0) p.WaitUs(100);
  }
  return status;
}

void UnlockAllBlocks(PartOnBus& p) {
  if (p.Row().lockBlocks.empty()) return;
  for (uint32_t block = 0; block < p.Part().SizeBytes() / 0x10000; ++block) {
    p.WriteRegister(block * 0x10000 + 2, 0x00);
  }
}

std::vector<const FlashPartRow*> StatusRows() {
  std::vector<const FlashPartRow*> rows;
  for (const FlashPartRow& row : FlashCatalogue()) {
    if (row.family == FlashFamily::IntelStatus) rows.push_back(&row);
  }
  return rows;
}

TEST(StatusRegisterPart, IdentifierCodesAndReadArray) {
  for (const FlashPartRow* row : StatusRows()) {
    SCOPED_TRACE(std::string(row->name));
    PartOnBus p(row->name, {}, Filled(row->sizeBytes, 0x21));
    p.Write(0, 0x90);
    EXPECT_EQ(p.Read(0), row->manufacturerId);
    EXPECT_EQ(p.Read(1), row->deviceId);
    p.Write(0, 0xFF);
    EXPECT_EQ(p.Read(1), 0x21);
    EXPECT_TRUE(p.Violations().empty());
  }
}

TEST(StatusRegisterPart, ProgramAndEraseEveryBlockOfEveryPart) {
  for (const FlashPartRow* row : StatusRows()) {
    SCOPED_TRACE(std::string(row->name));
    PartOnBus p(row->name, {}, Filled(row->sizeBytes, 0x00));
    UnlockAllBlocks(p);
    p.Part().SetBootBlockRpHigh(true);  // the 28F..BX boot block needs RP# at 12 V
    for (const EraseUnit& block : Units(row->sectors)) {
      p.Write(block.offset + 5, 0x20);
      p.Write(block.offset + 5, 0xD0);
      EXPECT_EQ(p.Read(block.offset) & kStatusReady, 0);  // busy
      EXPECT_EQ(WaitReady(p, block.offset), kStatusReady) << std::hex << block.offset;
    }
    p.Write(0, 0xFF);
    EXPECT_EQ(p.Part().Contents(), Filled(row->sizeBytes, 0xFF));
    p.Write(0x1234, 0x40);
    p.Write(0x1234, 0x5A);
    EXPECT_EQ(WaitReady(p, 0x1234), kStatusReady);
    p.Write(0, 0xFF);
    EXPECT_EQ(p.Read(0x1234), 0x5A);
    EXPECT_TRUE(p.Violations().empty());
  }
}

TEST(StatusRegisterPart, ReadsStatusUntilTheNextCommand) {
  PartOnBus p("28F002BX-T", {}, Filled(0x40000, 0xFF));
  p.Write(0x100, 0x10);  // alternate program setup
  p.Write(0x100, 0x00);
  p.WaitUs(p.Row().byteProgram.typicalUs);
  EXPECT_EQ(p.Read(0x100), kStatusReady);  // status, not the array
  p.Write(0, 0xFF);
  EXPECT_EQ(p.Read(0x100), 0x00);
}

TEST(StatusRegisterPart, OnlyReadStatusIsTakenWhileBusy) {
  PartOnBus p("28F004BX-T");
  p.Write(0, 0x20);
  p.Write(0, 0xD0);
  p.Write(0, 0x70);
  EXPECT_TRUE(p.Violations().empty());
  p.Write(0, 0xFF);
  p.Write(0, 0x40);
  EXPECT_EQ(p.Violations().size(), 2u);
  EXPECT_TRUE(p.Recorded("command while busy"));
  EXPECT_EQ(WaitReady(p, 0), kStatusReady);
}

TEST(StatusRegisterPart, ErrorBitsAndTheirCauses) {
  struct Case {
    const char* part;
    std::vector<FlashFault> faults;
    bool erase;
    uint32_t offset;
    uint8_t status;
  } cases[] = {
      // The boot block under WP# (and RP# not at 12 V).
      {"28F002BX-T", {Fault("wp")}, true, 0x3C000, 0x80 | 0x20},
      {"28F002BX-T", {Fault("wp")}, false, 0x3FFFF, 0x80 | 0x10},
      {"28F001BX-T", {Fault("top-block-locked")}, false, 0x1E000, 0x80 | 0x10},
      // WP# leaves the main blocks writable on the boot-block parts.
      {"28F002BX-T", {Fault("wp")}, false, 0x00000, 0x80},
      {"28F004BX-T", {Fault("no-vpp")}, false, 0x0, 0x80 | 0x10 | 0x08},
      {"28F004BX-T", {Fault("no-vpp")}, true, 0x0, 0x80 | 0x20 | 0x08},
      {"28F004BX-T", {Fault("stuck:0x10=0x04")}, false, 0x10, 0x80 | 0x10},
      {"28F004BX-T", {Fault("erase-fails:0x60000")}, true, 0x60000, 0x80 | 0x20},
      // Firmware hubs report the locked block in bit 1.
      {"82802AB", {Fault("top-block-locked")}, true, 0x70000, 0x80 | 0x20 | 0x02},
      {"M50FW040", {Fault("wp")}, false, 0x10000, 0x80 | 0x10 | 0x02},
      {"82802AC", {Fault("wp")}, false, 0xF0000, 0x80},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.part) + (c.erase ? " erase " : " program ") +
                 FormatFault(c.faults[0]));
    PartOnBus p(c.part, c.faults, Filled(FindFlashPart(c.part)->sizeBytes, 0x00));
    UnlockAllBlocks(p);
    if (c.erase) {
      p.Write(c.offset, 0x20);
      p.Write(c.offset, 0xD0);
    } else {
      p.Write(c.offset, 0x40);
      p.Write(c.offset, 0x00);
    }
    EXPECT_EQ(WaitReady(p, c.offset), c.status);
    // The error bits stay until cleared.
    p.Write(0, 0xFF);
    p.Write(0, 0x70);
    EXPECT_EQ(p.Read(0), c.status);
    p.Write(0, 0x50);
    EXPECT_EQ(p.Read(0), kStatusReady);
  }
}

TEST(StatusRegisterPart, FailedOperationsLeaveTheCells) {
  PartOnBus p("28F002BX-T", {Fault("wp"), Fault("stuck:0x10=0x01")}, Filled(0x40000, 0x00));
  p.Write(0x3C000, 0x20);
  p.Write(0x3C000, 0xD0);
  WaitReady(p, 0);
  p.Write(0x10, 0x40);
  p.Write(0x10, 0x00);
  WaitReady(p, 0);
  p.Write(0, 0xFF);
  EXPECT_EQ(p.Read(0x3C000), 0x00);
  EXPECT_EQ(p.Read(0x10), 0x01);
}

TEST(StatusRegisterPart, UnconfirmedEraseIsASequenceError) {
  PartOnBus p("28F001BX-T", {}, Filled(0x20000, 0x00));
  p.Write(0, 0x20);
  p.Write(0, 0xFF);
  EXPECT_EQ(p.Read(0), kStatusReady | kStatusEraseError | kStatusProgramError);
  EXPECT_TRUE(p.Recorded("instead of the confirm"));
  p.Write(0, 0xFF);
  EXPECT_EQ(p.Read(0), 0x00);
}

TEST(StatusRegisterPart, FirmwareHubBlocksAreLockedAtPowerOn) {
  PartOnBus p("82802AB", {}, Filled(0x80000, 0x00));
  EXPECT_EQ(p.GetBus().ReadMemory(0xFFBF0002, 1), 0x01u);
  EXPECT_EQ(p.GetBus().ReadMemory(0xFFBC0000, 1), 0x89u);
  EXPECT_EQ(p.GetBus().ReadMemory(0xFFBC0001, 1), 0xADu);
  p.Write(0x70000, 0x20);
  p.Write(0x70000, 0xD0);
  EXPECT_EQ(WaitReady(p, 0), 0x80 | 0x20 | 0x02);
  p.Write(0, 0x50);
  p.GetBus().WriteMemory(0xFFBF0002, 1, 0x00);
  p.Write(0x70000, 0x20);
  p.Write(0x70000, 0xD0);
  EXPECT_EQ(WaitReady(p, 0), kStatusReady);
  p.Write(0, 0xFF);
  EXPECT_EQ(p.Read(0x7FFFF), 0xFF);
  EXPECT_EQ(p.Read(0x6FFFF), 0x00);
}

TEST(StatusRegisterPart, BlockEraseTakesTheDatasheetTime) {
  PartOnBus p("M50FW040");
  UnlockAllBlocks(p);
  p.Write(0x20000, 0x20);
  p.Write(0x20000, 0xD0);
  p.WaitUs(p.Row().sectorErase.typicalUs - 10);
  EXPECT_TRUE(p.Part().Busy());
  p.WaitUs(20);
  EXPECT_FALSE(p.Part().Busy());
}

}  // namespace
}  // namespace vortline::sim

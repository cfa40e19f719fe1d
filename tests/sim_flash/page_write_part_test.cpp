// The page-write family driven with datasheet command sequences through the bus.
#include "platform/sim/flash/page_write_part.h"

#include <gtest/gtest.h>

#include "tests/sim_flash/part_on_bus.h"

namespace vortline::sim {
namespace {

using testing::Fault;
using testing::Filled;
using testing::PartOnBus;

std::vector<const FlashPartRow*> PageRows() {
  std::vector<const FlashPartRow*> rows;
  for (const FlashPartRow& row : FlashCatalogue()) {
    if (row.family == FlashFamily::PageWrite) rows.push_back(&row);
  }
  return rows;
}

// AA-55-A0 then the page's bytes: the protected page write.
void ProtectedPageWrite(PartOnBus& p, uint32_t page, uint8_t seed, uint32_t count) {
  p.Command(0xA0);
  for (uint32_t i = 0; i < count; ++i) p.Write(page + i, static_cast<uint8_t>(seed + i));
}

TEST(PageWritePart, BothIdEntriesOnEveryPart) {
  for (const FlashPartRow* row : PageRows()) {
    SCOPED_TRACE(std::string(row->name));
    PartOnBus p(row->name, {}, Filled(row->sizeBytes, 0x44));
    p.Command(0x90);
    p.WaitUs(row->idModeDelayUs);
    EXPECT_EQ(p.Read(0), row->manufacturerId);
    EXPECT_EQ(p.Read(1), row->deviceId);
    p.Command(0xF0);
    p.WaitUs(row->idModeDelayUs);
    EXPECT_EQ(p.Read(1), 0x44);
    // The six-cycle entry: AA-55-80-AA-55-60.
    p.Command(0x80);
    p.Command(0x60);
    p.WaitUs(row->idModeDelayUs);
    EXPECT_EQ(p.Read(1), row->deviceId);
    p.Write(0, 0xF0);
    p.WaitUs(row->idModeDelayUs);
    EXPECT_EQ(p.Read(1), 0x44);
    EXPECT_TRUE(p.Violations().empty());
  }
}

TEST(PageWritePart, ProtectedPageWriteErasesAndWritesTheWholePage) {
  for (const FlashPartRow* row : PageRows()) {
    SCOPED_TRACE(std::string(row->name));
    PartOnBus p(row->name, {}, Filled(row->sizeBytes, 0x00));
    const uint32_t page = 2 * row->pageBytes;
    ProtectedPageWrite(p, page, 0x80, row->pageBytes / 2);  // half the page loaded
    // DQ7 reads the complement of the last byte loaded; DQ6 toggles from the first load on.
    const uint8_t last = static_cast<uint8_t>(0x80 + row->pageBytes / 2 - 1);
    const uint8_t a = p.Read(page);
    const uint8_t b = p.Read(page);
    EXPECT_EQ(a & 0x80, ~last & 0x80);
    EXPECT_NE(a & 0x40, b & 0x40);
    // Still loading after half the time-out; writing after the time-out plus the cycle.
    p.WaitUs(row->byteLoadTimeoutUs + row->pageWrite.typicalUs - 10);
    EXPECT_TRUE(p.Part().Busy());
    p.WaitUs(20);
    EXPECT_FALSE(p.Part().Busy());
    for (uint32_t i = 0; i < row->pageBytes; ++i) {
      const uint8_t expected = i < row->pageBytes / 2 ? static_cast<uint8_t>(0x80 + i) : 0xFF;
      ASSERT_EQ(p.Read(page + i), expected) << i;
    }
    EXPECT_EQ(p.Read(page - 1), 0x00);
    EXPECT_EQ(p.Read(page + row->pageBytes), 0x00);
    EXPECT_TRUE(p.Violations().empty());
  }
}

TEST(PageWritePart, ProtectionIgnoresPlainWrites) {
  PartOnBus p("SST29EE010", {}, Filled(0x20000, 0x00));
  ASSERT_TRUE(static_cast<PageWritePart&>(p.Part()).SoftwareDataProtection());
  p.Write(0x100, 0x12);
  p.WaitUs(20'000);
  EXPECT_EQ(p.Read(0x100), 0x00);
  EXPECT_TRUE(p.Recorded("software data protection is on"));
}

TEST(PageWritePart, UnprotectedPageWritesAfterProtectionOff) {
  PartOnBus p("AT29C020", {}, Filled(0x40000, 0x00));
  p.Command(0x80);
  p.Command(0x20);  // AA-55-80-AA-55-20: protection off
  EXPECT_FALSE(static_cast<PageWritePart&>(p.Part()).SoftwareDataProtection());
  // The page holding the command address 5555: an AA there is data when no command follows.
  const uint32_t page = 0x5500;
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t offset = page + i;
    p.Write(offset, offset == 0x5555 ? 0xAA : static_cast<uint8_t>(i));
  }
  ASSERT_TRUE(p.PollToggle(page + 255));
  for (uint32_t i = 0; i < 256; ++i) {
    const uint32_t offset = page + i;
    ASSERT_EQ(p.Read(offset), offset == 0x5555 ? 0xAA : static_cast<uint8_t>(i)) << offset;
  }
  EXPECT_TRUE(p.Violations().empty());
  // AA-55-A0 turns protection back on.
  ProtectedPageWrite(p, 0, 0x10, 4);
  ASSERT_TRUE(p.PollToggle(3));
  EXPECT_TRUE(static_cast<PageWritePart&>(p.Part()).SoftwareDataProtection());
}

TEST(PageWritePart, UnprotectedUnlockPairThatEndsInDataIsLoadedAsData) {
  PartOnBus p("AT29C020", {}, Filled(0x40000, 0x00));
  p.Command(0x80);
  p.Command(0x20);  // protection off
  // AA at 5555 and 55 at 2AAA begin a command, but 12 is none: all three cycles were byte
  // loads. The 55 falls outside the page that the AA opened, so only the AA and the 12 land.
  p.Write(0x5555, 0xAA);
  p.Write(0x2AAA, 0x55);
  p.Write(0x5556, 0x12);
  EXPECT_TRUE(p.Recorded("outside the page"));
  ASSERT_TRUE(p.PollToggle(0x5556));
  EXPECT_EQ(p.Read(0x5555), 0xAA);
  EXPECT_EQ(p.Read(0x5556), 0x12);
  EXPECT_EQ(p.Read(0x2AAA), 0x00);
  EXPECT_EQ(p.Read(0x5554), 0xFF);  // the rest of the page was erased by the write cycle
}

TEST(PageWritePart, LoadOutsideThePageAndWritesWhileBusy) {
  PartOnBus p("W29C020", {}, Filled(0x40000, 0x00));
  ProtectedPageWrite(p, 0x1000, 0x01, 4);
  p.Write(0x2000, 0x99);
  EXPECT_TRUE(p.Recorded("outside the page"));
  p.WaitUs(p.Row().byteLoadTimeoutUs + 1);
  p.Write(0x1000, 0x00);
  EXPECT_TRUE(p.Recorded("write cycle runs"));
  ASSERT_TRUE(p.PollToggle(0x1000));
  EXPECT_EQ(p.Read(0x1000), 0x01);
  EXPECT_EQ(p.Read(0x2000), 0x00);
}

TEST(PageWritePart, ChipErase) {
  PartOnBus p("W29EE011", {}, Filled(0x20000, 0x00));
  p.Command(0x80);
  p.Command(0x10);
  ASSERT_TRUE(p.PollToggle(0));
  EXPECT_EQ(p.Part().Contents(), Filled(0x20000, 0xFF));
}

TEST(PageWritePart, FaultsOnPages) {
  PartOnBus locked("AT29C020", {Fault("top-block-locked")}, Filled(0x40000, 0x00));
  ProtectedPageWrite(locked, 0x3FF00, 0x10, 256);
  ASSERT_TRUE(locked.PollToggle(0x3FF00));
  EXPECT_EQ(locked.Read(0x3FF00), 0x00);  // the 8 KB top boot block is locked out

  PartOnBus stuck("SST29EE020", {Fault("stuck:0x81=0x0F")}, Filled(0x40000, 0x00));
  ProtectedPageWrite(stuck, 0x80, 0x00, 4);
  ASSERT_TRUE(stuck.PollToggle(0x80));
  EXPECT_EQ(stuck.Read(0x80), 0x00);
  EXPECT_EQ(stuck.Read(0x81), 0x0F);
  EXPECT_EQ(stuck.Read(0x84), 0xFF);

  // A page whose automatic erase fails is programmed over its old contents.
  PartOnBus noErase("W29C040", {Fault("erase-fails:0x100")}, Filled(0x80000, 0x0F));
  ProtectedPageWrite(noErase, 0x100, 0xF3, 1);
  ASSERT_TRUE(noErase.PollToggle(0x100));
  EXPECT_EQ(noErase.Read(0x100), 0x03);
  EXPECT_EQ(noErase.Read(0x101), 0x0F);

  PartOnBus never("AT29C010A", {Fault("never-ready")});
  ProtectedPageWrite(never, 0, 0, 1);
  never.WaitUs(1'000'000);
  EXPECT_TRUE(never.Part().Busy());
}

}  // namespace
}  // namespace vortline::sim

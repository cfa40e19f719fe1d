// The Macronix 12 V family driven with its datasheet command sequences through the bus.
#include "platform/sim/flash/ppc_part.h"

#include <gtest/gtest.h>

#include "tests/sim_flash/part_on_bus.h"

namespace vortline::sim {
namespace {

using testing::Fault;
using testing::Filled;
using testing::PartOnBus;

// Data polling: read until bit 7 equals bit 7 of what the cell will hold.
bool PollBit7(PartOnBus& p, uint32_t offset, uint8_t expected) {
  for (int i = 0; i < 100'000'000; ++i) {
    if ((p.Read(offset) & 0x80) == (expected & 0x80)) return true;
  }
  return false;
}

void ReadMode(PartOnBus& p) {
  p.Write(0, 0xFF);
  p.Write(0, 0xFF);
  p.Write(0, 0x00);
}

TEST(PpcPart, SiliconIdOfEveryPart) {
  for (const char* name : {"MX28F1000P", "MX28F2000P", "MX28F2000T"}) {
    SCOPED_TRACE(name);
    PartOnBus p(name, {}, Filled(FindFlashPart(name)->sizeBytes, 0x66));
    ReadMode(p);
    p.Write(0, 0x90);
    EXPECT_EQ(p.Read(0), 0xC2);
    p.Write(0, 0x90);
    EXPECT_EQ(p.Read(1), FindFlashPart(name)->deviceId);
    ReadMode(p);
    EXPECT_EQ(p.Read(1), 0x66);
    EXPECT_TRUE(p.Violations().empty());
  }
}

TEST(PpcPart, ProgramWithDataPolling) {
  PartOnBus p("MX28F1000P", {}, Filled(0x20000, 0xFF));
  p.Write(0x4000, 0x40);
  p.Write(0x4000, 0x12);
  EXPECT_EQ(p.Read(0x4000) & 0x80, 0x80);  // complement of bit 7 of 0x12
  ASSERT_TRUE(PollBit7(p, 0x4000, 0x12));
  EXPECT_EQ(p.Read(0x4000), 0x12);  // back in read array by itself
  EXPECT_TRUE(p.Violations().empty());
}

TEST(PpcPart, MultiBlockEraseThroughTheSelectWindow) {
  PartOnBus p("MX28F2000T", {}, Filled(0x40000, 0x00));
  p.Write(0x38000, 0x20);
  for (uint32_t block : {0x38000u, 0x39000u, 0x3A000u}) p.Write(block, 0xD0);
  // The window closes, then three block-erase times pass.
  p.WaitUs(p.Row().eraseWindowUs + 3 * uint64_t{p.Row().sectorErase.typicalUs} - 10);
  EXPECT_EQ(p.Read(0x3A000) & 0x80, 0x00);
  ASSERT_TRUE(PollBit7(p, 0x3A000, 0xFF));
  EXPECT_EQ(p.Read(0x37FFF), 0x00);
  EXPECT_EQ(p.Read(0x38000), 0xFF);
  EXPECT_EQ(p.Read(0x3AFFF), 0xFF);
  EXPECT_EQ(p.Read(0x3B000), 0x00);
  EXPECT_TRUE(p.Violations().empty());
}

TEST(PpcPart, ChipEraseAndSequenceErrors) {
  PartOnBus p("MX28F2000P", {}, Filled(0x40000, 0x00));
  p.Write(0, 0x30);
  p.Write(0, 0x30);
  p.Write(0, 0x40);
  EXPECT_TRUE(p.Recorded("command while busy"));
  p.WaitUs(p.Row().chipErase.typicalUs);
  ASSERT_TRUE(PollBit7(p, 0, 0xFF));
  EXPECT_EQ(p.Part().Contents(), Filled(0x40000, 0xFF));
  p.Write(0, 0x20);
  p.Write(0, 0x55);
  EXPECT_TRUE(p.Recorded("out-of-sequence"));
  p.Write(0, 0x77);
  EXPECT_TRUE(p.Recorded("unknown command"));
}

TEST(PpcPart, WithoutVppTheCommandRegisterIsDisabled) {
  PartOnBus p("MX28F1000P", {Fault("no-vpp")}, Filled(0x20000, 0x00));
  p.Write(0, 0x90);
  EXPECT_EQ(p.Read(0), 0x00);
  p.Write(0, 0x30);
  p.Write(0, 0x30);
  p.WaitUs(100'000'000);
  EXPECT_EQ(p.Read(0), 0x00);
  p.Part().SetVppApplied(true);
  p.Write(0, 0x90);
  EXPECT_EQ(p.Read(0), 0xC2);
}

TEST(PpcPart, FailedBlockKeepsItsData) {
  PartOnBus p("MX28F1000P", {Fault("erase-fails:0x1F000")}, Filled(0x20000, 0x00));
  p.Write(0x1E000, 0x20);
  p.Write(0x1E000, 0xD0);
  p.Write(0x1F000, 0xD0);
  p.WaitUs(2 * uint64_t{p.Row().sectorErase.maximumUs} + 200);
  EXPECT_EQ(p.Read(0x1E000), 0xFF);
  EXPECT_EQ(p.Read(0x1F000), 0x00);
}

}  // namespace
}  // namespace vortline::sim

// The IT8888 bridge: the program's two configuration lists, written through configuration
// mechanism #1, decide which of two parts answers at the top of the address space.
#include "platform/sim/boards/it8888.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "platform/sim/flash/part_factory.h"
#include "platform/sim/pc_core.h"
#include "tests/sim_flash/part_on_bus.h"

namespace vortline::sim {
namespace {

using ConfigList = std::vector<std::pair<uint8_t, uint32_t>>;

const ConfigList kConfigA = {{0x50, 0xD000FF08}, {0x54, 0x08303F3F}, {0x58, 0x00000080},
                             {0x5C, 0xE0000090}, {0x70, 0xE5FFF800}, {0x74, 0xE3000E00},
                             {0x50, 0xD000FF08}};
const ConfigList kConfigB = {{0x50, 0x01FFF020}, {0x54, 0x8C003F3F}, {0x58, 0x00000000},
                             {0x5C, 0x00000000}, {0x70, 0x00000000}, {0x74, 0x00000000}};

class TwoParts : public ::testing::Test {
 protected:
  TwoParts() {
    std::string error;
    part1_ = CreateFlashPart(*FindFlashPart("SST39SF020A"), std::vector<uint8_t>(0x40000, 0x11), {},
                             error);
    part2_ =
        CreateFlashPart(*FindFlashPart("W49F002U"), std::vector<uint8_t>(0x40000, 0x22), {}, error);
    core_.GetBus().SetInterruptsEnabled(false);
    bridge_ = std::make_unique<It8888>(core_.GetBus(), core_.Pci(), kWhere, *part1_, *part2_);
  }
  void Apply(const ConfigList& list) {
    for (const auto& [reg, value] : list) {
      core_.GetBus().Out(0xCF8, 4, 0x80000000u | (uint32_t{kWhere.DevFn()} << 8) | reg);
      core_.GetBus().Out(0xCFC, 4, value);
    }
  }
  uint8_t TopByte() { return static_cast<uint8_t>(core_.GetBus().ReadMemory(0xFFFFFFFF, 1)); }
  uint8_t DeviceId() {
    Bus& bus = core_.GetBus();
    bus.WriteMemory(0xFFFC5555, 1, 0xAA);
    bus.WriteMemory(0xFFFC2AAA, 1, 0x55);
    bus.WriteMemory(0xFFFC5555, 1, 0x90);
    bus.Clock().AdvanceNs(10'000);  // the ID-mode pause of the parts that have one
    const auto id = static_cast<uint8_t>(bus.ReadMemory(0xFFFC0001, 1));
    bus.WriteMemory(0xFFFC0000, 1, 0xF0);
    return id;
  }

  static constexpr PciAddress kWhere{0, 9, 0};
  PcCore core_;
  std::unique_ptr<FlashPart> part1_;
  std::unique_ptr<FlashPart> part2_;
  std::unique_ptr<It8888> bridge_;
};

TEST_F(TwoParts, TheBridgeIsFoundByItsIds) {
  const auto found = core_.Pci().FindDevice(0x1283, 0x8888, 0);
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, kWhere);
}

TEST_F(TwoParts, ConfigurationASelectsPartOneAndBPartTwo) {
  EXPECT_EQ(TopByte(), 0x22);  // reset state: the window is closed
  Apply(kConfigA);
  EXPECT_EQ(bridge_->DecodedPart(), 0u);
  EXPECT_EQ(TopByte(), 0x11);
  EXPECT_EQ(DeviceId(), 0xB6);
  Apply(kConfigB);
  EXPECT_EQ(bridge_->DecodedPart(), 1u);
  EXPECT_EQ(TopByte(), 0x22);
  EXPECT_EQ(DeviceId(), 0x0B);
  Apply(kConfigA);
  EXPECT_EQ(TopByte(), 0x11);
  EXPECT_TRUE(core_.GetBus().Violations().empty());
  // The registers read back what was written.
  core_.GetBus().Out(0xCF8, 4, 0x80000000u | (uint32_t{kWhere.DevFn()} << 8) | 0x74);
  EXPECT_EQ(core_.GetBus().In(0xCFC, 4), 0xE3000E00u);
}

TEST_F(TwoParts, WritesReachOnlyTheDecodedPart) {
  Apply(kConfigB);
  Bus& bus = core_.GetBus();
  bus.WriteMemory(0xFFFC5555, 1, 0xAA);
  bus.WriteMemory(0xFFFC2AAA, 1, 0x55);
  bus.WriteMemory(0xFFFC5555, 1, 0xA0);
  bus.WriteMemory(0xFFFC0000, 1, 0x00);
  bus.Clock().AdvanceNs(1'000'000);
  EXPECT_EQ(part2_->Contents()[0], 0x00);
  EXPECT_EQ(part1_->Contents()[0], 0x11);
}

TEST(It8888Window, CoversTheTopOnlyWhenEnabledAndReachingIt) {
  EXPECT_TRUE(It8888WindowCoversTop(0xE5FFF800));   // 512 KB at 0xFFF80000
  EXPECT_TRUE(It8888WindowCoversTop(0x86FFF000));   // 1 MB at 0xFFF00000
  EXPECT_FALSE(It8888WindowCoversTop(0x65FFF800));  // disabled
  EXPECT_FALSE(It8888WindowCoversTop(0xE3000E00));  // 128 KB at 0xE0000
  EXPECT_FALSE(It8888WindowCoversTop(0xE4FFF800));  // 256 KB at 0xFFF80000 ends below the top
  EXPECT_FALSE(It8888WindowCoversTop(0x00000000));
}

}  // namespace
}  // namespace vortline::sim

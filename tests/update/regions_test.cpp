// VerifyFlash compares exactly the regions the flash-part module was asked to write, and the
// report of a failure finds its difference in the same regions.
#include "update/regions.h"

#include <gtest/gtest.h>

#include <vector>

#include "run/run_state.h"

namespace vortline::update {
namespace {

namespace fs = run::flash_switch;

// 256 KB part, 16 KB boot block, 8 KB NVRAM: NVRAM at 0x3A000, boot block at 0x3C000.
constexpr PartGeometry kPart{0x40000, 0x4000, 0x2000};

struct VerifyCase {
  const char* name;
  uint32_t switches;
  uint32_t differenceAt;
  bool passes;
};

class VerifyFlashTest : public ::testing::TestWithParam<VerifyCase> {};

TEST_P(VerifyFlashTest, ADifferenceCountsOnlyInsideTheWrittenRegions) {
  const VerifyCase& c = GetParam();
  std::vector<uint8_t> file(kPart.sizeBytes, 0x5A);
  std::vector<uint8_t> rom = file;
  rom[c.differenceAt] ^= 0x01;
  EXPECT_EQ(VerifyFlash(rom, file, kPart, c.switches), c.passes);
  // The report of a failure names the same difference, over the same regions.
  const VerifyDifference d = FindVerifyDifference(rom, file, kPart, c.switches);
  EXPECT_EQ(d.differing, c.passes ? 0u : 1u);
  if (!c.passes) {
    EXPECT_EQ(d.firstOffset, c.differenceAt);
    EXPECT_EQ(d.fileByte, 0x5A);
    EXPECT_EQ(d.romByte, 0x5B);
  }
}

constexpr uint32_t kBoth = fs::kFlashBootBlock | fs::kFlashNvram;

INSTANTIATE_TEST_SUITE_P(
    Regions, VerifyFlashTest,
    ::testing::Values(
        VerifyCase{"main_first_byte", 0, 0x00000, false},
        VerifyCase{"main_last_byte", 0, 0x39FFF, false},
        VerifyCase{"nvram_skipped_without_switch", fs::kFlashBootBlock, 0x3A000, true},
        VerifyCase{"nvram_last_skipped", fs::kFlashBootBlock, 0x3BFFF, true},
        VerifyCase{"nvram_compared_with_switch", fs::kFlashNvram, 0x3A000, false},
        VerifyCase{"boot_compared_with_nvram_off", fs::kFlashBootBlock, 0x3C000, false},
        VerifyCase{"boot_skipped_without_switch", fs::kFlashNvram, 0x3C000, true},
        VerifyCase{"boot_last_skipped", 0, 0x3FFFF, true},
        VerifyCase{"nvram_skipped_both_off", 0, 0x3B000, true},
        VerifyCase{"everything_compared", kBoth, 0x3FFFF, false},
        VerifyCase{"bits_above_ignored", 0x300 | kBoth, 0x3C001, false}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(VerifyFlashEdgeTest, EqualImagesPassAndShortBuffersFail) {
  std::vector<uint8_t> image(kPart.sizeBytes, 0xFF);
  EXPECT_TRUE(VerifyFlash(image, image, kPart, kBoth));
  std::vector<uint8_t> shortRom(kPart.sizeBytes - 1, 0xFF);
  EXPECT_FALSE(VerifyFlash(shortRom, image, kPart, kBoth));
}

}  // namespace
}  // namespace vortline::update

// DMI carry-over of both layouts, over small synthetic images.
#include "update/preserved_regions.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace vortline::update {
namespace {

void Put(std::vector<uint8_t>& image, size_t at, const char* text) {
  std::memcpy(image.data() + at, text, std::strlen(text));
}
void Put16(std::vector<uint8_t>& image, size_t at, uint16_t v) {
  image[at] = static_cast<uint8_t>(v);
  image[at + 1] = static_cast<uint8_t>(v >> 8);
}
void Put32(std::vector<uint8_t>& image, size_t at, uint32_t v) {
  Put16(image, at, static_cast<uint16_t>(v));
  Put16(image, at + 2, static_cast<uint16_t>(v >> 16));
}

// A 256 KB QUENDAL pair: the ROM holds a DMI area of 0x100 bytes at 0x3E000 whose words sum to
// 0; the running BIOS's DMI pointer leads to a descriptor for it.
struct QuendalPair {
  static constexpr uint32_t kPart = 0x40000;
  static constexpr uint32_t kArea = 0x3E000;
  std::vector<uint8_t> low = std::vector<uint8_t>(0x100000, 0);
  std::vector<uint8_t> rom = std::vector<uint8_t>(kPart, 0x11);
  std::vector<uint8_t> file = std::vector<uint8_t>(kPart, 0x22);

  QuendalPair() {
    Put(rom, 0x100, "QUENDALC0815");
    Put(file, 0x200, "QUENDALC0815");
    for (uint32_t i = 0; i < 0x100; ++i) rom[kArea + i] = static_cast<uint8_t>(i * 7);
    Put16(rom, kArea + 6, 0x10);  // 16 units of 16 bytes
    Put16(rom, kArea + 0xFE, 0);
    const uint16_t sum = [&] {
      uint32_t s = 0;
      for (uint32_t i = 0; i < 0x100; i += 2) s += rom[kArea + i] | rom[kArea + i + 1] << 8;
      return static_cast<uint16_t>(s);
    }();
    Put16(rom, kArea + 0xFE, static_cast<uint16_t>(0x10000 - sum));
    // Pointer at 0xFF772 -> header at F000:8000 -> descriptor 0x40 further.
    Put16(low, 0xFF772, 0xF000);
    Put16(low, 0xFF774, 0x8000);
    Put16(low, 0xF8000 + 8, 0x40);
    Put32(low, 0xF8040, 0xFFFFE000);  // the area's flash address
    Put32(low, 0xF8044, 0x100);
  }
  bool Keep() { return KeepDmiQuendal(low, rom, file, kPart, false); }
};

TEST(KeepDmiQuendalTest, CopiesTheDescribedAreaAndNothingElse) {
  QuendalPair p;
  ASSERT_TRUE(p.Keep());
  EXPECT_EQ(
      std::memcmp(p.file.data() + QuendalPair::kArea, p.rom.data() + QuendalPair::kArea, 0x100), 0);
  EXPECT_EQ(p.file[QuendalPair::kArea - 1], 0x22);
  EXPECT_EQ(p.file[QuendalPair::kArea + 0x100], 0x22);
}

TEST(KeepDmiQuendalTest, RefusesWhatIsNotTheBoardsData) {
  {
    QuendalPair p;
    p.file[0x208] = 'X';  // another BIOS line
    EXPECT_FALSE(p.Keep());
  }
  {
    QuendalPair p;
    p.rom[QuendalPair::kArea + 0x20] ^= 1;  // the word sum is no longer 0
    EXPECT_FALSE(p.Keep());
    EXPECT_EQ(p.file[QuendalPair::kArea], 0x22) << "nothing copied";
  }
  {
    QuendalPair p;
    Put32(p.low, 0xF8040, 0x000FE000);  // descriptor not in the top megabyte
    EXPECT_FALSE(p.Keep());
  }
  {
    QuendalPair p;
    Put32(p.low, 0xF8044, 0x3000);  // a length reaching past the part
    EXPECT_FALSE(p.Keep());
  }
  {
    QuendalPair p;
    std::memset(p.file.data() + 0x200, 0, 8);  // no signature in the file
    EXPECT_FALSE(p.Keep());
  }
}

struct AwardCase {
  const char* name;
  uint32_t partSize;
  bool image384K;
  bool withBs1;
  uint8_t bs1Flags;
  bool carried;
  uint32_t offset;
};

class KeepDmiAwardTest : public ::testing::TestWithParam<AwardCase> {};

TEST_P(KeepDmiAwardTest, TakesTheBlockWhereTheLayoutPutsIt) {
  const AwardCase& c = GetParam();
  std::vector<uint8_t> rom(c.partSize, 0x11), file(c.partSize, 0x22);
  for (uint32_t i = 0; i < c.partSize; ++i) rom[i] = static_cast<uint8_t>(i >> 12);
  if (c.withBs1) {
    Put(file, 0x1000, "*BS1");
    file[0x1006] = c.bs1Flags;
    Put(file, 0x2000, "*BBSS*");
    Put16(file, 0x2000 + 18, 0x2000);
    Put(rom, 0x3000, "*BBSS*");
    Put16(rom, 0x3000 + 18, 0x4000);
  }
  EXPECT_EQ(KeepDmiAward(rom, file, c.partSize, c.image384K), c.carried);
  if (c.carried) {
    const uint32_t from = c.withBs1 && (c.bs1Flags & 1) == 0 ? 0x34000 : c.offset;
    EXPECT_EQ(std::memcmp(file.data() + c.offset, rom.data() + from, 4096), 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, KeepDmiAwardTest,
    ::testing::Values(AwardCase{"bbss_records", 0x40000, false, true, 0, true, 0x32000},
                      AwardCase{"bbss_outside_small_part", 0x20000, false, true, 0, false, 0},
                      AwardCase{"fixed_128k_none", 0x20000, false, false, 0, false, 0},
                      AwardCase{"fixed_256k", 0x40000, false, false, 0, true, 0x38000},
                      AwardCase{"fixed_384k", 0x80000, true, true, 1, true, 0x4F000},
                      AwardCase{"fixed_512k", 0x80000, false, true, 1, true, 0},
                      AwardCase{"no_bs1_1m_offset_0", 0x100000, false, false, 0, true, 0},
                      AwardCase{"bs1_flag_1m_unknown", 0x100000, false, true, 1, false, 0}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vortline::update

// The run report's figures: the regions a module's header gives a part (a smaller module at the
// part's top), the comparison of each region with what it should hold, and the split of the
// update's time into erase and programming by the progress reports.
#include "tools/module/run_report.h"

#include <gtest/gtest.h>

namespace vortline::tools {
namespace {

modules::ModuleHeader Flash(uint8_t sizeUnits, uint8_t bootUnits, uint8_t nvramUnits) {
  modules::ModuleHeader h;
  h.moduleKind = 1;
  h.sbVendorId = static_cast<uint16_t>(bootUnits | (nvramUnits << 8));
  h.sbDeviceId = sizeUnits;
  return h;
}

TEST(RunReport, RegionsFollowTheHeaderAndASmallerModuleSitsAtThePartsTop) {
  const struct {
    uint8_t sizeUnits;
    uint32_t partBytes;
    uint32_t switches;
    std::vector<uint32_t> offsets, sizes;
    std::vector<bool> written;
  } cases[] = {
      // 128 KB, boot 8 KB, NVRAM 4 KB: all three written.
      {2, 0x20000, 3, {0, 0, 0x1D000, 0x1E000}, {0, 0x1D000, 0x1000, 0x2000}, {0, 1, 1, 1}},
      // The same with the boot block kept.
      {2, 0x20000, 2, {0, 0, 0x1D000, 0x1E000}, {0, 0x1D000, 0x1000, 0x2000}, {0, 1, 1, 0}},
      // 384 KB module on a 512 KB part: the lowest 128 KB are kept.
      {6,
       0x80000,
       3,
       {0, 0x20000, 0x7D000, 0x7E000},
       {0x20000, 0x5D000, 0x1000, 0x2000},
       {0, 1, 1, 1}},
  };
  for (const auto& c : cases) {
    const auto regions = RegionsOf(Flash(c.sizeUnits, 1, 1), c.partBytes, c.switches);
    ASSERT_EQ(regions.size(), 4u);
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(regions[i].offset, c.offsets[i]) << regions[i].name;
      EXPECT_EQ(regions[i].sizeBytes, c.sizes[i]) << regions[i].name;
      EXPECT_EQ(regions[i].written, c.written[i]) << regions[i].name;
    }
    EXPECT_EQ(regions[1].imageOffset, 0u);
  }
}

TEST(RunReport, CompareNamesTheFirstDifferenceAndProgrammingOverOldContents) {
  const auto regions = RegionsOf(Flash(1, 1, 1), 0x10000, 0);  // boot and NVRAM kept
  std::vector<uint8_t> before(0x10000, 0xF0), image(0x10000, 0x0F), after = before;
  std::fill(after.begin(), after.begin() + 0xD000, 0x0F);  // the main area as the image
  after[0x100] = 0x00;   // 0xF0 AND 0x0F: programmed without an erase
  after[0xF800] = 0x0F;  // a kept boot-block byte that changed
  const auto d = CompareRegions(regions, before, image, after);
  EXPECT_EQ(d[1].differing, 1u);
  EXPECT_EQ(d[1].firstOffset, 0x100u);
  EXPECT_EQ(d[1].programmedUnerased, 1u);
  EXPECT_EQ(d[2].differing, 0u);
  EXPECT_EQ(d[3].differing, 1u);
  EXPECT_EQ(d[3].expected, 0xF0);
}

TEST(RunReport, TheTimeBeforeEachRegionsFirstReportIsItsErase) {
  const auto regions = RegionsOf(Flash(2, 1, 1), 0x20000, 3);
  // The main area's erase takes 100 ns, programming to 0x1D000 at 400; the NVRAM erase 50.
  const std::vector<ProgressReport> reports = {{0x1, 0x20000, 100},
                                               {0x1D000, 0x20000, 400},
                                               {0x1D001, 0x20000, 450},
                                               {0x1E001, 0x20000, 600},
                                               {0x20000, 0x20000, 700}};
  const PhaseTimes p = SplitPhases(reports, regions, 800);
  ASSERT_TRUE(p.split);
  EXPECT_EQ(p.eraseNs, 100u + 50u + 150u);
  EXPECT_EQ(p.programNs, 800u - 300u);
  EXPECT_FALSE(SplitPhases({}, regions, 800).split);
}

}  // namespace
}  // namespace vortline::tools

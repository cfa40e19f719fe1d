// The compact bus trace of a whole 512 KB update (256 KB for family P2, its largest part): small
// enough for a pager, and still showing every command sequence the module sends.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/sim/flash/catalogue.h"
#include "tests/flash_modules/flash_rig.h"
#include "tests/flash_modules/module_layout.h"
#include "tests/support/module_cases.h"

namespace vortline::testing {
namespace {

struct CompactCase {
  uint16_t index;                  // the module, on its own part and board
  std::vector<const char*> lines;  // fragments every one of which must appear
};

class CompactTrace : public ::testing::TestWithParam<CompactCase> {};

TEST_P(CompactTrace, AWholeUpdateIsUnderFiveMegabytesWithEveryCommand) {
  const CompactCase& c = GetParam();
  const ModuleCase& m = ModuleAt(c.index);
  const uint32_t partBytes = sim::FindFlashPart(m.part)->sizeBytes;
  FlashRig rig(m.Board(), m.part, RandomBytes(partBytes, 5));
  ASSERT_TRUE(rig.Ready()) << rig.Error();
  char* text = nullptr;
  size_t size = 0;
  std::FILE* file = open_memstream(&text, &size);
  rig.Trace(file, {}, /*compact=*/true);
  const std::vector<uint8_t> image = RandomBytes(partBytes, 6);
  const RoutineResult r = rig.Update(c.index, image, kFlashBootBlock | kFlashNvram);
  std::fclose(file);
  const std::string trace(text, size);
  std::free(text);
  ASSERT_TRUE(r.returned) << r.failure;
  EXPECT_EQ(r.ax, 0);
  EXPECT_EQ(rig.Part().Contents(), image);
  EXPECT_LT(trace.size(), 5u << 20);
  for (const char* fragment : c.lines)
    EXPECT_NE(trace.find(fragment), std::string::npos) << fragment;
  EXPECT_NE(trace.find("more time(s)"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Modules, CompactTrace,
    ::testing::Values(
        // J4: sector erases, byte programs, read mode.
        CompactCase{31,
                    {"FFF85555 = 80\n", "FFF80000 = 30\n", "FFF85555 = A0\n", "FFF85555 = F0\n"}},
        // P1: protection off, page loads, protection on.
        CompactCase{18, {"FFF85555 = 20\n", "FFF85555 = A0\n"}},
        // S: block erase, byte program, status reads.
        CompactCase{44, {"FFF80000 = 20\n", "FFF80000 = D0\n", "= 40\n", "= 70\n", "= FF\n"}},
        // P2 (256 KB, the largest): each page written after AA-55-A0, then compared.
        CompactCase{24, {"FFFC5555 = A0\n", "more time(s)"}}),
    [](const auto& p) { return CaseName(ModuleAt(p.param.index)); });

}  // namespace
}  // namespace vortline::testing

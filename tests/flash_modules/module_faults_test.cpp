// Faulty parts under every built-in flash-part module: a bit that will not program, a unit that
// will not erase, a locked top block, a part that never becomes ready. What each family makes
// of them follows from what it checks; a part that never finishes must not hold the update.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/sim/flash/catalogue.h"
#include "tests/flash_modules/flash_rig.h"
#include "tests/flash_modules/module_layout.h"
#include "tests/support/module_cases.h"

namespace vortline::testing {
namespace {

constexpr uint32_t kAllRegions = kFlashBootBlock | kFlashNvram;

const sim::FlashPartRow& Row(const ModuleCase& c) {
  return *sim::FindFlashPart(c.part);
}

std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%X", v);
  return text;
}

class Faults : public ::testing::TestWithParam<ModuleCase> {
 protected:
  // Layout of the module on its part.
  ModuleLayout Layout() {
    FlashRig rig(GetParam().Board(), GetParam().part, {});
    return LayoutOf(rig.Header(GetParam().index), Row(GetParam()).sizeBytes);
  }
};

// Bit 0 of a byte in the middle of the main area stays 1 where the image has it 0.
TEST_P(Faults, StuckBit) {
  const ModuleCase& c = GetParam();
  const ModuleLayout l = Layout();
  const uint32_t at = l.mainEnd / 2;
  std::vector<uint8_t> image = RandomBytes(l.sizeBytes, c.index);
  image[at] &= 0xFE;
  const std::vector<uint8_t> old = RandomBytes(l.partBytes, 500 + c.index);
  FlashRig rig(c.Board(), c.part, old, {"stuck:" + Hex(l.base + at) + "=0x01"});
  ASSERT_TRUE(rig.Ready()) << rig.Error();
  const RoutineResult r = rig.Update(c.index, image, kAllRegions);
  ASSERT_TRUE(r.returned) << r.failure;
  std::vector<uint8_t> expected = ExpectedContents(l, old, image, {true, true});
  switch (c.stuck) {
    case StuckBits::Fails:
      EXPECT_EQ(r.ax, 1);
      break;
    case StuckBits::GoesOn: {
      EXPECT_EQ(r.ax, 0);
      expected[l.base + at] |= 0x01;
      const int64_t diff = FirstDifference(rig.Part().Contents(), expected);
      EXPECT_EQ(diff, -1) << "the part differs at offset " << Hex(static_cast<uint32_t>(diff));
      break;
    }
    case StuckBits::Unchecked:
      EXPECT_EQ(r.ax, 0);
      EXPECT_NE(rig.Part().Contents(), expected);
      break;
  }
}

// The erase unit holding a byte that the module's check of the main area reads does not erase.
// Page-write parts have no erase step: they are not among the cases.
class EraseFaults : public Faults {};

TEST_P(EraseFaults, EraseFails) {
  const ModuleCase& c = GetParam();
  const ModuleLayout l = Layout();
  const uint32_t at = c.eraseCheck < 0 ? l.mainEnd - 1 : static_cast<uint32_t>(c.eraseCheck);
  const std::vector<uint8_t> old = RandomBytes(l.partBytes, 700 + c.index, /*noErased=*/true);
  FlashRig rig(c.Board(), c.part, old, {"erase-fails:" + Hex(l.base + at)});
  ASSERT_TRUE(rig.Ready()) << rig.Error();
  const std::vector<uint8_t> image = RandomBytes(l.sizeBytes, 800 + c.index);
  const RoutineResult r = rig.Update(c.index, image, kFlashNvram);
  ASSERT_TRUE(r.returned) << r.failure;
  if (c.family == Family::J3) {
    // Erased up to six times, then programmed anyway: the verification sees the result.
    EXPECT_EQ(r.ax, 0);
    EXPECT_NE(rig.Part().Contents(), ExpectedContents(l, old, image, Written(c, kFlashNvram)));
  } else {
    EXPECT_EQ(r.ax, 2);
  }
}

// A part that never finishes an operation: the first poll runs into its limit and the update
// ends with the status of what it was doing, well inside the call's own budget.
TEST_P(Faults, NeverReady) {
  const ModuleCase& c = GetParam();
  const ModuleLayout l = Layout();
  FlashRig rig(c.Board(), c.part, {}, {"never-ready"});
  ASSERT_TRUE(rig.Ready()) << rig.Error();
  const RoutineResult r = rig.Update(c.index, RandomBytes(l.sizeBytes, c.index), kAllRegions);
  ASSERT_TRUE(r.returned) << r.failure;
  // Page-write parts have no erase step; module 21's erase polls read a fixed count and carry
  // on, so there the first byte's poll ends the update.
  const bool programFirst = c.family == Family::P1 || c.family == Family::P2 || c.index == 21;
  EXPECT_EQ(r.ax, programFirst ? 1 : 2);
  const sim::FlashPartRow& row = Row(c);
  const uint64_t longestUs = std::max({row.sectorErase.maximumUs, row.blockErase.maximumUs,
                                       row.chipErase.maximumUs, row.pageWrite.maximumUs});
  const uint64_t ceilingNs = (3 * longestUs * c.firstEraseUnits + 30'000'000) * 1000;
  EXPECT_LE(r.virtualNs, ceilingNs);
}

INSTANTIATE_TEST_SUITE_P(Modules, Faults, ::testing::ValuesIn(kModuleCases),
                         [](const auto& p) { return CaseName(p.param); });

INSTANTIATE_TEST_SUITE_P(Modules, EraseFaults,
                         ::testing::ValuesIn(ModuleCasesWhere([](const ModuleCase& c) {
                           return c.family != Family::P1 && c.family != Family::P2;
                         })),
                         [](const auto& p) { return CaseName(p.param); });

// Firmware-hub and LPC parts with a locked top block (TBL#): main area and NVRAM block are
// written, the boot block stays as it was, and the update says the boot block could not be
// erased.
class LockedTopBlock : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(LockedTopBlock, GivesStatusThree) {
  const ModuleCase& c = GetParam();
  const uint32_t partBytes = Row(c).sizeBytes;
  const std::vector<uint8_t> old = RandomBytes(partBytes, 900 + c.index, /*noErased=*/true);
  FlashRig rig(c.Board(), c.part, old, {"top-block-locked"});
  ASSERT_TRUE(rig.Ready()) << rig.Error();
  const ModuleLayout l = LayoutOf(rig.Header(c.index), partBytes);
  const std::vector<uint8_t> image = RandomBytes(l.sizeBytes, 950 + c.index);
  const RoutineResult r = rig.Update(c.index, image, kAllRegions);
  ASSERT_TRUE(r.returned) << r.failure;
  EXPECT_EQ(r.ax, 3);
  const int64_t diff =
      FirstDifference(rig.Part().Contents(), ExpectedContents(l, old, image, {true, false}));
  EXPECT_EQ(diff, -1) << "the part differs at offset " << Hex(static_cast<uint32_t>(diff));
}

INSTANTIATE_TEST_SUITE_P(Modules, LockedTopBlock,
                         ::testing::ValuesIn(ModuleCasesWhere([](const ModuleCase& c) {
                           return (c.family == Family::S && c.hub) || c.family == Family::H;
                         })),
                         [](const auto& p) { return CaseName(p.param); });

}  // namespace
}  // namespace vortline::testing

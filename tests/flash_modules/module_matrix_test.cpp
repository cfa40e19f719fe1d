// Every built-in flash-part module on its simulated part, through the real executor, services
// and chipset module: identify answers its own part and no other device of the maker, and an
// update with each of the four boot-block / NVRAM switch combinations leaves exactly the
// regions it writes equal to the image, reports progress after every byte (page), and keeps to
// the parts' protocols.
#include <gtest/gtest.h>

#include "platform/sim/flash/catalogue.h"
#include "tests/flash_modules/flash_rig.h"
#include "tests/flash_modules/module_layout.h"
#include "tests/support/module_cases.h"

namespace vortline::testing {
namespace {

uint32_t PartBytes(const ModuleCase& c) {
  return sim::FindFlashPart(c.part)->sizeBytes;
}

class Identify : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(Identify, AnswersItsOwnPart) {
  const ModuleCase& c = GetParam();
  FlashRig rig(c.Board(), c.part, {});
  ASSERT_TRUE(rig.Ready()) << rig.Error();
  const RoutineResult r = rig.Identify(c.index);
  ASSERT_TRUE(r.returned) << r.failure;
  EXPECT_EQ(r.ax, 1);
  EXPECT_TRUE(Unexpected(c, rig.Violations()).empty()) << ViolationText(rig.Violations());
  // Identify leaves the part in read mode: the array reads as it was.
  EXPECT_EQ(rig.Part().Contents(), std::vector<uint8_t>(PartBytes(c), 0xFF));
}

TEST_P(Identify, RefusesAnotherDeviceOfTheSameMaker) {
  const ModuleCase& c = GetParam();
  const uint8_t own = sim::FindFlashPart(c.part)->deviceId;
  // 0xFF is what a part that does not answer reads like; the retrying modules read it twice.
  for (uint8_t other : {static_cast<uint8_t>(own ^ 0x01), uint8_t{0xFF}}) {
    char fault[32];
    std::snprintf(fault, sizeof fault, "device-id:0x%02X", other);
    FlashRig rig(c.Board(), c.part, {}, {fault});
    ASSERT_TRUE(rig.Ready()) << rig.Error();
    const RoutineResult r = rig.Identify(c.index);
    ASSERT_TRUE(r.returned) << r.failure;
    EXPECT_EQ(r.ax, 0) << fault;
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, Identify, ::testing::ValuesIn(kModuleCases),
                         [](const auto& p) { return CaseName(p.param); });

class Update : public ::testing::TestWithParam<std::tuple<ModuleCase, uint32_t>> {};

TEST_P(Update, WritesTheSwitchedRegionsAndNothingElse) {
  const auto& [c, switches] = GetParam();
  const uint32_t partBytes = PartBytes(c);
  const std::vector<uint8_t> old = RandomBytes(partBytes, c.index * 4 + switches);
  FlashRig rig(c.Board(), c.part, old);
  ASSERT_TRUE(rig.Ready()) << rig.Error();
  const ModuleLayout layout = LayoutOf(rig.Header(c.index), partBytes);
  const std::vector<uint8_t> image = RandomBytes(layout.sizeBytes, 1000 + c.index * 4 + switches);

  const RoutineResult r = rig.Update(c.index, image, switches);
  ASSERT_TRUE(r.returned) << r.failure;
  EXPECT_EQ(r.ax, 0);

  const WrittenRegions written = Written(c, switches);
  const std::vector<uint8_t> expected = ExpectedContents(layout, old, image, written);
  const int64_t at = FirstDifference(rig.Part().Contents(), expected);
  EXPECT_EQ(at, -1) << "the part differs at offset 0x" << std::hex << at;

  EXPECT_TRUE(Unexpected(c, rig.Violations()).empty()) << ViolationText(rig.Violations());

  const std::vector<uint32_t> want = ExpectedProgress(c, layout, written);
  const auto& got = rig.ProgressReports();
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i) {
    ASSERT_EQ(got[i].done, want[i]) << "report " << i;
    ASSERT_EQ(got[i].total, layout.progressTotal) << "report " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, Update,
                         ::testing::Combine(::testing::ValuesIn(kModuleCases),
                                            ::testing::Values(0u, kFlashNvram, kFlashBootBlock,
                                                              kFlashBootBlock | kFlashNvram)),
                         [](const auto& p) {
                           return CaseName(std::get<0>(p.param)) + "_switches" +
                                  std::to_string(std::get<1>(p.param));
                         });

}  // namespace
}  // namespace vortline::testing

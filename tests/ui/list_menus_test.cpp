// The Part list and the Chipset list of the built program on the default machine (an SST
// 39SF020A on an Intel 430HX board): the groups of the built-in collection, the light bar, the
// marker dot and choosing a part by hand.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/program_screens.h"

namespace vortline::ui::test {
namespace {

using ListMenus = ProgramScreens;

// Two frames equal but for pixel row 88: the group-name area that a change of group clears
// starts on the panel title bar's last line.
bool SameButTitleBarEdge(const Frame& a, const Frame& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i] && i / platform::kScreenWidth != 88) return false;
  }
  return true;
}

std::string Repeat(const std::string& key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += key + " ";
  return keys;
}

// Intel with its five parts on entry; Left on the first group is the last (SyncMOS), Right on
// the last is the first again.
TEST_F(ListMenus, PartListGroupsWrapAround) {
  const ScreenRun run = Run("Down Down Enter Left Right Right Esc Alt-X");
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  ASSERT_EQ(run.frames.size(), 8u);
  EXPECT_TRUE(MatchesGolden(run.frames[3], "part_list_entry"));
  EXPECT_TRUE(MatchesGolden(run.frames[4], "part_list_last_group"));
  EXPECT_TRUE(SameButTitleBarEdge(run.frames[5], run.frames[3]));
  EXPECT_TRUE(MatchesGolden(run.frames[6], "part_list_second_group"));
}

// SST's eleven parts fill rows 2 to 12 exactly: Down on row 12 does nothing; the dot marks the
// detected part. In Intel's five, Down on the fifth goes back to the first.
TEST_F(ListMenus, PartListBarMoves) {
  const ScreenRun sst =
      Run("Down Down Enter " + Repeat("Right", 7) + Repeat("Down", 11) + "Esc Alt-X");
  ASSERT_EQ(sst.frames.size(), 3u + 1 + 7 + 11 + 1);
  const size_t opened = 3 + 7;
  EXPECT_TRUE(MatchesGolden(sst.frames[opened], "part_list_sst"));
  EXPECT_TRUE(MatchesGolden(sst.frames[opened + 10], "part_list_sst_last_row"));
  EXPECT_TRUE(sst.frames[opened + 11] == sst.frames[opened + 10]);

  const ScreenRun intel = Run("Down Down Enter " + Repeat("Down", 5) + "Esc Alt-X");
  ASSERT_EQ(intel.frames.size(), 3u + 1 + 5 + 1);
  EXPECT_TRUE(intel.frames[3 + 5] == intel.frames[3]) << "the bar did not wrap to the first part";
}

// Enter on another part makes it the one in use (dot and info panel); Enter on it again gives
// the detected part back.
TEST_F(ListMenus, ChoosingAPartByHand) {
  const ScreenRun run = Run("Down Down Enter Down Enter Enter Esc Alt-X");
  ASSERT_EQ(run.frames.size(), 8u);
  EXPECT_TRUE(MatchesGolden(run.frames[5], "part_list_chosen"));
  EXPECT_TRUE(run.frames[6] == run.frames[4]) << "the detected part is not back";
}

// The Chipset list of the built-in collection: six groups of one module each.
TEST_F(ListMenus, ChipsetListSixGroups) {
  const ScreenRun run = Run("Down Down Down Enter " + Repeat("Right", 6) + "Esc Alt-X");
  ASSERT_EQ(run.frames.size(), 4u + 1 + 6 + 1);
  const char* names[] = {"intel", "via", "amd", "ali", "sis", "rcc"};
  for (int g = 0; g < 6; ++g) {
    EXPECT_TRUE(MatchesGolden(run.frames[4 + g], std::string("chipset_list_") + names[g]));
  }
  EXPECT_TRUE(SameButTitleBarEdge(run.frames[4 + 6], run.frames[4]));
}

}  // namespace
}  // namespace vortline::ui::test

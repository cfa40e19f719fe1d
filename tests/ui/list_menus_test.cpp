// The Part list and the Chipset list of the built program on the default machine (an SST
// 39SF020A on an Intel 430HX board) and of copies with collections made to measure: the groups,
// the light bar and scrolling, the marker dot, choosing a part or a chipset by hand and what the
// rest of the run then uses.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "tests/ui/program_collections.h"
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

// A chipset module chosen by hand identifies the flash part again through it: VIA's module
// opens no write path on this Intel board, so no part answers; Enter on it again gives the
// detected Intel module back, and through it the SST part. With VIA chosen once more, the
// Part list marks no part as in use: the one detected before is not.
TEST_F(ListMenus, ChoosingAChipsetIdentifiesThePartAgain) {
  const ScreenRun run = Run("Down Down Down Enter Right Enter Enter Enter Esc Up Enter " +
                            Repeat("Right", 7) + "Esc Alt-X");
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  ASSERT_EQ(run.frames.size(), 11u + 7 + 2);
  EXPECT_TRUE(MatchesGolden(run.frames[6], "chipset_list_chosen_via"));
  EXPECT_TRUE(run.frames[7] == run.frames[5]) << "the detected chipset and part are not back";
  EXPECT_TRUE(MatchesGolden(run.frames[11 + 7], "part_list_none_through_via"));
}

// SST with three parts more than a page: the built-in collection and three made-up SST parts
// behind it, one with its brand in lower case (brands compare without regard to case). The
// 11th part chosen on row 12 keeps its dot when the page scrolls it to row 11; Down scrolls
// to the 14th part and no further, Up on row 2 scrolls back one part at a time.
TEST_F(ListMenus, PartListScrollsAGroupLongerThanAPage) {
  std::vector<Bytes> modules = BuiltinModules([] {
    std::vector<uint16_t> all;
    for (uint16_t i = 0; i < 55; ++i) all.push_back(i);
    return all;
  }());
  modules.push_back(TinyFlashModule(0xBF, "SST", "EXTRA 12"));
  modules.push_back(TinyFlashModule(0xBF, "sst", "EXTRA 13"));
  modules.push_back(TinyFlashModule(0xBF, "SST", "EXTRA 14"));
  const fs::path program = root_ / "vortline-sst14";
  WriteProgramWithCollection(program, PackCollection(modules));

  const std::string toSst = "Down Down Enter " + Repeat("Right", 7);
  const ScreenRun run = Run(toSst + Repeat("Down", 10) + "Enter Down Down Down Down " +
                                Repeat("Up", 10) + "Up Up Up Up Esc Alt-X",
                            {}, {}, program.string());
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  const size_t sst = 3 + 7;
  ASSERT_EQ(run.frames.size(), sst + 10 + 5 + 10 + 4 + 2);
  // The first page is the built-in collection's SST page.
  EXPECT_TRUE(MatchesGolden(run.frames[sst], "part_list_sst"));
  const size_t chosen = sst + 11;  // after Enter on row 12
  EXPECT_TRUE(MatchesGolden(run.frames[chosen + 1], "part_list_scrolled"));
  EXPECT_TRUE(MatchesGolden(run.frames[chosen + 3], "part_list_scrolled_to_end"));
  EXPECT_TRUE(run.frames[chosen + 4] == run.frames[chosen + 3]) << "Down went past the 14th";
  const size_t topRow = chosen + 4 + 10;  // the bar on row 2, three parts above the page
  EXPECT_TRUE(MatchesGolden(run.frames[topRow + 1], "part_list_scrolled_back"));
  EXPECT_TRUE(run.frames[topRow + 4] == run.frames[topRow + 3]) << "Up on the first part moved";
}

// More groups than the 256 a fixed brand table holds: 300 makers of one part each behind the
// SST part the board has. Every group is kept: Left on the first is the 301st, Right there is
// the first again.
TEST_F(ListMenus, PartListKeepsEveryGroupOfALargeCollection) {
  std::vector<Bytes> modules = BuiltinModules({0, 26});
  for (uint16_t i = 1; i <= 300; ++i) {
    char brand[16];
    std::snprintf(brand, sizeof brand, "Maker %03u", i);
    modules.push_back(TinyFlashModule(static_cast<uint16_t>(0x100 + i), brand, "PART"));
  }
  const fs::path program = root_ / "vortline-makers";
  WriteProgramWithCollection(program, PackCollection(modules));
  // Alt-X, a menu-leave key, ends the list and then the run.
  const ScreenRun run = Run("Down Down Enter Left Right Alt-X", {}, {}, program.string());
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  ASSERT_EQ(run.frames.size(), 6u);
  EXPECT_TRUE(MatchesGolden(run.frames[4], "part_list_group_301"));
  EXPECT_TRUE(SameButTitleBarEdge(run.frames[5], run.frames[3]));
}

// A collection without a module of the list's kind: the list shows its box and the main menu
// stands as it was, not redrawn.
TEST_F(ListMenus, AKindWithoutModulesShowsItsBox) {
  struct Case {
    const char* name;
    std::vector<uint16_t> modules;  // built-in chain indices
    int boxes;                      // shown at start: no chipset, no part
    int downs;                      // to the list's entry
    const char* box;
  };
  const Case cases[] = {{"no_flash", {0}, 2, 2, "part_list_no_flash_module"},
                        {"no_chipset", {26}, 3, 3, "chipset_list_no_chipset_module"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path program = root_ / c.name;
    WriteProgramWithCollection(program, PackCollection(BuiltinModules(c.modules)));
    const ScreenRun run =
        Run(Repeat("Enter", c.boxes) + Repeat("Down", c.downs) + "Enter Enter Alt-X", {}, {},
            program.string());
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
    const size_t entry = static_cast<size_t>(c.boxes + c.downs);
    ASSERT_EQ(run.frames.size(), entry + 3);
    EXPECT_TRUE(MatchesGolden(run.frames[entry + 1], c.box));
    EXPECT_TRUE(run.frames[entry + 2] == run.frames[entry]) << "the main menu changed";
  }
}

// A part whose device ID no module knows: detection finds no flash part, and the part chosen by
// hand is the one the File menu's update uses. The right module passes; a module of another
// family (the 29EE020's page writes on a byte-program part) fails verification, no pass.
TEST_F(ListMenus, APartChosenByHandIsTheOneTheUpdateUses) {
  const testing::ProgramOutcome made = testing::RunProgram(
      root_ / "work", "vortline-fixture", {"image", "--size", "256K", "SAMPLE.ROM"});
  ASSERT_EQ(made.status, 0) << made.err;
  const std::string sample = testing::ReadWholeFile(root_ / "work" / "SAMPLE.ROM");
  struct Case {
    const char* name;
    int downs;  // to the part in the SST group
    bool passes;
  };
  const Case cases[] = {{"right", 2, true}, {"wrong", 0, false}};
  Frame passFrame;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string machine = Machine(c.name, {.faults = {"device-id:0x55"}});
    // The two boxes of a part not found; the Part list, SST, the part; Enter three times
    // (chosen, back to none as nothing was detected, chosen again); the File menu's update of
    // the Load name (question, progress, the last box); Esc, Alt-X.
    const ScreenRun run =
        Run("Enter Enter Down Down Enter " + Repeat("Right", 7) + Repeat("Down", c.downs) +
                "Enter Enter Enter Esc Up Up Enter Enter Enter Enter Esc Alt-X",
            {"SAMPLE.ROM", "/-G"}, {{"VORTLINE_MACHINE", machine}});
    EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
    const size_t picked = 5 + 7 + static_cast<size_t>(c.downs);
    ASSERT_GE(run.frames.size(), picked + 3);
    EXPECT_TRUE(run.frames[picked + 2] == run.frames[picked]) << "no part is not in use again";
    const Frame& lastBox = run.frames[run.frames.size() - 3];
    const testing::ProgramOutcome read = testing::RunProgram(
        root_, "vortline-machine", {"rom", machine, (root_ / "part.bin").string()});
    ASSERT_EQ(read.status, 0) << read.err;
    const bool flashed = testing::ReadWholeFile(root_ / "part.bin") == sample;
    EXPECT_EQ(flashed, c.passes);
    if (c.passes) {
      EXPECT_TRUE(MatchesGolden(lastBox, "update_pass"));
      passFrame = lastBox;
    } else {
      EXPECT_FALSE(lastBox == passFrame) << "a pass was shown";
    }
  }
}

}  // namespace
}  // namespace vortline::ui::test

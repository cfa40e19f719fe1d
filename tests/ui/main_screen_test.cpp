// The main screen of the built program in menu mode: the opening frame on the default machine,
// the menu moves, the EXIT question, every entry's preview, the info panel on a board without a
// chipset module, and Alt-X and Exit ending the run.
#include <gtest/gtest.h>

#include "tests/ui/program_screens.h"

namespace vortline::ui::test {
namespace {

using MainScreen = ProgramScreens;

TEST_F(MainScreen, OpeningFrameAndEveryPreview) {
  const ScreenRun run = Run("Down Down Down Down Down Alt-X");
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  EXPECT_EQ(run.outcome.out, "");
  ASSERT_EQ(run.frames.size(), 6u);
  // The opening frame: File highlighted and previewed, its help, the detected chipset and part.
  EXPECT_TRUE(MatchesGolden(run.frames[0], "main_file"));
  EXPECT_TRUE(MatchesGolden(run.frames[1], "main_flag"));
  // Brand Intel and its five parts in chain order.
  EXPECT_TRUE(MatchesGolden(run.frames[2], "main_part_list"));
  EXPECT_TRUE(MatchesGolden(run.frames[3], "main_chipset_list"));
  EXPECT_TRUE(MatchesGolden(run.frames[4], "main_module"));
  EXPECT_TRUE(MatchesGolden(run.frames[5], "main_exit"));
}

TEST_F(MainScreen, UpOnFileIsExitAndDownOnExitIsFile) {
  const ScreenRun run = Run("Up Down Alt-X");
  ASSERT_EQ(run.frames.size(), 3u);
  EXPECT_TRUE(MatchesGolden(run.frames[1], "main_exit"));
  EXPECT_TRUE(run.frames[2] == run.frames[0]);
}

// Esc asks; Esc there keeps the screen exactly as it was; Enter there ends the run.
TEST_F(MainScreen, EscAsksBeforeLeaving) {
  const ScreenRun kept = Run("Esc a Esc Alt-X");
  ASSERT_EQ(kept.frames.size(), 4u);
  EXPECT_TRUE(MatchesGolden(kept.frames[1], "main_exit_question"));
  EXPECT_TRUE(kept.frames[2] == kept.frames[1]) << "the question took a key other than Enter/Esc";
  EXPECT_TRUE(kept.frames[3] == kept.frames[0]);
  EXPECT_EQ(kept.outcome.status, 0);

  const ScreenRun left = Run("Esc Enter");
  EXPECT_EQ(left.outcome.status, 0) << left.outcome.err;
  EXPECT_EQ(left.frames.size(), 2u);
}

// Enter on Exit and Alt-X end the run without a question; other menu-leave keys do nothing.
TEST_F(MainScreen, ExitAndAltXEndTheRun) {
  const ScreenRun exitEntry = Run("Up Enter");
  EXPECT_EQ(exitEntry.outcome.status, 0) << exitEntry.outcome.err;
  EXPECT_EQ(exitEntry.frames.size(), 2u);
  const ScreenRun leaveKeys = Run("Alt-F Alt-M F2 Alt-X");
  EXPECT_EQ(leaveKeys.outcome.status, 0);
  ASSERT_EQ(leaveKeys.frames.size(), 4u);
  for (const Frame& f : leaveKeys.frames) EXPECT_TRUE(f == leaveKeys.frames[0]);
}

// A board no chipset module serves: the three start-up notices, then "Unknown" in the panel.
TEST_F(MainScreen, BoardWithoutAChipsetModule) {
  const std::string machine = Machine("unknown", {.board = "unknown"});
  const ScreenRun run = Run("Enter Enter Enter Alt-X", {}, {{"VORTLINE_MACHINE", machine}});
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  ASSERT_EQ(run.frames.size(), 4u);
  EXPECT_TRUE(MatchesGolden(run.frames[0], "notice_chipset_not_supported"));
  EXPECT_TRUE(MatchesGolden(run.frames[3], "main_unknown"));
}

// The key script running out in the menus ends the run through the exit path with a line.
TEST_F(MainScreen, KeysRunningOutEndTheRun) {
  const ScreenRun run = Run("Down");
  EXPECT_EQ(run.outcome.status, 1);
  EXPECT_NE(run.outcome.err.find("vortline: "), std::string::npos) << run.outcome.err;
}

}  // namespace
}  // namespace vortline::ui::test

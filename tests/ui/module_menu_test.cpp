// The Module menu of the built program: the opening page of the 55 built-in modules, paging,
// export, delete, insert and save on a copy of the program, refusals in their boxes, and the
// identification after edits.
#include <gtest/gtest.h>

#include <string>

#include "modules/collection.h"
#include "modules/collection_layout.h"
#include "modules/store/program_file.h"
#include "tests/ui/program_screens.h"

namespace vortline::ui::test {
namespace {

using ModuleMenuRuns = ProgramScreens;

const std::string kOpen = "Down Down Down Down Enter ";

// The module counts line of a program's /INFO report.
std::string InfoReport(const std::string& program, const fs::path& state) {
  const testing::ProgramOutcome out =
      testing::RunProgram(state.parent_path(), program, {"/INFO"},
                          {{"VORTLINE_CHARSET", "cp437"}, {"XDG_STATE_HOME", state.string()}});
  const size_t at = out.out.find("Total Module(");
  return at == std::string::npos ? out.out : out.out.substr(at, out.out.find('\n', at) - at);
}

// The 45th to 55th modules on rows 1 to 11, the slot bar on row 12; Home then End come back to
// exactly that picture; Up highlights the 55th module.
TEST_F(ModuleMenuRuns, OpeningPageHomeEndAndUp) {
  const ScreenRun run = Run(kOpen + "Home End Up PgUp PgDn Esc Alt-X");
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  ASSERT_EQ(run.frames.size(), 5u + 6 + 1);
  EXPECT_TRUE(MatchesGolden(run.frames[5], "module_menu_entry"));
  EXPECT_TRUE(MatchesGolden(run.frames[6], "module_menu_home"));
  EXPECT_TRUE(run.frames[7] == run.frames[5]) << "End is not the opening picture";
  EXPECT_TRUE(MatchesGolden(run.frames[8], "module_menu_up"));
  EXPECT_TRUE(MatchesGolden(run.frames[9], "module_menu_pgup"));
  EXPECT_TRUE(MatchesGolden(run.frames[10], "module_menu_pgdn"));
}

// A module exported with F3, deleted with Del, inserted back from its file at the same place and
// saved with F2: the copy's collection is the built one again.
TEST_F(ModuleMenuRuns, ExportDeleteInsertSaveRoundTrip) {
  const std::string copy = ProgramCopy("vortline");
  const std::string before = testing::ReadWholeFile(copy);
  // Up to the 55th module; F3 with the name M.BIN; Del, Enter; Ins on the same index, the name,
  // Enter; F2, Enter, the "Module saved" box; Esc.
  const ScreenRun run = Run(
      kOpen + "Up F3 M . B I N Enter Enter Del Enter Ins M . B I N Enter F2 Enter Enter Esc Alt-X",
      {}, {}, copy);
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  EXPECT_TRUE(fs::exists(root_ / "work" / "M.BIN"));
  EXPECT_EQ(InfoReport(copy, root_ / "state"),
            InfoReport((testing::BuildDirectory() / "vortline").string(), root_ / "state"));
  const std::string after = testing::ReadWholeFile(copy);
  EXPECT_EQ(after.size(), before.size());
}

// Refusals each in their box, nothing changed: a file that is not there.
TEST_F(ModuleMenuRuns, InsertOfAMissingFileIsRefused) {
  const ScreenRun run = Run(kOpen + "Ins N O N E Enter Enter Esc Alt-X");
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  ASSERT_EQ(run.frames.size(), 14u);
  EXPECT_TRUE(MatchesGolden(run.frames[10], "module_menu_name_typed"));
  EXPECT_TRUE(MatchesGolden(run.frames[11], "module_menu_file_not_found"));
  EXPECT_TRUE(run.frames[12] == run.frames[5]) << "the list is not as it was after the refusal";
}

}  // namespace
}  // namespace vortline::ui::test

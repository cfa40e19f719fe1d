// The Flag menu of the built program: its frames, the switches it saves into a copy of the
// program file (the next run's defaults), declined and failed saves that leave the file alone.
#include <gtest/gtest.h>

#include "modules/collection.h"
#include "modules/collection_layout.h"
#include "modules/store/program_file.h"
#include "tests/ui/program_screens.h"

namespace vortline::ui::test {
namespace {

using FlagMenuRuns = ProgramScreens;

constexpr uint32_t kShipped = 0x333;

std::string Bytes(const std::string& path) {
  return testing::ReadWholeFile(path);
}

// The switch word saved in a program file's collection header.
uint32_t SavedSwitches(const std::string& path) {
  const std::string file = Bytes(path);
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(file.data()), file.size());
  const size_t at = modules::FindSignature(bytes, modules::CollectionSignature());
  if (at == std::string::npos || at + 16 > file.size()) return 0xFFFFFFFF;
  return modules::LoadU32(bytes.data() + at + modules::collection_offsets::kSavedSwitches);
}

TEST_F(FlagMenuRuns, EntryAutoAndADeclinedSave) {
  const std::string copy = ProgramCopy("vortline");
  const std::string before = Bytes(copy);
  // Flag, Enter; Up to Auto, Enter flips it and moves to Flash Boot Block; Esc asks to save,
  // Esc declines.
  const ScreenRun run = Run("Down Enter Up Enter Esc Esc Alt-X", {}, {}, copy);
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  ASSERT_EQ(run.frames.size(), 7u);
  EXPECT_TRUE(MatchesGolden(run.frames[2], "flag_menu_entry"));
  EXPECT_TRUE(MatchesGolden(run.frames[4], "flag_menu_after_auto"));
  EXPECT_TRUE(MatchesGolden(run.frames[5], "flag_menu_save_question"));
  EXPECT_TRUE(Bytes(copy) == before) << "a declined save changed the program file";
}

// F2 with Enter writes the word; the next run starts with it (its Flag preview shows it), and
// leaving asks nothing more.
TEST_F(FlagMenuRuns, SavedSwitchIsTheNextRunsDefault) {
  const std::string copy = ProgramCopy("vortline");
  const ScreenRun saved = Run("Down Enter Space F2 Enter Enter Esc Alt-X", {}, {}, copy);
  EXPECT_EQ(saved.outcome.status, 0) << saved.outcome.err;
  ASSERT_EQ(saved.frames.size(), 8u);
  EXPECT_TRUE(MatchesGolden(saved.frames[5], "flag_menu_flags_saved"));
  EXPECT_EQ(SavedSwitches(copy), kShipped & ~1u);

  const ScreenRun next = Run("Down Alt-X", {}, {}, copy);
  ASSERT_EQ(next.frames.size(), 2u);
  EXPECT_TRUE(MatchesGolden(next.frames[1], "flag_preview_boot_block_off"));
}

// Flipping a switch twice leaves the word as saved: no question on leaving.
TEST_F(FlagMenuRuns, NoQuestionWithoutAChange) {
  const std::string copy = ProgramCopy("vortline");
  const ScreenRun run = Run("Down Enter Space Space Esc Alt-X", {}, {}, copy);
  ASSERT_EQ(run.frames.size(), 6u);
  EXPECT_TRUE(run.frames[5] == run.frames[1]) << "the main screen is not back after Esc";
}

// Auto saved from the Flag menu: the next run starts the command-line update (no file: 3).
TEST_F(FlagMenuRuns, SavedAutoStartsTheCommandLineUpdate) {
  const std::string copy = ProgramCopy("vortline");
  Run("Down Enter Up Space F2 Enter Enter Esc Alt-X", {}, {}, copy);
  EXPECT_EQ(SavedSwitches(copy), kShipped | 0x40);
  const ScreenRun next = Run("", {}, {}, copy);
  EXPECT_EQ(next.outcome.status, 3) << next.outcome.out << next.outcome.err;
  EXPECT_TRUE(next.frames.empty());
  // Said once: how the menus come back.
  const std::string hint = "vortline /-A opens the menus\n";
  const size_t at = next.outcome.err.find(hint);
  EXPECT_NE(at, std::string::npos) << next.outcome.err;
  EXPECT_EQ(next.outcome.err.find(hint, at + 1), std::string::npos) << next.outcome.err;
}

// The program file cannot be rewritten (read-only directory): error 15, then "Save Flag failed",
// why on standard error, the program byte for byte as before, and no second question on leaving.
TEST_F(FlagMenuRuns, ReadOnlyProgramDirectory) {
  const std::string program = ReadOnlyProgramCopy();
  if (program.empty()) GTEST_SKIP() << "this run may not mount a file system of its own";
  const std::string before = Bytes(program);
  const ScreenRun run = Run("Down Enter Space F2 Enter Enter Enter Esc Alt-X", {}, {}, program);
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  ASSERT_EQ(run.frames.size(), 9u);
  EXPECT_TRUE(MatchesGolden(run.frames[5], "flag_menu_save_error_15"));
  EXPECT_TRUE(MatchesGolden(run.frames[6], "flag_menu_save_failed"));
  EXPECT_NE(run.outcome.err.find("vortline: "), std::string::npos) << run.outcome.err;
  EXPECT_TRUE(Bytes(program) == before);
}

}  // namespace
}  // namespace vortline::ui::test

// The File menu of the built program: its fields, and the interactive update and ROM save of
// the shared update entry on a machine of the simulator, from key scripts.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/ui/program_screens.h"
#include "tests/ui/waiting_session.h"

namespace vortline::ui::test {
namespace {

class FileMenuRuns : public ProgramScreens {
 protected:
  void SetUp() override {
    ProgramScreens::SetUp();
    if (IsSkipped()) return;
    const testing::ProgramOutcome made = testing::RunProgram(
        root_ / "work", "vortline-fixture", {"image", "--size", "256K", "SAMPLE.ROM"});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  // What the machine's part holds now.
  std::string PartOf(const std::string& machine) {
    const testing::ProgramOutcome read = testing::RunProgram(
        root_, "vortline-machine", {"rom", machine, (root_ / "part.bin").string()});
    EXPECT_EQ(read.status, 0) << read.err;
    return testing::ReadWholeFile(root_ / "part.bin");
  }
  std::string DefaultMachine() const { return (root_ / "state" / "vortline" / "machine").string(); }
  std::string Sample() const { return testing::ReadWholeFile(root_ / "work" / "SAMPLE.ROM"); }
};

std::string Repeat(const std::string& key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += key + " ";
  return keys;
}

// Load highlighted and Save dimmed on entry; 47 characters at most.
TEST_F(FileMenuRuns, FieldsOnEntryAndTheirLimit) {
  const ScreenRun run = Run("Enter " + Repeat("a", 48) + "Esc Alt-X");
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  ASSERT_EQ(run.frames.size(), 51u);
  EXPECT_TRUE(MatchesGolden(run.frames[1], "file_menu_entry"));
  EXPECT_TRUE(MatchesGolden(run.frames[48], "file_menu_47_characters"));
  EXPECT_TRUE(run.frames[49] == run.frames[48]) << "a 48th character changed the field";
}

// A whole update from the File menu: the question (the info panel shows the file's 256 Kb), the
// progress box filling, the verify box, the pass box; the part then holds the image. Headless,
// the outcome is also a line on standard output.
TEST_F(FileMenuRuns, WholeInteractiveUpdate) {
  // /-G: no DMI carried over, so the part must equal the file byte for byte.
  const ScreenRun run = Run("Enter Enter Enter Enter Esc Alt-X", {"SAMPLE.ROM", "/-G"});
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  EXPECT_EQ(run.outcome.out, "BIOS Update Completed -Pass\n");
  ASSERT_EQ(run.frames.size(), 40u);
  EXPECT_TRUE(MatchesGolden(run.frames[2], "update_loading"));
  EXPECT_TRUE(MatchesGolden(run.frames[3], "update_question"));
  EXPECT_TRUE(MatchesGolden(run.frames[4], "update_progress_cell_1"));
  EXPECT_TRUE(MatchesGolden(run.frames[20], "update_progress_cell_17"));
  EXPECT_TRUE(MatchesGolden(run.frames[35], "update_progress_cell_32"));
  EXPECT_TRUE(MatchesGolden(run.frames[36], "update_verify"));
  EXPECT_TRUE(MatchesGolden(run.frames[37], "update_pass"));
  EXPECT_TRUE(PartOf(DefaultMachine()) == Sample());
}

// A passed update is kept at once: a run killed (SIGKILL, no exit path) in the File menu after
// the pass box leaves the new image and the cleared CMOS in the machine, not the old ones.
TEST_F(FileMenuRuns, APassedUpdateOutlivesAKillInTheMenu) {
  ASSERT_EQ(Run("Alt-X").outcome.status, 0);  // the default machine, as a first run makes it
  ASSERT_FALSE(PartOf(DefaultMachine()) == Sample());
  WaitingSession session((testing::BuildDirectory() / "vortline").string(), root_ / "work",
                         root_ / "state", root_ / "killed", {}, {"SAMPLE.ROM", "/-G"});
  ASSERT_TRUE(session.Started());
  ASSERT_TRUE(session.WaitForFrame(1));
  // One key at each wait: keys typed ahead on a terminal are dropped before the update's boxes.
  for (int frame = 2; frame <= 4; ++frame) {
    session.Type(kEnter);
    ASSERT_TRUE(session.WaitForFrame(frame));
  }
  session.Type(kEnter);
  ASSERT_TRUE(session.WaitForFrame(38));  // the pass box
  EXPECT_TRUE(MatchesGolden(ReadSnapshot(root_ / "killed" / "0038.png"), "update_pass"));
  session.Type(kEnter);
  ASSERT_TRUE(session.WaitForFrame(39));  // the File menu again
  EXPECT_EQ(session.EndWith(SIGKILL), 128 + SIGKILL);
  EXPECT_TRUE(PartOf(DefaultMachine()) == Sample());
  // The shipped switches clear CMOS after the flash; that is kept too.
  const std::string cmos = testing::ReadWholeFile(fs::path(DefaultMachine()) / "cmos.bin");
  ASSERT_GT(cmos.size(), 0x0Eu);
  EXPECT_EQ(static_cast<uint8_t>(cmos[0x0E]) & 0xC0, 0xC0) << "the CMOS clear was lost";
}

// A part with a stuck bit: the verify error box and no pass.
TEST_F(FileMenuRuns, UpdateThatFailsVerification) {
  const std::string machine = Machine("stuck", {.faults = {"stuck:0x10=0x02"}});
  const ScreenRun run = Run("Enter Enter Enter Enter Esc Alt-X", {"SAMPLE.ROM", "/-G"},
                            {{"VORTLINE_MACHINE", machine}});
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  ASSERT_EQ(run.frames.size(), 40u);
  EXPECT_TRUE(MatchesGolden(run.frames[37], "update_verify_error"));
  EXPECT_EQ(run.outcome.out, "Flash ROM verify error\n");
  const std::string part = PartOf(machine);
  const std::string sample = Sample();
  ASSERT_EQ(part.size(), sample.size());
  EXPECT_FALSE(part == sample) << "the stuck bit was programmed";
  EXPECT_EQ(static_cast<uint8_t>(part[0x10]) & 0x02, 0x02);  // 'Q' (0x51) with its bit 1 stuck
}

// A name preset from the command line: the keys that do not edit leave the frame as it was;
// Backspace and Left take the last character off, a typed one goes on, each frame equal to the
// File menu opened on the name it leaves.
TEST_F(FileMenuRuns, EditingAPresetName) {
  const ScreenRun run =
      Run("Enter Right Tab Home End Ins Del Backspace Left x Esc Alt-X", {"AB.ROM"});
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  ASSERT_EQ(run.frames.size(), 12u);
  for (size_t i = 2; i <= 7; ++i) EXPECT_TRUE(run.frames[i] == run.frames[1]) << "key " << i;
  const auto entryFrame = [&](const std::string& name) {
    ScreenRun opened = Run("Enter Esc Alt-X", {name});
    EXPECT_EQ(opened.frames.size(), 3u);
    return opened.frames.size() > 1 ? opened.frames[1] : Frame{};
  };
  EXPECT_TRUE(run.frames[8] == entryFrame("AB.RO")) << "Backspace";
  EXPECT_TRUE(run.frames[9] == entryFrame("AB.R")) << "Left";
  EXPECT_TRUE(run.frames[10] == entryFrame("AB.Rx")) << "a typed character";
}

// Errors in their boxes, the File menu open behind them: Enter on an empty Load name is a file
// not found; on a board without a chipset module the File menu does not open at all.
TEST_F(FileMenuRuns, ErrorsInTheirBoxes) {
  const ScreenRun empty = Run("Enter Enter Enter Esc Alt-X");
  EXPECT_EQ(empty.outcome.status, 0) << empty.outcome.err;
  ASSERT_EQ(empty.frames.size(), 5u);
  EXPECT_TRUE(MatchesGolden(empty.frames[2], "file_menu_file_not_found"));
  EXPECT_EQ(empty.outcome.out, "File not found\n");
  EXPECT_TRUE(empty.frames[3] == empty.frames[1]) << "the box did not put the screen back";

  const std::string machine = Machine("unknown", {.board = "unknown"});
  const ScreenRun unknown =
      Run("Enter Enter Enter Enter Enter Alt-X", {}, {{"VORTLINE_MACHINE", machine}});
  EXPECT_EQ(unknown.outcome.status, 0) << unknown.outcome.err;
  ASSERT_EQ(unknown.frames.size(), 6u);
  EXPECT_TRUE(MatchesGolden(unknown.frames[4], "file_menu_chipset_not_available"));
  EXPECT_EQ(unknown.outcome.out,
            "The Chipset is not supported\nThe Flash part is not supported\n"
            "Make sure the Flash is not protected\nChipset isn't available\n");
}

// The Save field writes exactly the part.
TEST_F(FileMenuRuns, RomSaveWritesThePart) {
  const ScreenRun run = Run("Enter Down o u t . r o m Enter Enter Esc Alt-X");
  EXPECT_EQ(run.outcome.status, 0) << run.outcome.err;
  EXPECT_TRUE(testing::ReadWholeFile(root_ / "work" / "out.rom") == PartOf(DefaultMachine()));
}

}  // namespace
}  // namespace vortline::ui::test

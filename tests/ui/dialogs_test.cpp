// Message box, input box and progress box over the opening screen: the frames at their key
// waits against reviewed golden frames, their results, and the screen put back afterwards.
#include "ui/dialogs.h"

#include <gtest/gtest.h>

#include <string>

#include "modules/services.h"
#include "platform/graphics/terminal_frame.h"
#include "run/messages.h"
#include "tests/graphics/vt_screen.h"
#include "tests/ui/screen_rig.h"
#include "ui/progress.h"

namespace vortline::ui {
namespace {

using platform::KeyCode;
using test::Frame;
using test::MatchesGolden;
using test::ScratchCurrentDirectory;
using test::ScreenRig;
namespace keys = platform::keys;

constexpr KeyCode kLetterA = 0x1E61;
constexpr KeyCode kCtrlA = 0x1E01;

TEST(DialogsTest, BoxGeometry) {
  EXPECT_EQ(DialogLeft(42), 152);
  EXPECT_EQ(DialogLeft(48), 128);
  EXPECT_EQ(DialogLeft(36), 176);
  EXPECT_EQ(DialogLeft(81), 0);  // truncated toward zero
}

// "Are you sure to EXIT ?": 42 columns at x = 152; only Enter or Esc ends it in mode 1.
TEST(DialogsTest, ExitQuestionWaitsForEnterOrEsc) {
  ScratchCurrentDirectory cwd;
  ScreenRig rig({kLetterA, keys::kSpace, keys::kF2, keys::kEsc});
  ASSERT_TRUE(rig.Open());
  const Frame before = rig.Pixels();
  EXPECT_EQ(MessageBox(rig.screen(), "Are you sure to EXIT ?", MessageBoxMode::EnterOrEsc),
            keys::kEsc);
  ASSERT_EQ(rig.WaitFrames().size(), 4u);
  EXPECT_TRUE(MatchesGolden(rig.WaitFrames()[0], "exit_question"));
  for (const Frame& frame : rig.WaitFrames()) EXPECT_TRUE(frame == rig.WaitFrames()[0]);
  EXPECT_TRUE(rig.Pixels() == before) << "the screen under the box is not put back";
}

TEST(DialogsTest, MessageBoxResults) {
  ScratchCurrentDirectory cwd;
  ScreenRig rig({keys::kEnter, keys::kEsc, kLetterA});
  ASSERT_TRUE(rig.Open());
  EXPECT_EQ(MessageBox(rig.screen(), "x", MessageBoxMode::EnterOrEsc), keys::kEnter);
  // Any key, Esc included, closes a mode-0 box and yields 0.
  EXPECT_EQ(MessageBox(rig.screen(), "x", MessageBoxMode::AnyKey), 0);
  EXPECT_EQ(MessageBox(rig.screen(), "x", MessageBoxMode::AnyKey), 0);
}

// A text longer than the prompt widens the box: 44 characters make 48 columns at x = 128, the
// prompt indented 3 columns.
TEST(DialogsTest, LongMessageWidensTheBox) {
  ScratchCurrentDirectory cwd;
  ScreenRig rig({keys::kEnter});
  ASSERT_TRUE(rig.Open());
  const std::string text = "The program file is not in current directory";
  ASSERT_EQ(text.size(), 44u);
  MessageBox(rig.screen(), text, MessageBoxMode::EnterOrEsc);
  EXPECT_TRUE(MatchesGolden(rig.WaitFrames()[0], "message_44"));
}

// The module-name box: 12 characters at most, Backspace and Left delete, function and cursor
// keys, control keys and characters above 0x7F are ignored.
TEST(DialogsTest, ModuleNameInputBox) {
  std::vector<KeyCode> typed;
  for (char c = 'a'; c <= 'n'; ++c) typed.push_back(*platform::KeyForCharacter(c));  // 14
  typed.insert(typed.end(),
               {keys::kBackspace, keys::kLeft, keys::kF2, keys::kUp, keys::kDel, keys::kIns,
                0x00E1 /* 0xE1 with no scan code */, kCtrlA, keys::kTab, keys::kEnter});
  ScratchCurrentDirectory cwd;
  ScreenRig rig(typed);
  ASSERT_TRUE(rig.Open());
  const Frame before = rig.Pixels();
  std::string name;
  EXPECT_EQ(InputBox(rig.screen(), "Please input module file name", name, 12), keys::kEnter);
  EXPECT_EQ(name, "abcdefghij");
  EXPECT_TRUE(rig.Pixels() == before);

  const std::vector<Frame>& f = rig.WaitFrames();
  ASSERT_EQ(f.size(), typed.size());
  EXPECT_TRUE(MatchesGolden(f[0], "input_box_empty"));
  EXPECT_TRUE(MatchesGolden(f[12], "input_box_full"));
  EXPECT_TRUE(f[13] == f[12] && f[14] == f[12]) << "a 13th character changed the field";
  EXPECT_TRUE(MatchesGolden(f[16], "input_box_after_left"));
  for (size_t i = 17; i <= 23; ++i) EXPECT_TRUE(f[i] == f[16]) << "ignored key " << i;
}

TEST(DialogsTest, InputBoxEscAndBackspaceOnEmpty) {
  ScratchCurrentDirectory cwd;
  ScreenRig rig({keys::kBackspace, keys::kLeft, keys::kEsc});
  ASSERT_TRUE(rig.Open());
  std::string name = "stale";
  EXPECT_EQ(InputBox(rig.screen(), "Please input module file name", name, 12), keys::kEsc);
  EXPECT_EQ(name, "");
  EXPECT_TRUE(rig.WaitFrames()[1] == rig.WaitFrames()[0]);
}

// Module code reports every byte of a 128 KB part through the progress service: one cell at
// each 4,096 bytes, a snapshot at each, the row filling from the left.
TEST(DialogsTest, ProgressBoxFillsCellByCellForA128KPart) {
  ScratchCurrentDirectory cwd;
  const std::filesystem::path shots = cwd.path() / "shots";
  std::filesystem::create_directories(shots);
  ScreenRig rig({}, shots);
  ASSERT_TRUE(rig.Open());
  ShowProgressTitle(rig.screen(), 2);

  constexpr uint32_t kTotal = 128 * 1024;
  std::vector<uint32_t> filledAt;
  for (uint32_t done = 1; done <= kTotal; ++done) {
    const int before = rig.display().SnapshotCount();
    ShowProgress(rig.screen(), done, kTotal);
    if (rig.display().SnapshotCount() != before) filledAt.push_back(done);
  }
  ASSERT_EQ(filledAt.size(), 32u);
  for (uint32_t k = 0; k < 32; ++k) EXPECT_EQ(filledAt[k], (k + 1) * 4096u);
  EXPECT_TRUE(MatchesGolden(test::ReadSnapshot(shots / "0001.png"), "progress_cell_1"));
  EXPECT_TRUE(MatchesGolden(test::ReadSnapshot(shots / "0016.png"), "progress_cell_16"));
  EXPECT_TRUE(MatchesGolden(test::ReadSnapshot(shots / "0032.png"), "progress_cell_32"));

  // done = 0, counts past the total and totals below 32 draw nothing.
  const Frame full = rig.Pixels();
  for (auto [done, total] : {std::pair{0u, kTotal}, {kTotal + 4096, kTotal}, {16u, 31u}}) {
    ShowProgress(rig.screen(), done, total);
  }
  EXPECT_TRUE(rig.Pixels() == full);
}

// On a terminal the progress box's cells read as empty and filled circles, so the part still to
// be written shows; the title and the box around them read as text and plain cells.
TEST(DialogsTest, ProgressCellsOnATerminalShowEmptyAndFilled) {
  ScratchCurrentDirectory cwd;
  ScreenRig rig;
  ASSERT_TRUE(rig.Open());
  ShowProgressTitle(rig.screen(), 2);
  for (unsigned cell = 0; cell < 10; ++cell) FillProgressCell(rig.screen(), cell);
  platform::TerminalFrameWriter writer(platform::TerminalColours::Truecolour);
  std::string bytes;
  writer.Write(rig.frame(), bytes);
  testing::VtScreen terminal;
  terminal.Feed(bytes);
  std::string cells;
  for (int column = 0; column < 80; ++column) {
    const char32_t glyph = terminal.At(column, 15).glyph;
    if (glyph == U'\u25CF') cells += '#';
    if (glyph == U'\u25CB') cells += '.';
  }
  EXPECT_EQ(cells, std::string(10, '#') + std::string(22, '.')) << terminal.RowText(15);
  EXPECT_NE(terminal.RowText(13).find(vortline::run::MessageText(88)), std::string::npos)
      << terminal.RowText(13);
}

// The services' ShowPhase and graphics-style ReportProgress draw the same box and cells.
TEST(DialogsTest, ServicesDrawIntoTheProgressBox) {
  ScratchCurrentDirectory cwd;
  ScreenRig direct;
  ASSERT_TRUE(direct.Open());
  ShowProgressTitle(direct.screen(), 2);
  ShowProgress(direct.screen(), 3 * 8192, 0x40000);

  ScreenRig rig;
  ASSERT_TRUE(rig.Open());
  modules::ServiceState services;
  modules::SelectProgressStyle(services, modules::ProgressStyle::GraphicsCells);
  AttachProgressDisplay(rig.screen(), services);
  services.showPhase(2);
  services.fillProgressCell(2);
  EXPECT_TRUE(rig.Pixels() == direct.Pixels());
  DetachProgressDisplay(services);
  EXPECT_FALSE(services.fillProgressCell);
}

// The titles of the three phases.
TEST(DialogsTest, ProgressTitles) {
  ScratchCurrentDirectory cwd;
  ScreenRig rig;
  ASSERT_TRUE(rig.Open());
  ShowProgressTitle(rig.screen(), 0);
  EXPECT_TRUE(MatchesGolden(rig.Pixels(), "progress_put_zero"));
  ShowProgressTitle(rig.screen(), 1);
  EXPECT_TRUE(MatchesGolden(rig.Pixels(), "progress_erasing"));
  ShowProgressTitle(rig.screen(), 7);
  const Frame programming = rig.Pixels();
  ShowProgressTitle(rig.screen(), 2);
  EXPECT_TRUE(rig.Pixels() == programming);
}

}  // namespace
}  // namespace vortline::ui

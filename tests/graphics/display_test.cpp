// The display around the frame: snapshots at key waits and progress cells, their file format,
// and the hooks it puts on the keyboard.
#include "platform/graphics/display.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/graphics/png_file.h"
#include "tests/support/golden_frame.h"
#include "tests/support/scratch_directory.h"

namespace vortline::platform {
namespace {

using testing::ScratchDirectory;

// A file that cannot be opened reads as an empty string, so callers check the size before indexing
// into the result.
std::string ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The payload of the first chunk of `type` in a PNG file.
std::string Chunk(const std::string& png, const std::string& type) {
  // Chunks start after the eight-byte PNG signature.
  size_t at = 8;
  // Eight bytes must be left for a chunk's length and type, which keeps the reads below inside the
  // string.
  while (at + 8 <= png.size()) {
    // PNG lengths are big-endian. The casts through uint8_t matter because a plain char may be
    // signed, and a byte such as 0x80 would then smear ones over the higher bits.
    const uint32_t length = (uint32_t{uint8_t(png[at])} << 24) |
                            (uint32_t{uint8_t(png[at + 1])} << 16) |
                            (uint32_t{uint8_t(png[at + 2])} << 8) | uint8_t(png[at + 3]);
    if (png.compare(at + 4, 4, type) == 0) return png.substr(at + 8, length);
    // Besides its payload a chunk has 12 bytes: length, type and checksum. The 13-byte IHDR at 8
    // therefore puts the next chunk at 8 + 12 + 13 = 33.
    at += 12 + length;
  }
  // A missing chunk looks the same as one with an empty payload; the tests tell by checking the
  // size they expect.
  return {};
}

std::unique_ptr<Keyboard> ScriptedKeyboard(std::vector<KeyCode> keys) {
  auto keyboard = std::make_unique<Keyboard>(MakeScriptKeySource(std::move(keys)));
  keyboard->SetScripted(true);
  return keyboard;
}

TEST(DisplayTest, SnapshotsAtKeyWaitsInGraphicsModeAndAtProgressCells) {
  ScratchDirectory dir;
  // One key for each of the four reads below. The first read is in text mode and the last comes
  // after the mode is restored, so only the middle two should leave a snapshot; the progress cell
  // adds the third.
  Keyboard keyboard(MakeScriptKeySource({keys::kEnter, keys::kEsc, keys::kEnter, keys::kUp}));
  Display display(MakeHeadlessPresenter(), &keyboard, dir.path() / "shots");
  std::filesystem::create_directories(dir.path() / "shots");
  keyboard.Read();  // text mode: no snapshot
  EXPECT_EQ(display.SnapshotCount(), 0);
  Graphics& screen = display.Screen();
  screen.SetDisplayMode(kMode640x480x16);
  screen.SetColour(4);
  screen.Rectangle(Shape::Filled, 10, 20, 30, 40);
  keyboard.Read();
  screen.SetColour(15);
  screen.Rectangle(Shape::Filled, 0, 0, 0, 0);
  display.ProgressCellFilled();
  keyboard.Read();
  screen.SetDisplayMode(kRestoreMode);
  keyboard.Read();
  EXPECT_EQ(display.SnapshotCount(), 3);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "shots/0001.png"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "shots/0003.png"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "shots/0004.png"));

  PngImage first;
  std::string error;
  ASSERT_TRUE(ReadPng(dir.path() / "shots/0001.png", first, error)) << error;
  EXPECT_EQ(first.pixels[0], 0x000000u);
  // Pixels are stored row by row, so this is x 10, y 20, the top left corner of the rectangle
  // drawn in colour 4.
  EXPECT_EQ(first.pixels[20 * 640 + 10], 0xAA0000u);
  PngImage second;
  ASSERT_TRUE(ReadPng(dir.path() / "shots/0002.png", second, error)) << error;
  // The white corner was drawn after the first snapshot, which still has black there, so each file
  // shows the frame as it was at its own moment.
  EXPECT_EQ(second.pixels[0], 0xFFFFFFu);
}

TEST(DisplayTest, SnapshotIsAnIndexedPngWithTheVgaPalette) {
  ScratchDirectory dir;
  Display display(MakeHeadlessPresenter(), nullptr, dir.path());
  Graphics& screen = display.Screen();
  screen.SetDisplayMode(kMode640x480x16);
  for (int colour = 0; colour < 16; ++colour) {
    // Rectangle corners are inclusive: sixteen bars of 40 pixels fill the width, the last from 600
    // to 639.
    screen.SetColour(colour);
    screen.Rectangle(Shape::Filled, colour * 40, 0, colour * 40 + 39, 479);
  }
  display.Snapshot();
  // Renamed into place whole: the directory holds the one file and nothing half-written.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()),
                          std::filesystem::directory_iterator()),
            1);
  const std::string png = ReadBytes(dir.path() / "0001.png");
  ASSERT_GT(png.size(), 33u);
  const std::string header = Chunk(png, "IHDR");
  ASSERT_EQ(header.size(), 13u);
  // The explicit length 8 is needed because the literal holds zero bytes, at the first of which
  // the string would otherwise end. 0x0280 is 640 and 0x01E0 is 480.
  EXPECT_EQ(header.substr(0, 8), std::string("\0\0\x02\x80\0\0\x01\xE0", 8));  // 640 x 480
  EXPECT_EQ(header[9], 3) << "colour type: palette";
  const std::string palette = Chunk(png, "PLTE");
  ASSERT_EQ(palette.size(), 48u);
  for (int i = 0; i < 16; ++i) {
    const uint32_t rgb = (uint32_t{uint8_t(palette[3 * i])} << 16) |
                         (uint32_t{uint8_t(palette[3 * i + 1])} << 8) | uint8_t(palette[3 * i + 2]);
    EXPECT_EQ(rgb, kVgaPalette[i]) << "palette entry " << i;
  }
  // Pixel values are colour indices: the golden comparison reads them back as such.
  EXPECT_TRUE(
      testing::PixelsMatchGolden(display.Frame().Pixels(), 640, 480, dir.path() / "0001.png"));
}

TEST(DisplayTest, GoldenMismatchWritesTheFrameGotBesideTheGoldenOne) {
  ScratchDirectory dir;
  FrameBuffer frame;
  frame.SetDisplayMode(kMode640x480x16);
  std::string error;
  ASSERT_TRUE(WriteIndexedPng(dir.path() / "golden.png", frame.Pixels(), 640, 480, error));
  frame.SetColour(2);
  // Two columns by four rows, both corners included, give the 8 differing pixels the message must
  // report.
  frame.Rectangle(Shape::Filled, 100, 200, 101, 203);
  const ::testing::AssertionResult result =
      testing::FrameMatchesGolden(frame, dir.path() / "golden.png");
  EXPECT_FALSE(result);
  EXPECT_NE(std::string(result.message()).find("8 pixels differ within (100, 200)-(101, 203)"),
            std::string::npos)
      << result.message();
  PngImage got;
  ASSERT_TRUE(ReadPng(dir.path() / "golden.got.png", got, error)) << error;
  EXPECT_EQ(got.pixels[200 * 640 + 100], 0x00AA00u);
  // Once it matches, the stale frame got goes away.
  frame.SetColour(0);
  // Painting the same area in colour 0 brings the frame back to what the golden file holds.
  frame.Rectangle(Shape::Filled, 100, 200, 101, 203);
  EXPECT_TRUE(testing::FrameMatchesGolden(frame, dir.path() / "golden.png"));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "golden.got.png"));
  // A golden file that does not exist counts as a mismatch, and the frame got is written all the
  // same.
  EXPECT_FALSE(testing::FrameMatchesGolden(frame, dir.path() / "missing.png"));
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "missing.got.png"));
}

TEST(DisplayTest, UnwritableSnapshotDirectoryIsReportedOnceAndTheRunGoesOn) {
  Display display(MakeHeadlessPresenter(), nullptr, "/nonexistent/vortline-snapshots");
  display.Screen().SetDisplayMode(kMode640x480x16);
  ::testing::internal::CaptureStderr();
  display.Snapshot();
  display.Snapshot();
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(display.SnapshotCount(), 0);
  EXPECT_NE(err.find("snapshot /nonexistent/vortline-snapshots/0001.png could not be written"),
            std::string::npos)
      << err;
  // The number 0002 here would mean that the second call had moved on to another file after the
  // first failure.
  EXPECT_EQ(err.find("0002"), std::string::npos);
}

TEST(DisplayTest, SettingsChooseThePresenter) {
  std::string error;
  std::unique_ptr<Display> display =
      OpenDisplay(RunSettings{.display = "headless"}, nullptr, error);
  ASSERT_NE(display, nullptr) << error;
  EXPECT_EQ(display->PresenterName(), "headless");
  EXPECT_EQ(OpenDisplay(RunSettings{.display = "vga"}, nullptr, error), nullptr);
  EXPECT_EQ(error, "VORTLINE_DISPLAY: \"vga\" is not window, terminal or headless");
  // Directories cannot be created under /proc, so this fails whatever rights the test runs with.
  EXPECT_EQ(
      OpenDisplay(RunSettings{.display = "headless", .snapshots = "/proc/vortline-cannot-be-here"},
                  nullptr, error),
      nullptr);
  EXPECT_NE(
      error.find("VORTLINE_SNAPSHOTS: the directory /proc/vortline-cannot-be-here cannot be made"),
      std::string::npos)
      << error;
}

TEST(DisplayTest, DisplayHooksLeaveTheKeyboardWithIt) {
  std::unique_ptr<Keyboard> scripted = ScriptedKeyboard({keys::kEnter, keys::kEsc});
  Keyboard& keyboard = *scripted;
  {
    // Declared before the display so that it is destroyed after it, and the directory outlasts its
    // user.
    ScratchDirectory dir;
    Display display(MakeHeadlessPresenter(), &keyboard, dir.path());
    display.Screen().SetDisplayMode(kMode640x480x16);
    EXPECT_EQ(keyboard.Read(), keys::kEnter);
    EXPECT_EQ(display.SnapshotCount(), 1);
  }
  // The display is destroyed by now while the keyboard lives on, so a hook left behind would be
  // called on a dead object. Getting the second scripted key also shows that the snapshot consumed
  // none.
  EXPECT_EQ(keyboard.Read(), keys::kEsc);  // no hook left pointing at the display
}

}  // namespace
}  // namespace vortline::platform

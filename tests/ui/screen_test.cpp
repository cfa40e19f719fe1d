// The screen set-up (the opening frame, the status-line text, the temporary font file and the
// default font when it cannot be written) and DrawText's markup, as whole frames.
#include "ui/screen.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <fstream>
#include <iterator>

#include "modules/builtin_store.h"
#include "modules/collection_layout.h"
#include "platform/graphics/graphics.h"
#include "tests/ui/screen_rig.h"
#include "ui/font_file.h"
#include "ui/text.h"

namespace vortline::ui {
namespace {

using test::MatchesGolden;
using test::ScratchCurrentDirectory;
using test::ScreenRig;

std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(ScreenTest, OpeningFrameOfTheBuiltInCollection) {
  // The built-in header's status text is two 0xFF bytes, which the font has no glyph for: the
  // status bar stays empty.
  const uint8_t* status =
      modules::ModuleCollection().data() + modules::collection_offsets::kStatusText;
  ASSERT_EQ(std::vector<uint8_t>(status, status + 3), (std::vector<uint8_t>{0xFF, 0xFF, 0x00}));
  ScratchCurrentDirectory cwd;
  ScreenRig rig;
  ASSERT_TRUE(rig.Open());
  EXPECT_EQ(rig.screen().textYOffset, 0);
  EXPECT_TRUE(cwd.Names().empty()) << "the font file is left behind";
  EXPECT_TRUE(MatchesGolden(rig.Pixels(), "opening_screen"));
}

TEST(ScreenTest, StatusTextOfTheHeaderReplacesTheProgramName) {
  ScratchCurrentDirectory cwd;
  std::array<uint8_t, modules::kCollectionSizeBytes> collection;
  std::memcpy(collection.data(), modules::ModuleCollection().data(), collection.size());
  std::memcpy(collection.data() + modules::collection_offsets::kStatusText, "Board \\Eone\\O", 14);
  ScreenRig rig;
  ASSERT_TRUE(InitScreen(rig.screen(), collection, modules::FontBlock()));
  // Centred by its length in bytes, markup included; drawn with full markup.
  EXPECT_TRUE(MatchesGolden(rig.Pixels(), "status_text"));

  // A zero first byte keeps "Vortline".
  collection[modules::collection_offsets::kStatusText] = 0;
  ScreenRig plain;
  ASSERT_TRUE(InitScreen(plain.screen(), collection, modules::FontBlock()));
  EXPECT_TRUE(MatchesGolden(plain.Pixels(), "status_program_name"));
}

TEST(ScreenTest, AFontFileOfThatNameIsNeverTouched) {
  ScratchCurrentDirectory cwd;
  { std::ofstream(cwd.path() / kFontFileName) << "not ours"; }
  ScreenRig rig;
  ASSERT_TRUE(rig.Open());
  EXPECT_EQ(rig.screen().textYOffset, kDefaultFontTextYOffset);
  EXPECT_EQ(ReadAll(cwd.path() / kFontFileName), "not ours");
  EXPECT_EQ(cwd.Names(), std::vector<std::string>{kFontFileName});
}

// The font file cannot be created: the library's default font, every text 4 pixels lower,
// nothing left behind.
TEST(ScreenTest, ReadOnlyDirectoryDrawsWithTheDefaultFont) {
  ScratchCurrentDirectory cwd;
  if (!test::MountReadOnlyScratch(cwd.path() / "ro")) {
    GTEST_SKIP() << "this run may not mount a file system of its own";
  }
  std::filesystem::current_path(cwd.path() / "ro");
  ScreenRig rig;
  ASSERT_TRUE(rig.Open());
  std::filesystem::current_path(cwd.path());
  EXPECT_EQ(rig.screen().textYOffset, kDefaultFontTextYOffset);
  // The last text of the frame, the label "File  Size:" at y = 408, went out 4 pixels lower.
  EXPECT_EQ(rig.frame().TextY(), 408 + 4);
  EXPECT_TRUE(std::filesystem::is_empty(cwd.path() / "ro"));
  EXPECT_TRUE(MatchesGolden(rig.Pixels(), "read_only_directory"));
  umount((cwd.path() / "ro").c_str());
}

// The name is gone from the directory as soon as the bytes are written; the file stays readable
// through the path handed to the graphics library until it is closed.
TEST(ScreenTest, TemporaryFontFileLeavesTheDirectoryAtOnce) {
  ScratchCurrentDirectory cwd;
  const std::array<uint8_t, 5> bytes = {'M', 'Z', 1, 2, 3};
  TemporaryFontFile file;
  ASSERT_TRUE(file.Create(bytes));
  EXPECT_TRUE(cwd.Names().empty());
  EXPECT_EQ(ReadAll(file.Path()), std::string("MZ\1\2\3", 5));
  file.Close();
  EXPECT_TRUE(file.Path().empty());
}

// DrawText over a black screen with the program's font: each markup case on its own line.
TEST(ScreenTest, DrawTextMarkup) {
  ScratchCurrentDirectory cwd;
  ScreenRig rig;
  ASSERT_TRUE(rig.Open());
  platform::Graphics& g = rig.screen().graphics;
  g.SetColour(0);
  g.Rectangle(platform::Shape::Filled, 0, 0, 639, 479);
  struct Line {
    const char* text;
    uint8_t flags;
  };
  const Line lines[] = {
      // Every colour digit, upper case; \O back to the base colour.
      {R"([\EEnter\O] \1one\2two\3three\4four\5five\6six\7seven\8eight\9nine\Aa\Bb\Cc\Dd\Ee\Ff\O.)",
       kFullMarkup},
      // Lower-case digits select the same colours.
      {R"(\aa\bb\cc\dd\ee\ff \Eafter\x base)", kFullMarkup},
      // A line break goes back to the starting x, 16 pixels down.
      {R"(first line\nsecond line)", kFullMarkup},
      // A doubled backslash draws one; a trailing one is drawn.
      {R"(C:\\DIR\\FILE ends in \)", kFullMarkup},
      // Escapes without colours: everything in the base colour, line breaks kept.
      {R"(\ELoad\n\1[Drive:\\Path\\Filename])", kEscapesOnly},
      // Plain text: every backslash drawn.
      {R"(\ELoad\n\1[Drive:\\Path\\Filename])", kPlainText},
      // A text ending right after an escape pair.
      {R"(ends after an escape\E)", kFullMarkup},
  };
  int y = 16;
  for (const Line& line : lines) {
    DrawText(rig.screen(), 7, 16, y, line.text, line.flags);
    y += 48;
  }
  EXPECT_TRUE(MatchesGolden(rig.Pixels(), "draw_text_markup"));
}

// WrapText's output as DrawText shows it: a null text, a fitting one, an over-long word.
TEST(ScreenTest, WrappedTextFrames) {
  ScratchCurrentDirectory cwd;
  ScreenRig rig;
  ASSERT_TRUE(rig.Open());
  platform::Graphics& g = rig.screen().graphics;
  g.SetColour(9);
  g.Rectangle(platform::Shape::Filled, 0, 0, 639, 479);
  const char* texts[] = {nullptr, R"([\EEnter\O]\nQuit flash utility)",
                         R"(C:\\FLASH\\BOARDS\\P2B-F\\BIOS1010.ROM is cut at the edge)"};
  int y = 16;
  for (const char* text : texts) {
    std::string wrapped;
    WrapText(wrapped, text, 20, 5);
    // The line's full width shows as a light bar under the text.
    g.SetColour(8);
    g.Rectangle(platform::Shape::Filled, 16, y, 16 + 20 * 8 - 1, y + 15);
    DrawText(rig.screen(), 15, 16, y, wrapped, kFullMarkup);
    y += 112;
  }
  EXPECT_TRUE(MatchesGolden(rig.Pixels(), "wrap_text"));
}

}  // namespace
}  // namespace vortline::ui

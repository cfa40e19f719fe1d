// The frame on a terminal's character grid: what each cell shows, the colour escapes, and that
// after the first frame only changed cells are sent.
#include "platform/graphics/terminal_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>

#include "tests/graphics/vt_screen.h"

namespace vortline::platform {
namespace {

// A font whose glyph for every character is a single pixel at the top left, 8x16.
RasterFont DotFont() {
  RasterFont font;
  font.pixelHeight = 16;
  font.firstChar = 1;
  font.lastChar = 254;
  font.defaultChar = 1;
  RasterGlyph glyph{8, std::vector<uint8_t>(16, 0)};
  glyph.bits[0] = 0x80;
  font.glyphs.assign(254, glyph);
  return font;
}

class TerminalFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame.SetDisplayMode(kMode640x480x16);
    frame.AddFonts({DotFont()});
    frame.SelectFont("n0");
    frame.SetColour(9);  // light blue everywhere
    frame.Rectangle(Shape::Filled, 0, 0, 639, 479);
  }
  void Text(int column, int row, int colour, std::string_view text) {
    frame.SetColour(colour);
    for (size_t i = 0; i < text.size(); ++i) {
      frame.MoveTo((column + static_cast<int>(i)) * 8, row * 16);
      frame.OutText(text.substr(i, 1));
    }
  }
  std::string Send(TerminalFrameWriter& writer) {
    std::string bytes;
    writer.Write(frame, bytes);
    screen.Feed(bytes);
    return bytes;
  }

  FrameBuffer frame;
  testing::VtScreen screen;
};

TEST_F(TerminalFrameTest, GlyphCellsShowTheirCharacterInItsColourOnTheBackground) {
  Text(2, 1, 15, "Hi\x10\xDB");
  TerminalFrameWriter writer(TerminalColours::Truecolour);
  Send(writer);
  EXPECT_EQ(screen.RowText(1).substr(0, 10), "  Hi\u25BA\u2588");
  EXPECT_EQ(screen.At(2, 1).foreground, 0xFFFFFFu);
  EXPECT_EQ(screen.At(2, 1).background, 0x5555FFu);
  EXPECT_EQ(screen.At(0, 0).background, 0x5555FFu);
  EXPECT_EQ(screen.unknownSequences(), 0);
}

// The colour a terminal cell shows in each quadrant (top left, top right, bottom left, bottom
// right), from its block character and colours.
std::array<uint32_t, 4> QuadrantColours(const testing::VtCell& cell) {
  static const std::pair<char32_t, int> kMasks[] = {
      {U' ', 0},       {U'\u2598', 1},  {U'\u259D', 2},  {U'\u2580', 3}, {U'\u2596', 4},
      {U'\u258C', 5},  {U'\u259E', 6},  {U'\u259B', 7},  {U'\u2597', 8}, {U'\u259A', 9},
      {U'\u2590', 10}, {U'\u259C', 11}, {U'\u2584', 12}, {U'\u2599', 13}, {U'\u259F', 14},
      {U'\u2588', 15}};
  int mask = -1;
  for (const auto& [glyph, bits] : kMasks) {
    if (glyph == cell.glyph) mask = bits;
  }
  std::array<uint32_t, 4> colours{};
  for (int q = 0; q < 4; ++q) colours[q] = mask >= 0 && (mask >> q & 1) ? cell.foreground : cell.background;
  if (mask < 0) colours.fill(0xFFFFFFFF);  // not a block character
  return colours;
}

TEST_F(TerminalFrameTest, OtherCellsShowTheirPixelsAsQuadrants) {
  constexpr uint32_t kRed = 0xAA0000, kBlue = 0x5555FF;
  const struct {
    int x1, y1, x2, y2;
    std::array<uint32_t, 4> shown;
  } cases[] = {
      {0, 0, 3, 15, {kRed, kBlue, kRed, kBlue}},   // left half
      {4, 0, 7, 7, {kBlue, kRed, kBlue, kBlue}},   // top right quadrant
      {0, 8, 7, 15, {kBlue, kBlue, kRed, kRed}},   // lower half
      {0, 0, 7, 15, {kRed, kRed, kRed, kRed}},     // the whole cell
      {0, 0, 7, 2, {kBlue, kBlue, kBlue, kBlue}},  // less than half of each quadrant: not shown
      {4, 0, 7, 7, {kBlue, kRed, kBlue, kBlue}},
  };
  for (const auto& c : cases) {
    frame.SetColour(9);
    frame.Rectangle(Shape::Filled, 0, 0, 7, 15);
    frame.SetColour(4);
    frame.Rectangle(Shape::Filled, c.x1, c.y1, c.x2, c.y2);
    TerminalFrameWriter writer(TerminalColours::Truecolour);
    Send(writer);
    EXPECT_EQ(QuadrantColours(screen.At(0, 0)), c.shown) << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
  }
  // Three colours in one cell: the two covering most quadrants are shown.
  frame.SetColour(14);
  frame.Rectangle(Shape::Filled, 0, 8, 3, 15);
  TerminalFrameWriter writer(TerminalColours::Truecolour);
  Send(writer);
  const std::array<uint32_t, 4> shown = QuadrantColours(screen.At(0, 0));
  EXPECT_EQ(shown[0], kBlue);
  EXPECT_EQ(shown[1], kRed);
}

TEST_F(TerminalFrameTest, SixteenColourEscapesMapVgaToAnsiOrder) {
  Text(0, 0, 12, "R");  // light red on light blue
  Text(1, 0, 1, "B");   // blue
  Text(2, 0, 6, "Y");   // brown: ANSI yellow
  TerminalFrameWriter writer(TerminalColours::Sixteen);
  const std::string bytes = Send(writer);
  EXPECT_NE(bytes.find("\x1B[91;104mR"), std::string::npos);
  EXPECT_NE(bytes.find("\x1B[34mB"), std::string::npos);
  EXPECT_NE(bytes.find("\x1B[33mY"), std::string::npos);
  EXPECT_EQ(screen.At(0, 0).foreground, kVgaPalette[12]);
  EXPECT_EQ(screen.At(1, 0).foreground, kVgaPalette[1]);
  EXPECT_EQ(screen.At(2, 0).foreground, kVgaPalette[6]);
  EXPECT_EQ(screen.At(2, 0).background, kVgaPalette[9]);
}

TEST_F(TerminalFrameTest, AfterTheFirstFrameOnlyChangedCellsAreSent) {
  Text(10, 5, 15, "Part List");
  TerminalFrameWriter writer(TerminalColours::Truecolour);
  const std::string first = Send(writer);
  EXPECT_GE(first.size(), 80u * 30u);
  EXPECT_EQ(Send(writer), "");  // nothing changed

  // A highlight bar moves down one row: two rows of 22 cells change.
  frame.SetColour(8);
  frame.Rectangle(Shape::Filled, 8, 96, 183, 111);
  Text(2, 6, 15, "Flag");
  const std::string change = Send(writer);
  EXPECT_LT(change.size(), 2048u);
  EXPECT_EQ(screen.RowText(6).substr(0, 6), "  Flag");
  EXPECT_EQ(screen.At(2, 6).background, kVgaPalette[8]);
  EXPECT_EQ(screen.RowText(5).substr(10, 9), "Part List");

  frame.SetColour(9);
  frame.Rectangle(Shape::Filled, 8, 96, 183, 111);
  Send(writer);
  EXPECT_EQ(screen.RowText(6).substr(0, 6), "      ");
  EXPECT_EQ(screen.At(2, 6).background, kVgaPalette[9]);

  writer.Forget();  // the terminal was cleared: everything again
  EXPECT_GE(Send(writer).size(), 80u * 30u);
}

}  // namespace
}  // namespace vortline::platform

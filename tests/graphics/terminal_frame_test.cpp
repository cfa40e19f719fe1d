// The frame on a terminal's character grid: what each cell shows, the colour escapes, and that
// after the first frame only changed cells are sent.
#include "platform/graphics/terminal_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <utility>

#include "tests/graphics/vt_screen.h"

namespace vortline::platform {
namespace {

// An 8x16 font with the same glyph for every character, given by its 16 rows of bits.
RasterFont OneGlyphFont(const std::vector<uint8_t>& rows) {
  RasterFont font;
  font.pixelHeight = 16;
  font.firstChar = 1;
  font.lastChar = 254;
  font.defaultChar = 1;
  font.glyphs.assign(254, RasterGlyph{8, rows});
  return font;
}

// Every glyph a single pixel at the top left.
RasterFont DotFont() {
  std::vector<uint8_t> rows(16, 0);
  rows[0] = 0x80;
  return OneGlyphFont(rows);
}

// Every glyph a block in rows 2 to 13 and columns 1 to 6, so its first and last rows are blank
// as in most 8x16 faces.
RasterFont BlockFont() {
  std::vector<uint8_t> rows(16, 0);
  for (size_t row = 2; row <= 13; ++row) rows[row] = 0x7E;
  return OneGlyphFont(rows);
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
    TextAtPixel(column * 8, row * 16, colour, text);
  }
  void TextAtPixel(int x, int y, int colour, std::string_view text) {
    frame.SetColour(colour);
    for (size_t i = 0; i < text.size(); ++i) {
      frame.MoveTo(x + static_cast<int>(i) * 8, y);
      frame.OutText(text.substr(i, 1));
    }
  }
  void UseBlockFont() {
    frame.AddFonts({BlockFont()});
    frame.SelectFont("n1");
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
      {U' ', 0},       {U'\u2598', 1},  {U'\u259D', 2},  {U'\u2580', 3},
      {U'\u2596', 4},  {U'\u258C', 5},  {U'\u259E', 6},  {U'\u259B', 7},
      {U'\u2597', 8},  {U'\u259A', 9},  {U'\u2590', 10}, {U'\u259C', 11},
      {U'\u2584', 12}, {U'\u2599', 13}, {U'\u259F', 14}, {U'\u2588', 15}};
  int mask = -1;
  for (const auto& [glyph, bits] : kMasks) {
    if (glyph == cell.glyph) mask = bits;
  }
  std::array<uint32_t, 4> colours{};
  for (int q = 0; q < 4; ++q)
    colours[q] = mask >= 0 && (mask >> q & 1) ? cell.foreground : cell.background;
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
    EXPECT_EQ(QuadrantColours(screen.At(0, 0)), c.shown)
        << c.x1 << "," << c.y1 << "-" << c.x2 << "," << c.y2;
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

// Menu rows half a cell off the grid (y = 16k + 8) under a bar one line taller than a row, moved
// as the menus move it: the old band repainted, its row's text drawn again, the new band and text
// drawn. The bar lies on its text's row only, and the row below keeps its text.
TEST_F(TerminalFrameTest, BarsOfRowsOffTheGridSnapToTheirTextsRow) {
  UseBlockFont();
  const char* const names[] = {"File", "Flag", "Part", "Chip", "Modu", "Exit"};
  const auto band = [&](int entry, int colour) {
    frame.SetColour(colour);
    frame.Rectangle(Shape::Filled, 8, 104 + 16 * entry, 183, 120 + 16 * entry);
    TextAtPixel(16, 104 + 16 * entry, 15, names[entry]);
  };
  for (int entry = 0; entry < 6; ++entry) TextAtPixel(16, 104 + 16 * entry, 15, names[entry]);
  TerminalFrameWriter writer(TerminalColours::Truecolour);
  for (const int selected : {0, 1, 2, 5, 4}) {
    for (int entry = 0; entry < 6; ++entry) band(entry, 9);
    band(selected, 8);
    Send(writer);
    for (int entry = 0; entry < 6; ++entry) {
      const int row = 7 + entry;
      EXPECT_EQ(screen.RowText(row).substr(2, 4), names[entry]) << "bar on " << selected;
      // Every cell of the row, text or not, shows the bar's colour or the panel's, whole.
      const uint32_t expected = kVgaPalette[entry == selected ? 8 : 9];
      for (int column = 1; column < 23; ++column) {
        EXPECT_EQ(screen.At(column, row).background, expected)
            << "row " << row << " column " << column << " bar on " << selected;
        if (column >= 6) {
          EXPECT_EQ(screen.At(column, row).glyph, U' ') << row << "," << column;
        }
      }
    }
    EXPECT_EQ(screen.At(10, 6).background, kVgaPalette[9]);
    EXPECT_EQ(screen.At(10, 13).background, kVgaPalette[9]);
  }
}

// Text off the grid across (the info panel's values at x = 90) leaves no block fragments in the
// cells beside it, and the cell after it shows the panel.
TEST_F(TerminalFrameTest, TextOffTheGridLeavesNoFragmentsBeside) {
  UseBlockFont();
  for (const int x : {90, 93, 86}) {
    frame.SetColour(9);
    frame.Rectangle(Shape::Filled, 0, 0, 639, 479);
    TextAtPixel(x, 360, 15, "Intel");
    TerminalFrameWriter writer(TerminalColours::Truecolour);
    Send(writer);
    const std::string row = screen.RowText(23);
    EXPECT_NE(row.find("Intel"), std::string::npos) << x << ": " << row;
    for (char32_t glyph : {U'\u2596', U'\u2597', U'\u2598', U'\u259D', U'\u258C', U'\u2590'}) {
      std::string block;
      AppendUtf8(glyph, block);
      EXPECT_EQ(row.find(block), std::string::npos) << x << ": " << row;
      EXPECT_EQ(screen.RowText(22).find(block), std::string::npos) << x;
      EXPECT_EQ(screen.RowText(24).find(block), std::string::npos) << x;
    }
  }
}

// Small closed marks show as one character: the progress box's cells (7x9 ellipses) as empty or
// filled circles, a check box across two cells as a square in the cell of its middle.
TEST_F(TerminalFrameTest, SmallMarksShowAsCirclesAndSquares) {
  const struct {
    bool ellipse;
    Shape shape;
    int x1, y1, x2, y2;
    int column, row;
    char32_t shown;
  } cases[] = {
      {true, Shape::Outline, 193, 244, 199, 252, 24, 15, U'\u25CB'},
      {true, Shape::Filled, 193, 244, 199, 252, 24, 15, U'\u25CF'},
      {true, Shape::Filled, 201, 236, 207, 244, 25, 15, U'\u25CF'},  // half a cell up
      {false, Shape::Outline, 226, 106, 238, 118, 29, 7, U'\u25A1'},
      {false, Shape::Filled, 226, 106, 238, 118, 29, 7, U'\u25A0'},
  };
  for (const auto& c : cases) {
    frame.SetColour(9);
    frame.Rectangle(Shape::Filled, 0, 0, 639, 479);
    frame.SetColour(15);
    if (c.ellipse) {
      frame.Ellipse(c.shape, c.x1, c.y1, c.x2, c.y2);
    } else {
      frame.Rectangle(c.shape, c.x1, c.y1, c.x2, c.y2);
    }
    TerminalFrameWriter writer(TerminalColours::Truecolour);
    Send(writer);
    EXPECT_EQ(screen.At(c.column, c.row).glyph, c.shown) << c.x1 << "," << c.y1;
    EXPECT_EQ(screen.At(c.column, c.row).foreground, kVgaPalette[15]);
    EXPECT_EQ(screen.At(c.column, c.row).background, kVgaPalette[9]);
    for (int column = c.column - 1; column <= c.column + 1; ++column) {
      for (int row = c.row - 1; row <= c.row + 1; ++row) {
        if (column == c.column && row == c.row) continue;
        EXPECT_EQ(screen.At(column, row).glyph, U' ') << c.x1 << ": " << column << "," << row;
      }
    }
  }
}

// A terminal with fewer rows than the grid: rows without text are left out first, so at 24 rows
// every text of a screen with 16 rows of text shows, in order and without a marker; at 10 rows a
// marker stands where rows are left out and the rows shown follow the latest change.
TEST_F(TerminalFrameTest, ASmallTerminalLeavesOutRowsWithoutTextFirst) {
  const int textRows[] = {1, 2, 5, 7, 8, 9, 10, 11, 12, 14, 15, 21, 23, 24, 25, 26};
  for (const int row : textRows) Text(2, row, 15, "row" + std::to_string(row));
  TerminalFrameWriter writer(TerminalColours::Truecolour);
  writer.SetVisibleArea(80, 24);
  Send(writer);
  int next = 0;
  for (int terminalRow = 0; terminalRow < 24; ++terminalRow) {
    const std::string text = screen.RowText(terminalRow);
    EXPECT_EQ(text.find("\u25B2"), std::string::npos);
    EXPECT_EQ(text.find("\u25BC"), std::string::npos);
    if (next < 16 && text.find("row" + std::to_string(textRows[next]) + " ") != std::string::npos) {
      EXPECT_EQ(writer.GridRowShownAt(terminalRow), textRows[next]);
      ++next;
    }
  }
  EXPECT_EQ(next, 16);
  for (int terminalRow = 24; terminalRow < 30; ++terminalRow) {
    EXPECT_EQ(screen.RowText(terminalRow), std::string(80, ' ')) << terminalRow;
  }

  screen = testing::VtScreen();
  writer.SetVisibleArea(80, 10);
  writer.Forget();
  Send(writer);
  EXPECT_NE(screen.RowText(9).find("\u25BC"), std::string::npos) << screen.RowText(9);
  EXPECT_NE(screen.RowText(9).find("rows below"), std::string::npos);
  EXPECT_NE(screen.RowText(0).find("row1 "), std::string::npos);
  Text(2, 25, 14, "ROW25");  // the cursor moved down there
  Send(writer);
  bool shown = false;
  for (int terminalRow = 1; terminalRow < 9; ++terminalRow) {
    shown |= screen.RowText(terminalRow).find("ROW25") != std::string::npos;
  }
  EXPECT_TRUE(shown);
  EXPECT_NE(screen.RowText(0).find("rows above"), std::string::npos) << screen.RowText(0);
  for (int terminalRow = 10; terminalRow < 30; ++terminalRow) {
    EXPECT_EQ(screen.RowText(terminalRow), std::string(80, ' ')) << terminalRow;
  }
}

}  // namespace
}  // namespace vortline::platform

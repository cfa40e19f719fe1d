// The drawing operations of the frame buffer, pixel for pixel: rectangles and ellipses with
// inclusive corners, clipping, flood fill, raster text, the text records of the grid cells, and
// the get/put image round trip.
#include "platform/graphics/frame_buffer.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/scratch_directory.h"
#include "tools/font/fon_writer.h"

namespace vortline::platform {
namespace {

// The pixels of a rectangle as text, one line per row: '.' for colour 0, else the colour's hex
// digit.
std::string Picture(const FrameBuffer& frame, int x1, int y1, int x2, int y2) {
  std::string out;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) {
      const uint8_t c = frame.Pixel(x, y);
      out += c == 0 ? '.' : "0123456789ABCDEF"[c];
    }
    out += '\n';
  }
  return out;
}

int CountColour(const FrameBuffer& frame, uint8_t colour) {
  int n = 0;
  for (uint8_t p : frame.Pixels()) n += p == colour;
  return n;
}

class FrameBufferTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(frame.SetDisplayMode(kMode640x480x16)); }
  FrameBuffer frame;
};

TEST_F(FrameBufferTest, ModeSwitchClearsToBlackWithColourFifteen) {
  frame.SetColour(4);
  frame.Rectangle(Shape::Filled, 0, 0, 639, 479);
  frame.MoveTo(10, 10);
  ASSERT_TRUE(frame.SetDisplayMode(kMode640x480x16));
  EXPECT_EQ(CountColour(frame, 0), kScreenWidth * kScreenHeight);
  EXPECT_EQ(frame.Colour(), 15);
  EXPECT_EQ(frame.TextX(), 0);
  EXPECT_FALSE(frame.SetDisplayMode(12));
  EXPECT_TRUE(frame.InGraphicsMode());
  EXPECT_TRUE(frame.SetDisplayMode(kRestoreMode));
  EXPECT_FALSE(frame.InGraphicsMode());
}

TEST_F(FrameBufferTest, ModeListenerHearsEachSwitchOnce) {
  FrameBuffer other;
  std::vector<bool> heard;
  other.SetModeListener([&](bool on) { heard.push_back(on); });
  other.SetDisplayMode(kRestoreMode);  // nothing to restore yet
  other.SetDisplayMode(kMode640x480x16);
  other.SetDisplayMode(kMode640x480x16);  // already there: the screen clears, no new switch
  other.SetDisplayMode(kRestoreMode);
  EXPECT_EQ(heard, (std::vector<bool>{true, false}));
}

TEST_F(FrameBufferTest, ColourCountsModuloSixteen) {
  const struct {
    int given;
    int taken;
  } cases[] = {{0, 0}, {15, 15}, {16, 0}, {17, 1}, {0x1F, 15}, {255, 15}, {0x103, 3}};
  for (const auto& c : cases) {
    frame.SetColour(c.given);
    EXPECT_EQ(frame.Colour(), c.taken) << c.given;
  }
}

TEST_F(FrameBufferTest, RectanglesIncludeBothCornersInEitherOrder) {
  frame.SetColour(3);
  frame.Rectangle(Shape::Filled, 5, 2, 1, 0);  // corners swapped
  frame.SetColour(0x1C);                       // 12
  frame.Rectangle(Shape::Outline, 8, 0, 12, 3);
  EXPECT_EQ(Picture(frame, 0, 0, 13, 4),
            ".33333..CCCCC.\n"
            ".33333..C...C.\n"
            ".33333..C...C.\n"
            "........CCCCC.\n"
            "..............\n");
}

TEST_F(FrameBufferTest, DegenerateRectanglesAreLinesAndPoints) {
  frame.SetColour(7);
  frame.Rectangle(Shape::Outline, 1, 1, 1, 1);
  frame.Rectangle(Shape::Outline, 3, 0, 3, 2);
  frame.Rectangle(Shape::Filled, 5, 1, 7, 1);
  EXPECT_EQ(Picture(frame, 0, 0, 8, 2),
            "...7.....\n"
            ".7.7.777.\n"
            "...7.....\n");
}

TEST_F(FrameBufferTest, DrawingIsClippedToTheScreen) {
  frame.SetColour(9);
  frame.Rectangle(Shape::Filled, -50, -50, 2, 1);
  frame.Rectangle(Shape::Outline, 637, 477, 700, 600);
  frame.Ellipse(Shape::Filled, -1000, 470, 1000, 2000);
  frame.Rectangle(Shape::Filled, 700, 0, 800, 10);  // wholly off the screen
  frame.Ellipse(Shape::Outline, -20, -20, -5, -5);
  EXPECT_EQ(Picture(frame, 0, 0, 3, 2), "999.\n999.\n....\n");
  EXPECT_EQ(Picture(frame, 636, 476, 639, 479), "....\n.999\n.9..\n.9..\n");
  // The top of the huge ellipse: its box starts at y = 470, its centre is at x = 0.
  EXPECT_EQ(frame.Pixel(0, 470), 9);
  EXPECT_EQ(frame.Pixel(0, 469), 0);
  EXPECT_EQ(frame.Pixel(320, 479), 0);
}

TEST_F(FrameBufferTest, ProgressCellEllipseSevenByNine) {
  // The cell of the progress box: 7 pixels wide, 9 high.
  frame.SetColour(15);
  frame.Ellipse(Shape::Outline, 1, 1, 7, 9);
  frame.Ellipse(Shape::Filled, 10, 1, 16, 9);
  EXPECT_EQ(Picture(frame, 0, 0, 17, 10),
            "..................\n"
            "...FFF......FFF...\n"
            "..F...F....FFFFF..\n"
            ".F.....F..FFFFFFF.\n"
            ".F.....F..FFFFFFF.\n"
            ".F.....F..FFFFFFF.\n"
            ".F.....F..FFFFFFF.\n"
            ".F.....F..FFFFFFF.\n"
            "..F...F....FFFFF..\n"
            "...FFF......FFF...\n"
            "..................\n");
}

TEST_F(FrameBufferTest, EllipsesAreSymmetricAndTouchTheirBox) {
  const struct {
    int width;
    int height;
  } boxes[] = {{1, 1}, {1, 6}, {2, 2}, {5, 3}, {8, 8}, {31, 17}, {100, 40}};
  for (const auto& box : boxes) {
    for (Shape shape : {Shape::Outline, Shape::Filled}) {
      frame.SetDisplayMode(kMode640x480x16);
      frame.Ellipse(shape, 10, 10, 10 + box.width - 1, 10 + box.height - 1);
      bool top = false, bottom = false, left = false, right = false;
      for (int y = 0; y < box.height; ++y) {
        for (int x = 0; x < box.width; ++x) {
          const uint8_t p = frame.Pixel(10 + x, 10 + y);
          ASSERT_EQ(p, frame.Pixel(10 + box.width - 1 - x, 10 + y))
              << box.width << "x" << box.height;
          ASSERT_EQ(p, frame.Pixel(10 + x, 10 + box.height - 1 - y))
              << box.width << "x" << box.height;
          if (p == 0) continue;
          top |= y == 0;
          bottom |= y == box.height - 1;
          left |= x == 0;
          right |= x == box.width - 1;
        }
      }
      EXPECT_TRUE(top && bottom && left && right) << box.width << "x" << box.height;
      EXPECT_EQ(CountColour(frame, 15) > 0, true);
      // Nothing outside the box.
      EXPECT_EQ(Picture(frame, 9, 9, 9, 9 + box.height + 1).find('F'), std::string::npos);
    }
  }
}

TEST_F(FrameBufferTest, EllipseOutlineIsTheBorderOfTheFilledOne) {
  frame.Ellipse(Shape::Filled, 20, 20, 60, 44);
  FrameBuffer outline;
  outline.SetDisplayMode(kMode640x480x16);
  outline.Ellipse(Shape::Outline, 20, 20, 60, 44);
  for (int y = 19; y <= 45; ++y) {
    for (int x = 19; x <= 61; ++x) {
      const bool inside = frame.Pixel(x, y) != 0;
      const bool border = inside && (frame.Pixel(x - 1, y) == 0 || frame.Pixel(x + 1, y) == 0 ||
                                     frame.Pixel(x, y - 1) == 0 || frame.Pixel(x, y + 1) == 0);
      ASSERT_EQ(outline.Pixel(x, y) != 0, border) << x << "," << y;
    }
  }
}

TEST_F(FrameBufferTest, FloodFillFromOriginPaintsTheWholeScreen) {
  // With colour 15 and boundary 15, as the opening screen does it.
  frame.FloodFill(0, 0, 15);
  EXPECT_EQ(CountColour(frame, 15), kScreenWidth * kScreenHeight);
}

TEST_F(FrameBufferTest, FloodFillStopsAtTheBoundaryColour) {
  frame.SetColour(8);
  frame.Rectangle(Shape::Outline, 2, 1, 8, 5);
  frame.Rectangle(Shape::Filled, 5, 1, 5, 5);  // a wall splitting the box
  frame.SetColour(3);
  frame.Rectangle(Shape::Filled, 3, 3, 3, 3);  // a pixel of the fill colour already inside
  frame.SetColour(2);                          // a pixel of another colour: filled over
  frame.Rectangle(Shape::Filled, 4, 2, 4, 2);
  frame.SetColour(3);
  frame.FloodFill(3, 2, 8);
  EXPECT_EQ(Picture(frame, 0, 0, 10, 6),
            "...........\n"
            "..8888888..\n"
            "..8338..8..\n"
            "..8338..8..\n"
            "..8338..8..\n"
            "..8888888..\n"
            "...........\n");
}

TEST_F(FrameBufferTest, FloodFillFollowsWindingPathsAndIgnoresDiagonals) {
  frame.SetColour(1);
  // A diagonal of boundary pixels does not let the fill through.
  for (int i = 0; i < 6; ++i) frame.Rectangle(Shape::Filled, i, 5 - i, i, 5 - i);
  frame.SetColour(4);
  frame.FloodFill(0, 0, 1);
  EXPECT_EQ(Picture(frame, 0, 0, 6, 6),
            "444441.\n"
            "44441..\n"
            "4441...\n"
            "441....\n"
            "41.....\n"
            "1......\n"
            ".......\n");
}

// The fill against a plain breadth-first fill over random screens: boundaries at every offset
// of the eight-pixel scans, fill colours equal to and other than the boundary.
TEST_F(FrameBufferTest, FloodFillMatchesAPlainBreadthFirstFill) {
  uint32_t seed = 12345;
  const auto next = [&] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
  for (int round = 0; round < 12; ++round) {
    std::vector<uint8_t> reference(kScreenWidth * kScreenHeight);
    frame.SetDisplayMode(kMode640x480x16);
    const int density = 2 + round % 4;  // one pixel in `density` is drawn in a few colours
    for (int y = 0; y < kScreenHeight; ++y) {
      for (int x = 0; x < kScreenWidth; ++x) {
        if (next() % density != 0) continue;
        frame.SetColour(static_cast<int>(next() % 3));
        frame.Rectangle(Shape::Filled, x, y, x, y);
      }
    }
    std::copy(frame.Pixels().begin(), frame.Pixels().end(), reference.begin());
    const int boundary = round % 3;
    const int fill = round % 2 == 0 ? boundary : 7;
    int sx = static_cast<int>(next() % kScreenWidth), sy = static_cast<int>(next() % kScreenHeight);
    std::vector<std::pair<int, int>> queue;
    std::vector<uint8_t> seen(reference.size(), 0);
    if (reference[sy * kScreenWidth + sx] != boundary) queue.emplace_back(sx, sy);
    for (size_t i = 0; i < queue.size(); ++i) {
      const auto [x, y] = queue[i];
      const size_t at = static_cast<size_t>(y) * kScreenWidth + x;
      if (seen[at] != 0) continue;
      seen[at] = 1;
      for (const auto& [dx, dy] : {std::pair{1, 0}, {-1, 0}, {0, 1}, {0, -1}}) {
        const int nx = x + dx, ny = y + dy;
        if (nx < 0 || ny < 0 || nx >= kScreenWidth || ny >= kScreenHeight) continue;
        const size_t n = static_cast<size_t>(ny) * kScreenWidth + nx;
        if (seen[n] == 0 && reference[n] != boundary) queue.emplace_back(nx, ny);
      }
    }
    for (size_t i = 0; i < reference.size(); ++i) {
      if (seen[i] != 0) reference[i] = static_cast<uint8_t>(fill);
    }
    frame.SetColour(fill);
    frame.FloodFill(sx, sy, boundary);
    ASSERT_TRUE(std::equal(reference.begin(), reference.end(), frame.Pixels().begin()))
        << "round " << round;
  }
}

TEST_F(FrameBufferTest, FloodFillDoesNothingOnTheBoundaryOrOffScreen) {
  frame.SetColour(5);
  frame.FloodFill(-1, 0, 7);
  frame.FloodFill(640, 10, 7);
  frame.FloodFill(3, 3, 0);  // the start pixel is itself of the boundary colour
  EXPECT_EQ(CountColour(frame, 0), kScreenWidth * kScreenHeight);
}

// A font of three glyphs (characters 'A' to 'C'), 8 wide, `height` rows: 'A' is a frame, 'B' a
// single pixel at the top left, 'C' is missing (an empty glyph list would be a bad font, so the
// range ends at 'B').
RasterFont SmallFont(uint16_t height) {
  RasterFont font;
  font.faceName = "Test";
  font.pixelHeight = height;
  font.ascent = static_cast<uint16_t>(height - 2);
  font.firstChar = 'A';
  font.lastChar = 'B';
  font.defaultChar = 'A';
  RasterGlyph a{8, std::vector<uint8_t>(height, 0x81)};
  a.bits.front() = 0xFF;
  a.bits.back() = 0xFF;
  RasterGlyph b{8, std::vector<uint8_t>(height, 0)};
  b.bits[0] = 0x80;
  font.glyphs = {a, b};
  return font;
}

TEST_F(FrameBufferTest, SelectFontTakesRegisteredFontsByNumber) {
  EXPECT_FALSE(frame.SelectFont("n0"));  // nothing registered yet
  frame.AddFonts({SmallFont(4), SmallFont(3)});
  for (const char* bad : {"", "n", "0", "x0", "n2", "n0x", "n-1"})
    EXPECT_FALSE(frame.SelectFont(bad)) << bad;
  EXPECT_TRUE(frame.SelectFont("n1"));
  frame.MoveTo(0, 0);
  frame.OutText("A");
  EXPECT_EQ(Picture(frame, 0, 0, 7, 3), "FFFFFFFF\nF......F\nFFFFFFFF\n........\n");
  EXPECT_TRUE(frame.SelectFont("n0"));
}

TEST_F(FrameBufferTest, TextDrawsGlyphPixelsOnlyAndAdvances) {
  frame.AddFonts({SmallFont(4)});
  ASSERT_TRUE(frame.SelectFont("n0"));
  frame.SetColour(4);
  frame.Rectangle(Shape::Filled, 0, 0, 30, 3);
  frame.SetColour(14);
  frame.MoveTo(1, 0);
  frame.OutText("BCA");  // 'C' is not in the font: nothing drawn, the pen still moves on
  EXPECT_EQ(frame.TextX(), 25);
  EXPECT_EQ(Picture(frame, 0, 0, 31, 3),
            "4E444444444444444EEEEEEEE444444.\n"
            "44444444444444444E444444E444444.\n"
            "44444444444444444E444444E444444.\n"
            "44444444444444444EEEEEEEE444444.\n");
  EXPECT_EQ(frame.Pixel(9, 0), 4);  // where 'C' would have been
}

TEST_F(FrameBufferTest, TextOffTheScreenIsClipped) {
  frame.AddFonts({SmallFont(16)});
  frame.SelectFont("n0");
  frame.MoveTo(636, 470);
  frame.OutText("AA");
  EXPECT_EQ(Picture(frame, 636, 470, 639, 471), "FFFF\nF...\n");
  EXPECT_EQ(frame.Pixel(636, 479), 15);
  frame.MoveTo(-4, -10);
  frame.OutText("A");
  EXPECT_EQ(frame.Pixel(3, 5), 15);
  EXPECT_EQ(frame.Pixel(2, 4), 0);
}

TEST_F(FrameBufferTest, GlyphsAreRecordedInTheCellOfTheirMiddle) {
  frame.AddFonts({SmallFont(16)});
  frame.SelectFont("n0");
  frame.SetColour(7);
  frame.MoveTo(16, 32);
  frame.OutText("AB");
  frame.MoveTo(41, 32);  // off the grid across: it counts for the cell of its middle column
  frame.OutText("A");
  frame.MoveTo(92, 32);  // half a cell across: the cell to the right, 4 columns before it
  frame.OutText("A");
  frame.MoveTo(64, 40);  // half a cell down: it counts for the cell of its middle row
  frame.OutText("A");
  EXPECT_TRUE(frame.TextAt(2, 2).drawn);
  EXPECT_EQ(frame.TextAt(2, 2).character, 'A');
  EXPECT_EQ(frame.TextAt(2, 2).colour, 7);
  EXPECT_EQ(frame.TextAt(3, 2).character, 'B');
  EXPECT_EQ(frame.TextAt(5, 2).character, 'A');
  EXPECT_EQ(frame.TextAt(5, 2).left, 1);
  EXPECT_FALSE(frame.TextAt(4, 2).drawn);
  EXPECT_FALSE(frame.TextAt(6, 2).drawn);
  EXPECT_EQ(frame.TextAt(12, 2).left, -4);
  EXPECT_FALSE(frame.TextAt(11, 2).drawn);
  EXPECT_FALSE(frame.TextAt(8, 2).drawn);
  EXPECT_TRUE(frame.TextAt(8, 3).drawn);
  EXPECT_EQ(frame.TextAt(8, 3).top, -8);
  // An 8-row glyph 4 rows down in its cell is aligned (the default font with its 4-pixel offset).
  frame.AddFonts({SmallFont(8)});
  frame.SelectFont("n1");
  frame.MoveTo(80, 52);
  frame.OutText("B");
  EXPECT_TRUE(frame.TextAt(10, 3).drawn);
}

TEST_F(FrameBufferTest, TextRecordsLastUntilTheirPixelsChange) {
  frame.AddFonts({SmallFont(16)});
  frame.SelectFont("n0");
  frame.SetColour(3);
  frame.Rectangle(Shape::Filled, 0, 0, 639, 63);
  frame.SetColour(15);
  for (int column = 0; column < 4; ++column) {
    frame.MoveTo(column * 8, 16);
    frame.OutText("A");
  }
  frame.SetColour(3);
  frame.Rectangle(Shape::Filled, 0, 0, 639, 16);  // y = 16 is the glyphs' top row: changed
  EXPECT_FALSE(frame.TextAt(0, 1).drawn);
  EXPECT_FALSE(frame.TextAt(3, 1).drawn);

  for (int column = 0; column < 4; ++column) {
    frame.SetColour(15);
    frame.MoveTo(column * 8, 16);
    frame.OutText("A");
  }
  frame.SetColour(3);
  frame.Rectangle(Shape::Filled, 9, 18, 14, 30);  // the inside of 'A': no pixel changes
  EXPECT_TRUE(frame.TextAt(1, 1).drawn);
  frame.SetColour(0);
  frame.Ellipse(Shape::Outline, 16, 16, 23, 31);  // over cell 2
  EXPECT_FALSE(frame.TextAt(2, 1).drawn);
  frame.FloodFill(30, 20, 15);  // inside cell 3's glyph
  EXPECT_FALSE(frame.TextAt(3, 1).drawn);
  EXPECT_TRUE(frame.TextAt(0, 1).drawn);
  // A glyph off the grid across: a change to the part of its box in the cell beside counts.
  frame.SetColour(15);
  frame.MoveTo(42, 16);
  frame.OutText("A");
  ASSERT_TRUE(frame.TextAt(5, 1).drawn);
  frame.SetColour(0);
  frame.Rectangle(Shape::Filled, 49, 16, 49, 16);  // the glyph's last column, in cell 6
  EXPECT_FALSE(frame.TextAt(5, 1).drawn);
  frame.SetDisplayMode(kMode640x480x16);
  EXPECT_FALSE(frame.TextAt(0, 1).drawn);
}

// A band one line taller than a row repaints the first line of the glyph box below it: a line
// the glyph leaves blank may change to any colour but the glyph's and the record stays.
TEST_F(FrameBufferTest, TextRecordsSurviveAChangeOfTheirBlankLines) {
  frame.AddFonts({SmallFont(16)});
  frame.SelectFont("n0");
  const struct {
    int y;
    int colour;
    bool kept;
  } cases[] = {
      {31, 8, true},  // a blank line of 'B', another colour: kept
      {20, 8, true},
      {31, 15, false},  // the glyph's own colour on its blank line would read as ink
      {16, 8, false},   // the line with the glyph's pixel
  };
  for (const auto& c : cases) {
    frame.SetColour(3);
    frame.Rectangle(Shape::Filled, 0, 0, 639, 63);
    frame.SetColour(15);
    frame.MoveTo(8, 16);
    frame.OutText("B");
    ASSERT_TRUE(frame.TextAt(1, 1).drawn);
    frame.SetColour(c.colour);
    frame.Rectangle(Shape::Filled, 0, c.y, 100, c.y);
    EXPECT_EQ(frame.TextAt(1, 1).drawn, c.kept) << c.y << " in colour " << c.colour;
  }
}

TEST_F(FrameBufferTest, GetAndPutImageRoundTripPixelsAndText) {
  frame.AddFonts({SmallFont(16)});
  frame.SelectFont("n0");
  for (int i = 0; i < 40; ++i) {
    frame.SetColour(i);
    frame.Rectangle(Shape::Filled, i * 7, i * 3, i * 7 + 20, i * 3 + 50);
  }
  frame.SetColour(14);
  frame.MoveTo(160, 192);
  frame.OutText("ABAB");
  frame.MoveTo(226, 236);  // off the grid both ways
  frame.OutText("A");
  const CellText offGrid = frame.TextAt(28, 15);
  ASSERT_TRUE(offGrid.drawn);
  const std::vector<uint8_t> before(frame.Pixels().begin(), frame.Pixels().end());

  // The area a dialog saves: its corners are inclusive, so it spills one pixel into the next cells.
  const int x1 = 152, y1 = 192, x2 = 152 + 8 * 44, y2 = 288;
  std::vector<uint8_t> saved(frame.ImageSize(x1, y1, x2, y2));
  EXPECT_GE(saved.size(), static_cast<size_t>((x2 - x1 + 1) * (y2 - y1 + 1)));
  ASSERT_TRUE(frame.GetImage(x1, y1, x2, y2, saved));
  frame.SetColour(3);
  frame.Rectangle(Shape::Filled, x1, y1, x2, y2);
  EXPECT_FALSE(frame.TextAt(20, 12).drawn);
  ASSERT_TRUE(frame.PutImage(x1, y1, saved));
  EXPECT_TRUE(std::equal(before.begin(), before.end(), frame.Pixels().begin()));
  for (int column = 20; column < 24; ++column) {
    EXPECT_TRUE(frame.TextAt(column, 12).drawn) << column;
    EXPECT_EQ(frame.TextAt(column, 12).colour, 14);
  }
  EXPECT_EQ(frame.TextAt(21, 12).character, 'B');
  const CellText back = frame.TextAt(28, 15);
  EXPECT_TRUE(back.drawn && back.character == 'A' && back.top == offGrid.top &&
              back.left == offGrid.left && back.height == 16 && back.width == 8);
  EXPECT_EQ(offGrid.top, -4);
  EXPECT_EQ(offGrid.left, 2);
}

TEST_F(FrameBufferTest, PutImageElsewhereCopiesPixelsAndClips) {
  frame.SetColour(6);
  frame.Rectangle(Shape::Filled, 0, 0, 2, 1);
  frame.SetColour(9);
  frame.Rectangle(Shape::Filled, 2, 1, 2, 1);
  std::vector<uint8_t> image(frame.ImageSize(0, 0, 2, 1));
  ASSERT_TRUE(frame.GetImage(2, 1, 0, 0, image));  // corners in either order
  ASSERT_TRUE(frame.PutImage(10, 5, image));
  ASSERT_TRUE(frame.PutImage(638, 479, image));
  ASSERT_TRUE(frame.PutImage(-2, -1, image));  // only the image's (2, 1) lands on the screen
  EXPECT_EQ(Picture(frame, 10, 5, 12, 6), "666\n669\n");
  EXPECT_EQ(Picture(frame, 637, 478, 639, 479), "...\n.66\n");
  EXPECT_EQ(Picture(frame, 0, 0, 2, 1), "966\n669\n");
}

TEST_F(FrameBufferTest, GetImageKeepsOffScreenPartsAsBlack) {
  frame.SetColour(10);
  frame.Rectangle(Shape::Filled, 0, 0, 639, 479);
  std::vector<uint8_t> image(frame.ImageSize(-2, -2, 1, 1));
  ASSERT_TRUE(frame.GetImage(-2, -2, 1, 1, image));
  frame.SetDisplayMode(kMode640x480x16);
  ASSERT_TRUE(frame.PutImage(4, 4, image));
  EXPECT_EQ(Picture(frame, 4, 4, 7, 7), "....\n....\n..AA\n..AA\n");
}

TEST_F(FrameBufferTest, ShortOrDamagedImageBuffersWriteNothing) {
  std::vector<uint8_t> image(frame.ImageSize(0, 0, 15, 15));
  EXPECT_FALSE(frame.GetImage(0, 0, 15, 15, std::span(image).first(image.size() - 1)));
  ASSERT_TRUE(frame.GetImage(0, 0, 15, 15, image));
  frame.SetColour(2);
  frame.Rectangle(Shape::Filled, 0, 0, 639, 479);
  EXPECT_FALSE(frame.PutImage(0, 0, std::span(image).first(image.size() - 1)));
  EXPECT_FALSE(frame.PutImage(0, 0, std::span(image).first(3)));
  image[0] = 0xFF;  // a width the buffer does not hold
  EXPECT_FALSE(frame.PutImage(0, 0, image));
  EXPECT_EQ(CountColour(frame, 2), kScreenWidth * kScreenHeight);
}

TEST_F(FrameBufferTest, RegisteredFonFileBecomesSelectable) {
  const std::optional<std::vector<uint8_t>> fon =
      tools::WriteFonFile({SmallFont(16), SmallFont(8)}, tools::FonOptions{});
  ASSERT_TRUE(fon);
  const vortline::testing::ScratchDirectory scratch;
  const std::filesystem::path path = scratch.path() / "fonts.fon";
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(fon->data()), static_cast<std::streamsize>(fon->size()));
  EXPECT_EQ(frame.RegisterFonts(path.string()), 2);
  std::filesystem::remove(path);
  ASSERT_TRUE(frame.SelectFont("n0"));
  frame.MoveTo(8, 16);
  frame.OutText("A");
  EXPECT_EQ(frame.Pixel(8, 31), 15);  // 16 rows: the first font of the file
  EXPECT_EQ(frame.Pixel(9, 30), 0);
  EXPECT_TRUE(frame.TextAt(1, 1).drawn);
}

TEST_F(FrameBufferTest, FontFilesThatCannotBeReadRegisterNothing) {
  EXPECT_LT(frame.RegisterFonts("/nonexistent/#@!~$%^&.FON"), 0);
  EXPECT_LT(frame.RegisterFonts("/dev/null"), 0);
  EXPECT_FALSE(frame.SelectFont("n0"));
}

}  // namespace
}  // namespace vortline::platform

// What each character cell of the terminal shows of the frame. The interface draws many of its
// rows half a cell off the 8x16 grid (menu rows at y = 16k + 8, bands one pixel line taller than
// a row, values at x = 90), so a cell is not read from its own grid square alone:
// - each terminal row reads the 16 pixel lines that hold its text: the line where most of its
//   recorded glyphs start, or, for a row without text, where those of the nearest row with text
//   start; a bar drawn around a row's text then lands on that row only;
// - a recorded glyph shows as its character, and the pixels of its box count as its background
//   for every other cell, so a glyph off the grid leaves no block fragments beside it;
// - a small closed mark inside one cell (a progress cell, a check mark) shows as a filled or
//   empty circle or square;
// - any other cell shows its pixels as a block or quadrant character in its two main colours.
// The frame buffer itself stays pixel-exact; this mapping is the terminal's alone.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/graphics/frame_buffer.h"

namespace vortline::platform {

// What one character cell of the terminal shows.
struct TerminalCell {
  char32_t glyph = U' ';
  uint8_t foreground = 0;
  uint8_t background = 0;
  bool operator==(const TerminalCell&) const = default;
};

class TerminalCells {
 public:
  // Reads the frame as it stands; the frame must outlive the calls to At.
  void Read(const FrameBuffer& frame);
  // The cell for grid column `column` of terminal row `row`.
  TerminalCell At(int column, int row) const;
  // The first pixel line terminal row `row` shows, from the grid row's first line (-8 to 7).
  int Offset(int row) const { return offsets_[row]; }

 private:
  void FindOffsets();
  void PaintGlyphBoxes();

  const FrameBuffer* frame_ = nullptr;
  std::array<int8_t, kTextRows> offsets_{};
  // The frame's pixels with every recorded glyph's box painted in the glyph's background.
  std::vector<uint8_t> view_;
};

}  // namespace vortline::platform

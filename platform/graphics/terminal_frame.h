// The frame as the terminal's 80x30 character grid: each 8x16 cell becomes one character cell.
// A cell holding a recorded glyph shows that character (code page 437, sent as UTF-8) in the
// glyph's colour on the colour most of the rest of the glyph's box has; any other cell shows its pixels as a block or
// quadrant character in the two colours that cover most of it. After the first frame only the
// cells that changed are sent.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/frame_buffer.h"

namespace vortline::platform {

enum class TerminalColours {
  Truecolour,  // 24-bit SGR colours: the VGA palette exactly
  Sixteen,     // the terminal's own 16 colours, VGA index order mapped to ANSI order
};

// What one character cell of the terminal shows.
struct TerminalCell {
  char32_t glyph = U' ';
  uint8_t foreground = 0;
  uint8_t background = 0;
  bool operator==(const TerminalCell&) const = default;
};

// The terminal cell for grid cell (column, row) of the frame.
TerminalCell CellFor(const FrameBuffer& frame, int column, int row);

class TerminalFrameWriter {
 public:
  explicit TerminalFrameWriter(TerminalColours colours) : colours_(colours) {}

  // Appends to `out` what brings the terminal from the last frame written to this one: every
  // cell the first time (and after Forget), then only changed cells. The cursor is left after
  // the last cell written; colours stay set (the caller resets them when it leaves).
  void Write(const FrameBuffer& frame, std::string& out);
  // The terminal no longer shows what was written (cleared or switched screens).
  void Forget();
  // A terminal smaller than the grid shows its top left: cells past `columns` or `rows` are
  // not written, so nothing wraps or scrolls. Forget after it grows.
  void SetVisibleArea(int columns, int rows) {
    visibleColumns_ = columns;
    visibleRows_ = rows;
  }

 private:
  void AppendColours(const TerminalCell& cell, std::string& out);

  // Which cells may show something else than last time: their pixels or text record changed
  // (or, for a glyph whose box reaches into the cell above or below, those cells' pixels).
  void FindChangedCells(const FrameBuffer& frame);

  TerminalColours colours_;
  bool known_ = false;
  std::array<TerminalCell, kTextColumns * kTextRows> shown_{};
  // The frame as last written, to find the cells that changed.
  std::vector<uint8_t> lastPixels_;
  std::array<CellText, kTextColumns * kTextRows> lastText_{};
  std::array<bool, kTextColumns * kTextRows> changed_{};
  // The terminal's state as left by the bytes written so far.
  int cursorColumn_ = -1;
  int cursorRow_ = -1;
  int visibleColumns_ = kTextColumns;
  int visibleRows_ = kTextRows;
  int foreground_ = -1;
  int background_ = -1;
};

}  // namespace vortline::platform

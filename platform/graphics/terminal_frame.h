// The frame as the terminal's 80x30 character grid, cell by cell as TerminalCells reads it.
// After the first frame only the cells that changed are sent. A terminal with fewer rows than
// the grid leaves out rows without text first (a marker row stands where rows with text had to
// be left out too, and the rows shown then follow the latest change, which is where the cursor
// is); one with fewer columns shows the grid's left part.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/graphics/frame_buffer.h"
#include "platform/graphics/terminal_cells.h"

namespace vortline::platform {

enum class TerminalColours {
  Truecolour,  // 24-bit SGR colours: the VGA palette exactly
  Sixteen,     // the terminal's own 16 colours, VGA index order mapped to ANSI order
};

class TerminalFrameWriter {
 public:
  explicit TerminalFrameWriter(TerminalColours colours) : colours_(colours) {}

  // Appends to `out` what brings the terminal from the last frame written to this one: every
  // cell the first time (and after Forget), then only changed cells. The cursor is left after
  // the last cell written; colours stay set (the caller resets them when it leaves).
  void Write(const FrameBuffer& frame, std::string& out);
  // The terminal no longer shows what was written (cleared or switched screens).
  void Forget();
  // The terminal's size: nothing is written past `columns` or `rows`, so nothing wraps or
  // scrolls. Forget after it changes.
  void SetVisibleArea(int columns, int rows) {
    visibleColumns_ = columns;
    visibleRows_ = rows;
  }
  // The grid row shown in terminal row `row` by the last Write, or -1 for a marker row.
  int GridRowShownAt(int row) const {
    return row < static_cast<int>(rowMap_.size()) ? rowMap_[row] : -1;
  }

 private:
  void AppendColours(const TerminalCell& cell, std::string& out);

  // Which grid cells may show something else than last time: a cell reads its own and its
  // neighbours' pixels and text records, and its row's offset.
  void FindChangedCells(const FrameBuffer& frame);
  // Which grid rows the terminal's rows show, for a terminal with fewer rows than the grid.
  void MapRows(const FrameBuffer& frame);
  void WriteMarker(int terminalRow, bool above, int hidden, std::string& out);

  TerminalColours colours_;
  TerminalCells cells_;
  bool known_ = false;
  std::array<TerminalCell, kTextColumns * kTextRows> shown_{};
  // The frame as last written, to find the cells that changed.
  std::vector<uint8_t> lastPixels_;
  std::array<CellText, kTextColumns * kTextRows> lastText_{};
  std::array<bool, kTextColumns * kTextRows> changed_{};
  std::array<int8_t, kTextRows> lastOffsets_{};
  std::vector<int> rowMap_;  // grid row by terminal row, -1 for a marker
  std::vector<int> lastRowMap_;
  int focusRow_ = 0;   // the grid row of the latest change
  int lastFirst_ = 0;  // the first row of the window over the rows with text
  // The terminal's state as left by the bytes written so far.
  int cursorColumn_ = -1;
  int cursorRow_ = -1;
  int visibleColumns_ = kTextColumns;
  int visibleRows_ = kTextRows;
  int foreground_ = -1;
  int background_ = -1;
};

}  // namespace vortline::platform

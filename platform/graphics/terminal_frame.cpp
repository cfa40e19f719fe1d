// Turning the frame's cells into terminal characters and the escape sequences that draw them.
#include "platform/graphics/terminal_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/console/cp437.h"

namespace vortline::platform {
namespace {

// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan, white) by VGA index; the
// VGA order has blue and red swapped, and 8-15 are the bright forms.
constexpr uint8_t kAnsiOfVga[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// Characters the terminal draws one column wide whatever its width settings: ASCII, box
// drawing and block elements. After any other character the cursor is placed explicitly.
bool SurelyNarrow(char32_t c) {
  return c < 0x7F || (c >= 0x2500 && c <= 0x259F);
}

bool RowHasText(const FrameBuffer& frame, int row) {
  for (int column = 0; column < kTextColumns; ++column) {
    const CellText& text = frame.TextAt(column, row);
    if (text.drawn && text.character != ' ' && text.character != 0) return true;
  }
  return false;
}

}  // namespace

void TerminalFrameWriter::Forget() {
  known_ = false;
  lastRowMap_.clear();
  cursorColumn_ = -1;
  cursorRow_ = -1;
  foreground_ = -1;
  background_ = -1;
}

void TerminalFrameWriter::AppendColours(const TerminalCell& cell, std::string& out) {
  if (cell.foreground == foreground_ && cell.background == background_) return;
  char sequence[48];
  std::string parameters;
  if (colours_ == TerminalColours::Truecolour) {
    const auto add = [&](int selector, uint8_t colour) {
      const uint32_t rgb = kVgaPalette[colour];
      std::snprintf(sequence, sizeof sequence, "%s%d;2;%u;%u;%u", parameters.empty() ? "" : ";",
                    selector, (rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
      parameters += sequence;
    };
    if (cell.foreground != foreground_) add(38, cell.foreground);
    if (cell.background != background_) add(48, cell.background);
  } else {
    const auto add = [&](int base, int brightBase, uint8_t colour) {
      const int ansi = kAnsiOfVga[colour];
      std::snprintf(sequence, sizeof sequence, "%s%d", parameters.empty() ? "" : ";",
                    ansi < 8 ? base + ansi : brightBase + ansi - 8);
      parameters += sequence;
    };
    if (cell.foreground != foreground_) add(30, 90, cell.foreground);
    if (cell.background != background_) add(40, 100, cell.background);
  }
  out += "\x1B[";
  out += parameters;
  out += 'm';
  foreground_ = cell.foreground;
  background_ = cell.background;
}

void TerminalFrameWriter::FindChangedCells(const FrameBuffer& frame) {
  const std::span<const uint8_t> pixels = frame.Pixels();
  if (!known_ || lastPixels_.size() != pixels.size()) {
    changed_.fill(true);
  } else {
    std::array<bool, kTextColumns * kTextRows> own{};
    for (int row = 0; row < kTextRows; ++row) {
      for (int line = row * kCellHeight; line < (row + 1) * kCellHeight; ++line) {
        const uint8_t* now = &pixels[static_cast<size_t>(line) * kScreenWidth];
        const uint8_t* before = &lastPixels_[static_cast<size_t>(line) * kScreenWidth];
        if (std::memcmp(now, before, kScreenWidth) == 0) continue;
        for (int column = 0; column < kTextColumns; ++column) {
          if (std::memcmp(now + column * kCellWidth, before + column * kCellWidth, kCellWidth) !=
              0) {
            own[row * kTextColumns + column] = true;
          }
        }
      }
      for (int column = 0; column < kTextColumns; ++column) {
        const CellText& text = frame.TextAt(column, row);
        const CellText& before = lastText_[row * kTextColumns + column];
        own[row * kTextColumns + column] |=
            text.drawn != before.drawn ||
            (text.drawn && (text.character != before.character || text.colour != before.colour ||
                            text.top != before.top || text.height != before.height ||
                            text.left != before.left || text.width != before.width));
      }
    }
    // A cell reads pixels of the rows above or below (its row's offset, glyph boxes off the
    // grid) and the glyph boxes of the cells beside it.
    for (int row = 0; row < kTextRows; ++row) {
      for (int column = 0; column < kTextColumns; ++column) {
        bool changed = cells_.Offset(row) != lastOffsets_[row];
        for (int r = std::max(row - 1, 0); r <= std::min(row + 1, kTextRows - 1) && !changed; ++r) {
          for (int c = std::max(column - 1, 0); c <= std::min(column + 1, kTextColumns - 1); ++c) {
            if (own[r * kTextColumns + c]) {
              changed = true;
              break;
            }
          }
        }
        changed_[row * kTextColumns + column] = changed;
      }
    }
  }
  lastPixels_.assign(pixels.begin(), pixels.end());
  for (int row = 0; row < kTextRows; ++row) {
    lastOffsets_[row] = static_cast<int8_t>(cells_.Offset(row));
    for (int column = 0; column < kTextColumns; ++column) {
      lastText_[row * kTextColumns + column] = frame.TextAt(column, row);
    }
  }
}

void TerminalFrameWriter::MapRows(const FrameBuffer& frame) {
  rowMap_.clear();
  const int rows = std::max(1, std::min(kTextRows, visibleRows_));
  if (rows >= kTextRows) {
    for (int row = 0; row < kTextRows; ++row) rowMap_.push_back(row);
    return;
  }
  // The latest change is where the user's attention is: the lowest changed row with text.
  for (int row = kTextRows - 1; row >= 0; --row) {
    bool changed = false;
    for (int column = 0; column < kTextColumns && !changed; ++column) {
      changed = changed_[row * kTextColumns + column] && frame.TextAt(column, row).drawn;
    }
    if (changed && known_) {
      focusRow_ = row;
      break;
    }
  }
  // Rows without text go first, from the bottom up.
  std::array<bool, kTextRows> kept;
  kept.fill(true);
  int count = kTextRows;
  for (int row = kTextRows - 1; row >= 0 && count > rows; --row) {
    if (!RowHasText(frame, row)) {
      kept[row] = false;
      --count;
    }
  }
  std::vector<int> shown;
  for (int row = 0; row < kTextRows; ++row) {
    if (kept[row]) shown.push_back(row);
  }
  if (static_cast<int>(shown.size()) <= rows) {
    rowMap_ = shown;
    return;
  }
  // Still too many: a window over them that holds the focus, with a marker row at each end
  // where rows are left out.
  const int total = static_cast<int>(shown.size());
  int focus = 0;
  while (focus + 1 < total && shown[focus + 1] <= focusRow_) ++focus;
  const int inner = std::max(1, rows - 2);
  int first = lastFirst_;
  if (focus < first || focus >= first + inner) first = focus - inner / 2;
  first = std::clamp(first, 0, std::max(0, total - inner));
  lastFirst_ = first;
  // A marker is needed only where rows are left out; its place then shows a row instead.
  const bool above = first > 0;
  int start = above ? first : 0;
  int capacity = rows - (above ? 1 : 0);
  const bool below = start + capacity < total;
  if (below) --capacity;
  if (above) rowMap_.push_back(-1 - start);
  for (int i = start; i < std::min(total, start + capacity); ++i) rowMap_.push_back(shown[i]);
  if (below) rowMap_.push_back(-1 - (total - (start + capacity)));
}

void TerminalFrameWriter::WriteMarker(int terminalRow, bool above, int hidden, std::string& out) {
  char line[64];
  std::snprintf(line, sizeof line, "\x1B[%d;1H\x1B[0;7m\x1B[K%s %d rows %s", terminalRow + 1,
                above ? "\u25B2" : "\u25BC", hidden, above ? "above" : "below");
  out += line;
  out += "\x1B[0m";
  foreground_ = -1;
  background_ = -1;
  cursorRow_ = -1;
  cursorColumn_ = -1;
}

void TerminalFrameWriter::Write(const FrameBuffer& frame, std::string& out) {
  cells_.Read(frame);
  FindChangedCells(frame);
  MapRows(frame);
  const bool remapped = rowMap_ != lastRowMap_;
  const int columns = std::min(kTextColumns, visibleColumns_);
  for (int terminalRow = 0; terminalRow < static_cast<int>(rowMap_.size()); ++terminalRow) {
    const int row = rowMap_[terminalRow];
    if (row < 0) {
      if (remapped || !known_) {
        WriteMarker(terminalRow, terminalRow == 0, -1 - row, out);
        for (int column = 0; column < kTextColumns; ++column) {
          shown_[terminalRow * kTextColumns + column] = TerminalCell{U'\0', 0, 0};
        }
      }
      continue;
    }
    const bool rowMoved = remapped && (terminalRow >= static_cast<int>(lastRowMap_.size()) ||
                                       lastRowMap_[terminalRow] != row);
    for (int column = 0; column < columns; ++column) {
      if (!changed_[row * kTextColumns + column] && !rowMoved) continue;
      const TerminalCell cell = cells_.At(column, row);
      TerminalCell& shown = shown_[terminalRow * kTextColumns + column];
      if (known_ && cell == shown) continue;
      if (cursorRow_ != terminalRow || cursorColumn_ != column) {
        char move[24];
        std::snprintf(move, sizeof move, "\x1B[%d;%dH", terminalRow + 1, column + 1);
        out += move;
      }
      AppendColours(cell, out);
      AppendUtf8(cell.glyph, out);
      shown = cell;
      cursorRow_ = terminalRow;
      // Past the last column the cursor's place depends on the terminal: place it anew.
      cursorColumn_ = SurelyNarrow(cell.glyph) && column + 1 < columns ? column + 1 : -1;
    }
  }
  lastRowMap_ = rowMap_;
  known_ = true;
}

}  // namespace vortline::platform

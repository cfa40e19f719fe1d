// Turning the frame's cells into terminal characters and the escape sequences that draw them.
#include "platform/graphics/terminal_frame.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/console/cp437.h"

namespace vortline::platform {
namespace {

// The block characters by which of the four quadrants are in the foreground colour: bit 0 top
// left, bit 1 top right, bit 2 bottom left, bit 3 bottom right.
constexpr char32_t kQuadrants[16] = {
    U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
    U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588',
};

// ANSI colour numbers (black, red, green, yellow, blue, magenta, cyan, white) by VGA index; the
// VGA order has blue and red swapped, and 8-15 are the bright forms.
constexpr uint8_t kAnsiOfVga[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The colour covering most of the pixels of a rectangle, the lowest index on a tie.
uint8_t MostCommon(const FrameBuffer& frame, int x, int y, int width, int height, int exclude) {
  int counts[16] = {};
  for (int py = y; py < y + height; ++py) {
    const uint8_t* row = &frame.Pixels()[static_cast<size_t>(py) * kScreenWidth + x];
    for (int px = 0; px < width; ++px) ++counts[row[px] & 15];
  }
  int best = -1;
  for (int c = 0; c < 16; ++c) {
    if (c == exclude || counts[c] == 0) continue;
    if (best < 0 || counts[c] > counts[best]) best = c;
  }
  return static_cast<uint8_t>(best < 0 ? exclude : best);
}

// Characters the terminal draws one column wide whatever its width settings: ASCII, box
// drawing and block elements. After any other character the cursor is placed explicitly.
bool SurelyNarrow(char32_t c) {
  return c < 0x7F || (c >= 0x2500 && c <= 0x259F);
}

}  // namespace

TerminalCell CellFor(const FrameBuffer& frame, int column, int row) {
  const int x = column * kCellWidth;
  const int y = row * kCellHeight;
  const CellText& text = frame.TextAt(column, row);
  TerminalCell cell;
  if (text.drawn) {
    // The background is what lies under the glyph: its box, which may sit off the cell's grid.
    const int top = std::max(0, y + text.top);
    const int bottom = std::min(kScreenHeight, y + text.top + text.height);
    const int left = std::max(0, x + text.left);
    const int right = std::min(kScreenWidth, x + text.left + text.width);
    cell.foreground = text.colour;
    cell.background = MostCommon(frame, left, top, right - left, bottom - top, text.colour);
    cell.glyph = text.character == 0 ? U' ' : Cp437Glyph(text.character);
    return cell;
  }
  uint8_t quadrant[4];
  for (int q = 0; q < 4; ++q) {
    quadrant[q] = MostCommon(frame, x + (q & 1) * 4, y + (q >> 1) * 8, 4, 8, -1);
  }
  // Background: the colour of most quadrants (the first of them on a tie); foreground: the most
  // common of the rest. A third or fourth colour shows as the background.
  const auto countOf = [&](uint8_t colour) {
    int n = 0;
    for (uint8_t c : quadrant) n += c == colour;
    return n;
  };
  uint8_t background = quadrant[0];
  for (uint8_t c : quadrant) {
    if (countOf(c) > countOf(background)) background = c;
  }
  int foreground = -1;
  for (uint8_t c : quadrant) {
    if (c != background && (foreground < 0 || countOf(c) > countOf(static_cast<uint8_t>(foreground)))) {
      foreground = c;
    }
  }
  cell.background = background;
  if (foreground < 0) {
    cell.foreground = background;
    cell.glyph = U' ';
    return cell;
  }
  int mask = 0;
  for (int q = 0; q < 4; ++q) mask |= quadrant[q] == foreground ? 1 << q : 0;
  cell.foreground = static_cast<uint8_t>(foreground);
  cell.glyph = kQuadrants[mask];
  return cell;
}

void TerminalFrameWriter::Forget() {
  known_ = false;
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
    std::array<bool, kTextColumns * kTextRows> pixelsChanged{};
    for (int row = 0; row < kTextRows; ++row) {
      for (int line = row * kCellHeight; line < (row + 1) * kCellHeight; ++line) {
        const uint8_t* now = &pixels[static_cast<size_t>(line) * kScreenWidth];
        const uint8_t* before = &lastPixels_[static_cast<size_t>(line) * kScreenWidth];
        for (int column = 0; column < kTextColumns; ++column) {
          if (std::memcmp(now + column * kCellWidth, before + column * kCellWidth, kCellWidth) != 0) {
            pixelsChanged[row * kTextColumns + column] = true;
          }
        }
      }
    }
    for (int row = 0; row < kTextRows; ++row) {
      for (int column = 0; column < kTextColumns; ++column) {
        const int i = row * kTextColumns + column;
        const CellText& text = frame.TextAt(column, row);
        const CellText& before = lastText_[i];
        bool changed = pixelsChanged[i] || text.drawn != before.drawn ||
                       (text.drawn && (text.character != before.character ||
                                       text.colour != before.colour || text.top != before.top ||
                                       text.height != before.height ||
                                       text.left != before.left || text.width != before.width));
        if (text.drawn && text.top < 0 && row > 0) changed |= pixelsChanged[i - kTextColumns];
        if (text.drawn && text.top + text.height > kCellHeight && row + 1 < kTextRows) {
          changed |= pixelsChanged[i + kTextColumns];
        }
        if (text.drawn && text.left < 0 && column > 0) changed |= pixelsChanged[i - 1];
        if (text.drawn && text.left + text.width > kCellWidth && column + 1 < kTextColumns) {
          changed |= pixelsChanged[i + 1];
        }
        changed_[i] = changed;
      }
    }
  }
  lastPixels_.assign(pixels.begin(), pixels.end());
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      lastText_[row * kTextColumns + column] = frame.TextAt(column, row);
    }
  }
}

void TerminalFrameWriter::Write(const FrameBuffer& frame, std::string& out) {
  FindChangedCells(frame);
  for (int row = 0; row < std::min(kTextRows, visibleRows_); ++row) {
    for (int column = 0; column < std::min(kTextColumns, visibleColumns_); ++column) {
      if (!changed_[row * kTextColumns + column]) continue;
      const TerminalCell cell = CellFor(frame, column, row);
      TerminalCell& shown = shown_[row * kTextColumns + column];
      if (known_ && cell == shown) continue;
      if (cursorRow_ != row || cursorColumn_ != column) {
        char move[16];
        std::snprintf(move, sizeof move, "\x1B[%d;%dH", row + 1, column + 1);
        out += move;
      }
      AppendColours(cell, out);
      AppendUtf8(cell.glyph, out);
      shown = cell;
      cursorRow_ = row;
      // Past the last column the cursor's place depends on the terminal: place it anew.
      cursorColumn_ =
          SurelyNarrow(cell.glyph) && column + 1 < std::min(kTextColumns, visibleColumns_)
              ? column + 1
              : -1;
    }
  }
  known_ = true;
}

}  // namespace vortline::platform

// Reading the frame into whole terminal cells.
#include "platform/graphics/terminal_cells.h"

#include <algorithm>
#include <cstdlib>

#include "platform/console/cp437.h"

namespace vortline::platform {
namespace {

// The block characters by which of the four quadrants are in the foreground colour: bit 0 top
// left, bit 1 top right, bit 2 bottom left, bit 3 bottom right.
constexpr char32_t kQuadrants[16] = {
    U' ',      U'\u2598', U'\u259D', U'\u2580', U'\u2596', U'\u258C', U'\u259E', U'\u259B',
    U'\u2597', U'\u259A', U'\u2590', U'\u259C', U'\u2584', U'\u2599', U'\u259F', U'\u2588',
};

constexpr char32_t kFilledCircle = U'\u25CF';
constexpr char32_t kEmptyCircle = U'\u25CB';
constexpr char32_t kFilledSquare = U'\u25A0';
constexpr char32_t kEmptySquare = U'\u25A1';

// The colour covering most of the pixels of a rectangle of `pixels`, the lowest index on a tie;
// `exclude` (or -1) never counts.
uint8_t MostCommon(const uint8_t* pixels, int x, int y, int width, int height, int exclude) {
  int counts[16] = {};
  for (int py = y; py < y + height; ++py) {
    const uint8_t* row = &pixels[static_cast<size_t>(py) * kScreenWidth + x];
    for (int px = 0; px < width; ++px) ++counts[row[px] & 15];
  }
  int best = -1;
  for (int c = 0; c < 16; ++c) {
    if (c == exclude || counts[c] == 0) continue;
    if (best < 0 || counts[c] > counts[best]) best = c;
  }
  return static_cast<uint8_t>(best < 0 ? exclude : best);
}

struct GlyphBox {
  int left, top, right, bottom;  // screen pixels, right and bottom exclusive, clipped
};

GlyphBox BoxOf(const CellText& text, int column, int row) {
  const int x = column * kCellWidth;
  const int y = row * kCellHeight;
  return {std::max(0, x + text.left), std::max(0, y + text.top),
          std::min(kScreenWidth, x + text.left + text.width),
          std::min(kScreenHeight, y + text.top + text.height)};
}

// A small closed mark (a progress cell, a check box) within the cells [x, x + width) of the 16
// pixel lines from y: the pixels that are not the area's background are of one colour, away from
// its top and bottom lines, not running on past its left and right ends, at least 5x5 and at
// most 14x14 (a progress cell's ellipse is 7x9). Its character: a square when its box's corners
// are set, else a circle; filled when it covers most of its box. `centre` is the pixel column of
// its middle.
bool FindMark(const std::vector<uint8_t>& view, int x0, int width, int y0, TerminalCell& cell,
              int& centre) {
  const auto at = [&](int x, int y) { return view[static_cast<size_t>(y) * kScreenWidth + x]; };
  // The background is what surrounds the mark: the colour of the area's top line.
  const uint8_t background = MostCommon(view.data(), x0, y0, width, 1, -1);
  int colour = -1;
  int left = kScreenWidth, right = -1, top = kScreenHeight, bottom = -1, count = 0;
  for (int y = y0; y < y0 + kCellHeight; ++y) {
    for (int x = x0; x < x0 + width; ++x) {
      const uint8_t pixel = at(x, y);
      if (pixel == background) continue;
      if (colour >= 0 && pixel != colour) return false;
      colour = pixel;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
      ++count;
    }
  }
  if (colour < 0 || top == y0 || bottom == y0 + kCellHeight - 1) return false;
  const int markWidth = right - left + 1;
  const int markHeight = bottom - top + 1;
  if (markWidth < 5 || markHeight < 5 || markWidth > 14 || markHeight > 14) return false;
  // A mark touching an end of the area must not go on in the cell beyond it.
  const int last = x0 + width - 1;
  for (int y = top; y <= bottom; ++y) {
    if ((x0 > 0 && at(x0, y) == colour && at(x0 - 1, y) == colour) ||
        (last + 1 < kScreenWidth && at(last, y) == colour && at(last + 1, y) == colour)) {
      return false;
    }
  }
  const bool square = at(left, top) == colour && at(right, top) == colour &&
                      at(left, bottom) == colour && at(right, bottom) == colour;
  const bool filled = count * 5 >= markWidth * markHeight * 3;
  cell.foreground = static_cast<uint8_t>(colour);
  cell.background = background;
  cell.glyph =
      square ? (filled ? kFilledSquare : kEmptySquare) : (filled ? kFilledCircle : kEmptyCircle);
  centre = (left + right) / 2;
  return true;
}

// The 8x16 pixels at (x, y) as a block or quadrant character in their two main colours.
TerminalCell QuadrantCell(const std::vector<uint8_t>& view, int x, int y) {
  uint8_t quadrant[4];
  for (int q = 0; q < 4; ++q) {
    quadrant[q] = MostCommon(view.data(), x + (q & 1) * 4, y + (q >> 1) * 8, 4, 8, -1);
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
    if (c != background &&
        (foreground < 0 || countOf(c) > countOf(static_cast<uint8_t>(foreground)))) {
      foreground = c;
    }
  }
  TerminalCell cell;
  cell.background = background;
  if (foreground < 0) {
    cell.foreground = background;
    return cell;
  }
  int mask = 0;
  for (int q = 0; q < 4; ++q) mask |= quadrant[q] == foreground ? 1 << q : 0;
  cell.foreground = static_cast<uint8_t>(foreground);
  cell.glyph = kQuadrants[mask];
  return cell;
}

}  // namespace

void TerminalCells::Read(const FrameBuffer& frame) {
  frame_ = &frame;
  FindOffsets();
  PaintGlyphBoxes();
}

void TerminalCells::FindOffsets() {
  // Where most glyphs of each row start, for the rows with text.
  std::array<int, kTextRows> own{};
  std::array<bool, kTextRows> hasText{};
  for (int row = 0; row < kTextRows; ++row) {
    int counts[16] = {};  // by top + 8
    for (int column = 0; column < kTextColumns; ++column) {
      const CellText& text = frame_->TextAt(column, row);
      if (text.drawn && text.top >= -8 && text.top <= 7) ++counts[text.top + 8];
    }
    int best = -1;
    for (int t = 0; t < 16; ++t) {
      if (counts[t] > 0 && (best < 0 || counts[t] > counts[best])) best = t;
    }
    hasText[row] = best >= 0;
    own[row] = best >= 0 ? best - 8 : 0;
  }
  // A row without text reads as the nearest row with text does (the one above on a tie), so a
  // box around rows of text keeps their phase up to its edges.
  for (int row = 0; row < kTextRows; ++row) {
    int offset = 0;
    for (int distance = 0; distance < kTextRows; ++distance) {
      if (row - distance >= 0 && hasText[row - distance]) {
        offset = own[row - distance];
        break;
      }
      if (row + distance < kTextRows && hasText[row + distance]) {
        offset = own[row + distance];
        break;
      }
    }
    if (row == 0) offset = std::max(offset, 0);
    if (row == kTextRows - 1) offset = std::min(offset, 0);
    offsets_[row] = static_cast<int8_t>(offset);
  }
}

void TerminalCells::PaintGlyphBoxes() {
  const std::span<const uint8_t> pixels = frame_->Pixels();
  view_.assign(pixels.begin(), pixels.end());
  for (int row = 0; row < kTextRows; ++row) {
    for (int column = 0; column < kTextColumns; ++column) {
      const CellText& text = frame_->TextAt(column, row);
      if (!text.drawn) continue;
      const GlyphBox box = BoxOf(text, column, row);
      if (box.right <= box.left || box.bottom <= box.top) continue;
      const uint8_t background = MostCommon(pixels.data(), box.left, box.top, box.right - box.left,
                                            box.bottom - box.top, text.colour);
      for (int y = box.top; y < box.bottom; ++y) {
        std::fill_n(&view_[static_cast<size_t>(y) * kScreenWidth + box.left], box.right - box.left,
                    background);
      }
    }
  }
}

TerminalCell TerminalCells::At(int column, int row) const {
  const CellText& text = frame_->TextAt(column, row);
  if (text.drawn) {
    // The background is what lies under the glyph: its box, which may sit off the grid.
    const GlyphBox box = BoxOf(text, column, row);
    TerminalCell cell;
    cell.foreground = text.colour;
    cell.background = MostCommon(frame_->Pixels().data(), box.left, box.top, box.right - box.left,
                                 box.bottom - box.top, text.colour);
    cell.glyph = text.character == 0 ? U' ' : Cp437Glyph(text.character);
    return cell;
  }
  // A cell without text reads the lines its row reads, unless the grid's own lines or those half
  // a cell up show it more plainly (one colour over more of it): so the edges of a box drawn on
  // the grid, or of a bar drawn half a cell up, fall on the cell's edges. A mark in any of them
  // is shown as a mark.
  const int x = column * kCellWidth;
  const int candidates[3] = {offsets_[row], 0, -kCellHeight / 2};
  TerminalCell cell;
  for (const int offset : candidates) {
    const int y = std::clamp(row * kCellHeight + offset, 0, kScreenHeight - kCellHeight);
    int centre = 0;
    if (FindMark(view_, x, kCellWidth, y, cell, centre)) return cell;
    for (const int pairLeft : {x, x - kCellWidth}) {
      if (pairLeft < 0 || pairLeft + 2 * kCellWidth > kScreenWidth) continue;
      if (!FindMark(view_, pairLeft, 2 * kCellWidth, y, cell, centre)) continue;
      if (centre / kCellWidth == column) return cell;
      return TerminalCell{U' ', cell.background, cell.background};
    }
  }
  int bestY = 0;
  int bestPlainness = -1;
  for (const int offset : candidates) {
    const int y = std::clamp(row * kCellHeight + offset, 0, kScreenHeight - kCellHeight);
    const uint8_t main = MostCommon(view_.data(), x, y, kCellWidth, kCellHeight, -1);
    int plainness = 0;
    for (int py = y; py < y + kCellHeight; ++py) {
      const uint8_t* line = &view_[static_cast<size_t>(py) * kScreenWidth + x];
      for (int px = 0; px < kCellWidth; ++px) plainness += line[px] == main;
    }
    if (plainness > bestPlainness) {
      bestPlainness = plainness;
      bestY = y;
    }
  }
  return QuadrantCell(view_, x, bestY);
}

}  // namespace vortline::platform

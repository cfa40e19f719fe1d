// Drawing into the 640x480 frame: spans, ellipses by exact inside tests, scanline flood fill,
// raster-font glyphs and the image format of GetImage/PutImage.
#include "platform/graphics/frame_buffer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/graphics/default_font.h"

namespace vortline::platform {
namespace {

int FloorDiv(int value, int divisor) {
  return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

void Order(int& a, int& b) {
  if (a > b) std::swap(a, b);
}

// GetImage's buffer: this header, the pixels row by row (one colour index per byte, colour 0
// where the rectangle lay off the screen), then four bytes per whole text cell of the rectangle:
// character, colour with bit 7 set where a text record was present, the glyph box's top and
// height.
struct ImageHeader {
  uint16_t width = 0;
  uint16_t height = 0;
  int16_t sourceX = 0;
  int16_t sourceY = 0;
};
constexpr size_t kImageHeaderBytes = 8;
constexpr size_t kCellRecordBytes = 4;

// The whole cells of a rectangle of the screen grid, in columns and rows.
struct CellRange {
  int firstColumn = 0;
  int firstRow = 0;
  int columns = 0;
  int rows = 0;
};

CellRange WholeCells(int x, int y, int width, int height) {
  CellRange range;
  range.firstColumn = FloorDiv(x + kCellWidth - 1, kCellWidth);
  range.firstRow = FloorDiv(y + kCellHeight - 1, kCellHeight);
  range.columns = std::max(0, FloorDiv(x + width, kCellWidth) - range.firstColumn);
  range.rows = std::max(0, FloorDiv(y + height, kCellHeight) - range.firstRow);
  return range;
}

void StoreU16(uint8_t* out, uint16_t value) {
  out[0] = static_cast<uint8_t>(value);
  out[1] = static_cast<uint8_t>(value >> 8);
}

uint16_t LoadU16(const uint8_t* in) {
  return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

size_t ImageBytes(int width, int height, const CellRange& cells) {
  return kImageHeaderBytes + static_cast<size_t>(width) * static_cast<size_t>(height) +
         kCellRecordBytes * static_cast<size_t>(cells.columns) * static_cast<size_t>(cells.rows);
}

bool OnScreen(int x, int y) {
  return x >= 0 && x < kScreenWidth && y >= 0 && y < kScreenHeight;
}

// The horizontal extent of an ellipse inscribed in a box, row by row. A pixel belongs to the
// ellipse when its centre lies inside or on the ellipse through the box's outer edges; in
// doubled coordinates (pixel centre x at 2x + 1) that test is exact in integers.
class EllipseRows {
 public:
  EllipseRows(int x1, int y1, int x2, int y2)
      : x1_(x1), y1_(y1), y2_(y2), a_(x2 - x1 + 1), b_(y2 - y1 + 1) {}

  // False when row y holds no pixel of the ellipse.
  bool Span(int y, int& left, int& right) const {
    if (y < y1_ || y > y2_) return false;
    const int64_t a = a_;
    const int64_t b = b_;
    const int64_t dy = 2 * static_cast<int64_t>(y - y1_) + 1 - b;  // doubled, from the centre
    const int64_t room = a * a * b * b - dy * dy * a * a;          // (dx * b)^2 must not exceed
    if (room < 0) return false;
    // The largest |dx| with (dx * b)^2 <= room; pixel i of the row has dx = 2i + 1 - a.
    auto limit =
        static_cast<int64_t>(std::sqrt(static_cast<double>(room)) / static_cast<double>(b));
    while (limit > 0 && limit * limit * b * b > room) --limit;
    while ((limit + 1) * (limit + 1) * b * b <= room) ++limit;
    const int64_t first = std::max<int64_t>(0, (a - limit) / 2);  // ceil((a - 1 - limit) / 2)
    const int64_t last = a - 1 - first;
    if (first > last) return false;
    left = x1_ + static_cast<int>(first);
    right = x1_ + static_cast<int>(last);
    return true;
  }

 private:
  int x1_, y1_, y2_;
  int a_, b_;
};

}  // namespace

FrameBuffer::FrameBuffer() : pixels_(static_cast<size_t>(kScreenWidth) * kScreenHeight, 0) {}

bool FrameBuffer::SetDisplayMode(int mode) {
  if (mode == kMode640x480x16) {
    std::fill(pixels_.begin(), pixels_.end(), uint8_t{0});
    cells_.fill(CellText{});
    rowRecords_.fill(0);
    colour_ = 15;
    textX_ = 0;
    textY_ = 0;
    ++generation_;
    const bool wasGraphics = graphicsMode_;
    graphicsMode_ = true;
    if (!wasGraphics && modeListener_) modeListener_(true);
    return true;
  }
  if (mode == kRestoreMode) {
    if (graphicsMode_) {
      graphicsMode_ = false;
      if (modeListener_) modeListener_(false);
    }
    return true;
  }
  return false;
}

void FrameBuffer::SetColour(int colour) {
  colour_ = static_cast<uint8_t>(((colour % 16) + 16) % 16);
}

// ---- pixel writes ----

void FrameBuffer::DropTextIfChanged(int y, int x1, int x2, const uint8_t* newPixels,
                                    uint8_t colour) {
  // A glyph box has its middle row and column in its own cell, so it reaches at most 8 rows into
  // the cells above and below and 4 columns into those beside: a pixel can belong to boxes of
  // nine cells.
  const int cellRow = y / kCellHeight;
  for (int row = std::max(cellRow - 1, 0); row <= std::min(cellRow + 1, kTextRows - 1); ++row) {
    if (rowRecords_[row] == 0) continue;
    const int lastColumn = std::min(x2 / kCellWidth + 1, kTextColumns - 1);
    for (int column = std::max(x1 / kCellWidth - 1, 0); column <= lastColumn; ++column) {
      CellText& cell = cells_[row * kTextColumns + column];
      if (!cell.drawn) continue;
      const int boxTop = row * kCellHeight + cell.top;
      if (y < boxTop || y >= boxTop + cell.height) continue;
      const int boxLeft = column * kCellWidth + cell.left;
      const int from = std::max(x1, boxLeft);
      const int to = std::min(x2, boxLeft + cell.width - 1);
      if (from > to) continue;
      // A line of the box the glyph leaves blank (no pixel in its colour) may change to another
      // colour than the glyph's: the character still reads the same, on a band's edge for
      // instance, so the record stays.
      const uint8_t* boxLine = &pixels_[Index(std::max(boxLeft, 0), y)];
      const int boxWidth = std::min(boxLeft + cell.width, kScreenWidth) - std::max(boxLeft, 0);
      const bool blankLine =
          std::memchr(boxLine, cell.colour, static_cast<size_t>(boxWidth)) == nullptr;
      const uint8_t* current = &pixels_[Index(from, y)];
      for (int x = from; x <= to; ++x, ++current) {
        const uint8_t next = newPixels != nullptr ? newPixels[x - x1] : colour;
        if (*current != next && (!blankLine || next == cell.colour)) {
          SetText(column, row, CellText{});
          break;
        }
      }
    }
  }
}

void FrameBuffer::FillRow(int y, int x1, int x2, uint8_t colour) {
  DropTextIfChanged(y, x1, x2, nullptr, colour);
  std::memset(&pixels_[Index(x1, y)], colour, static_cast<size_t>(x2 - x1 + 1));
}

void FrameBuffer::CopyRow(int y, int x, const uint8_t* source, int count) {
  DropTextIfChanged(y, x, x + count - 1, source, 0);
  std::memcpy(&pixels_[Index(x, y)], source, static_cast<size_t>(count));
}

void FrameBuffer::Plot(int x, int y, uint8_t colour) {
  if (!OnScreen(x, y)) return;
  FillRow(y, x, x, colour);
}

void FrameBuffer::ClippedRow(int y, int x1, int x2) {
  if (y < 0 || y >= kScreenHeight) return;
  x1 = std::max(x1, 0);
  x2 = std::min(x2, kScreenWidth - 1);
  if (x1 > x2) return;
  FillRow(y, x1, x2, colour_);
}

// ---- shapes ----

void FrameBuffer::Rectangle(Shape shape, int x1, int y1, int x2, int y2) {
  Order(x1, x2);
  Order(y1, y2);
  ++generation_;
  if (shape == Shape::Filled) {
    for (int y = std::max(y1, 0); y <= std::min(y2, kScreenHeight - 1); ++y) {
      ClippedRow(y, x1, x2);
    }
    return;
  }
  ClippedRow(y1, x1, x2);
  ClippedRow(y2, x1, x2);
  for (int y = std::max(y1 + 1, 0); y <= std::min(y2 - 1, kScreenHeight - 1); ++y) {
    Plot(x1, y, colour_);
    Plot(x2, y, colour_);
  }
}

void FrameBuffer::Ellipse(Shape shape, int x1, int y1, int x2, int y2) {
  Order(x1, x2);
  Order(y1, y2);
  ++generation_;
  const EllipseRows rows(x1, y1, x2, y2);
  const int firstRow = std::max(y1, 0);
  const int lastRow = std::min(y2, kScreenHeight - 1);
  for (int y = firstRow; y <= lastRow; ++y) {
    int left = 0;
    int right = 0;
    if (!rows.Span(y, left, right)) continue;
    if (shape == Shape::Filled) {
      ClippedRow(y, left, right);
      continue;
    }
    // The outline: pixels of the ellipse with a neighbour outside it. Within this row those
    // are the two ends and every pixel not covered by both the row above and the row below.
    int innerLeft = left + 1;
    int innerRight = right - 1;
    for (int neighbour : {y - 1, y + 1}) {
      int nl = 0;
      int nr = 0;
      if (rows.Span(neighbour, nl, nr)) {
        innerLeft = std::max(innerLeft, nl);
        innerRight = std::min(innerRight, nr);
      } else {
        innerLeft = right + 1;
        innerRight = left - 1;
      }
    }
    if (innerLeft > innerRight) {
      ClippedRow(y, left, right);
    } else {
      ClippedRow(y, left, innerLeft - 1);
      ClippedRow(y, innerRight + 1, right);
    }
  }
}

namespace {

// The flood fill's scans, eight pixels at a time. A pixel stops the fill when it has the
// boundary colour or carries the fill's mark (bit 7; colour indices use bits 0-3).
constexpr uint8_t kFillMark = 0x80;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;
constexpr uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;

uint64_t Load(const uint8_t* at) {
  uint64_t word = 0;
  std::memcpy(&word, at, sizeof word);  // little-endian: the first pixel is the lowest byte
  return word;
}

// Bit 7 of each byte of the result is set where the byte of `word` stops the fill.
uint64_t StopBits(uint64_t word, uint64_t boundaryBytes) {
  const uint64_t differs = word ^ boundaryBytes;
  const uint64_t nonZero = ((differs & kLowBits) + kLowBits) | differs;  // exact per byte
  return (~nonZero & kHighBits) | (word & kHighBits);
}

// The first x in [from, to] whose mark is set (`want` true) or clear; to + 1 when none.
int FindMark(const uint8_t* row, int from, int to, bool want) {
  int x = from;
  for (; x + 8 <= to + 1; x += 8) {
    uint64_t bits = Load(row + x) & kHighBits;
    if (!want) bits = ~bits & kHighBits;
    if (bits != 0) return x + __builtin_ctzll(bits) / 8;
  }
  for (; x <= to; ++x) {
    if (((row[x] & kFillMark) != 0) == want) return x;
  }
  return to + 1;
}

// Sets or clears the mark of row[from..to].
void Mark(uint8_t* row, int from, int to, bool set) {
  int x = from;
  for (; x + 8 <= to + 1; x += 8) {
    uint64_t word = Load(row + x);
    word = set ? word | kHighBits : word & kLowBits;
    std::memcpy(row + x, &word, sizeof word);
  }
  for (; x <= to; ++x)
    row[x] = set ? row[x] | kFillMark : row[x] & static_cast<uint8_t>(~kFillMark);
}

class FillScanner {
 public:
  FillScanner(const uint8_t* row, uint8_t boundary)
      : row_(row), boundary_(boundary), boundaryBytes_(boundary * 0x0101010101010101ULL) {}

  bool Stops(int x) const { return row_[x] == boundary_ || (row_[x] & kFillMark) != 0; }

  // The first x in [from, to] that stops the fill (`want` true) or does not (`want` false);
  // to + 1 when there is none.
  int FindForward(int from, int to, bool want) const {
    int x = from;
    for (; x + 8 <= to + 1; x += 8) {
      uint64_t bits = StopBits(Load(row_ + x), boundaryBytes_);
      if (!want) bits = ~bits & kHighBits;
      if (bits != 0) return x + __builtin_ctzll(bits) / 8;
    }
    for (; x <= to; ++x) {
      if (Stops(x) == want) return x;
    }
    return to + 1;
  }

  // The last x in [downTo, from] that stops the fill; downTo - 1 when there is none.
  int FindStopBackward(int from, int downTo) const {
    int x = from;
    for (; x - 7 >= downTo; x -= 8) {
      const uint64_t bits = StopBits(Load(row_ + x - 7), boundaryBytes_);
      if (bits != 0) return x - 7 + (63 - __builtin_clzll(bits)) / 8;
    }
    for (; x >= downTo; --x) {
      if (Stops(x)) return x;
    }
    return downTo - 1;
  }

 private:
  const uint8_t* row_;
  uint8_t boundary_;
  uint64_t boundaryBytes_;
};

}  // namespace

void FrameBuffer::FloodFill(int x, int y, int boundaryColour) {
  if (!OnScreen(x, y)) return;
  const auto boundary = static_cast<uint8_t>(((boundaryColour % 16) + 16) % 16);
  if (pixels_[Index(x, y)] == boundary) return;
  ++generation_;
  // Scanline fill in two passes. The first marks every reachable pixel, growing each seed to
  // its whole run and seeding the rows above and below once per run of fillable pixels; the
  // mark keeps the fill finite whatever the fill colour. The second paints the marked runs
  // through FillRow, which sees the old colours (text records of changed cells are dropped).
  uint8_t* const pixels = pixels_.data();
  int top = y;
  int bottom = y;
  std::vector<std::pair<int, int>> seeds;
  seeds.emplace_back(x, y);
  while (!seeds.empty()) {
    const auto [sx, sy] = seeds.back();
    seeds.pop_back();
    uint8_t* row = pixels + Index(0, sy);
    const FillScanner scan(row, boundary);
    if (scan.Stops(sx)) continue;
    const int left = scan.FindStopBackward(sx, 0) + 1;
    const int right = scan.FindForward(sx, kScreenWidth - 1, true) - 1;
    Mark(row, left, right, true);
    top = std::min(top, sy);
    bottom = std::max(bottom, sy);
    for (int ny : {sy - 1, sy + 1}) {
      if (ny < 0 || ny >= kScreenHeight) continue;
      const FillScanner next(pixels + Index(0, ny), boundary);
      for (int nx = next.FindForward(left, right, false); nx <= right;
           nx = next.FindForward(nx, right, false)) {
        seeds.emplace_back(nx, ny);
        nx = next.FindForward(nx, right, true);
      }
    }
  }
  for (int py = top; py <= bottom; ++py) {
    uint8_t* row = pixels + Index(0, py);
    for (int px = FindMark(row, 0, kScreenWidth - 1, true); px < kScreenWidth;
         px = FindMark(row, px, kScreenWidth - 1, true)) {
      const int end = FindMark(row, px, kScreenWidth - 1, false);
      Mark(row, px, end - 1, false);
      FillRow(py, px, end - 1, colour_);
      px = end;
    }
  }
}

// ---- fonts and text ----

int FrameBuffer::RegisterFonts(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return -1;
  const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
  if (in.bad()) return -1;
  std::optional<std::vector<RasterFont>> fonts = ReadFonFile(bytes);
  if (!fonts || fonts->empty()) return -1;
  const int count = static_cast<int>(fonts->size());
  AddFonts(std::move(*fonts));
  return count;
}

void FrameBuffer::AddFonts(std::vector<RasterFont> fonts) {
  for (RasterFont& font : fonts) fonts_.push_back(std::move(font));
}

bool FrameBuffer::SelectFont(std::string_view options) {
  if (options.size() < 2 || options[0] != 'n') return false;
  int index = 0;
  for (char c : options.substr(1)) {
    if (c < '0' || c > '9' || index > 1000) return false;
    index = index * 10 + (c - '0');
  }
  if (index >= static_cast<int>(fonts_.size())) return false;
  currentFont_ = index;
  return true;
}

const RasterFont* FrameBuffer::CurrentFont() const {
  if (currentFont_ >= 0) return &fonts_[static_cast<size_t>(currentFont_)];
  return &DefaultFont();
}

void FrameBuffer::MoveTo(int x, int y) {
  textX_ = x;
  textY_ = y;
}

void FrameBuffer::OutText(std::string_view text) {
  const RasterFont& font = *CurrentFont();
  ++generation_;
  for (char c : text) {
    const auto character = static_cast<uint8_t>(c);
    const RasterGlyph* glyph = nullptr;
    if (character >= font.firstChar && character <= font.lastChar &&
        static_cast<size_t>(character - font.firstChar) < font.glyphs.size()) {
      glyph = &font.glyphs[character - font.firstChar];
    }
    if (glyph == nullptr) {
      // Nothing is drawn; the position moves on by the width of the font's default character.
      const size_t fallback = static_cast<size_t>(font.defaultChar - font.firstChar);
      textX_ += fallback < font.glyphs.size() ? font.glyphs[fallback].width : kCellWidth;
      continue;
    }
    DrawGlyph(font, *glyph, character);
    textX_ += glyph->width;
  }
}

void FrameBuffer::DrawGlyph(const RasterFont& font, const RasterGlyph& glyph, uint8_t character) {
  const int bytesPerRow = (glyph.width + 7) / 8;
  const int height = font.pixelHeight;
  if (glyph.bits.size() < static_cast<size_t>(bytesPerRow) * height) return;
  for (int row = 0; row < height; ++row) {
    const int y = textY_ + row;
    if (y < 0 || y >= kScreenHeight) continue;
    const uint8_t* bits = &glyph.bits[static_cast<size_t>(row * bytesPerRow)];
    for (int column = 0; column < glyph.width; ++column) {
      if ((bits[column / 8] & (0x80 >> (column % 8))) != 0) Plot(textX_ + column, y, colour_);
    }
  }
  // Remember the character for the character presenters, in the cell of the glyph's middle.
  const int middle = textY_ + height / 2;
  const int centre = textX_ + glyph.width / 2;
  if (glyph.width > 0 && glyph.width <= kCellWidth && height > 0 && height <= kCellHeight &&
      OnScreen(centre, middle)) {
    const int row = middle / kCellHeight;
    const int column = centre / kCellWidth;
    SetText(
        column, row,
        CellText{true, character, colour_, static_cast<int8_t>(textY_ - row * kCellHeight),
                 static_cast<uint8_t>(height), static_cast<int8_t>(textX_ - column * kCellWidth),
                 static_cast<uint8_t>(glyph.width)});
  }
}

void FrameBuffer::SetText(int column, int row, const CellText& text) {
  CellText& cell = cells_[row * kTextColumns + column];
  if (cell.drawn != text.drawn) {
    rowRecords_[row] = static_cast<uint16_t>(rowRecords_[row] + (text.drawn ? 1 : -1));
  }
  cell = text;
}

// ---- images ----

size_t FrameBuffer::ImageSize(int x1, int y1, int x2, int y2) const {
  Order(x1, x2);
  Order(y1, y2);
  const int width = x2 - x1 + 1;
  const int height = y2 - y1 + 1;
  if (width > 0xFFFF || height > 0xFFFF) return 0;
  return ImageBytes(width, height, WholeCells(x1, y1, width, height));
}

bool FrameBuffer::GetImage(int x1, int y1, int x2, int y2, std::span<uint8_t> buffer) const {
  Order(x1, x2);
  Order(y1, y2);
  const int width = x2 - x1 + 1;
  const int height = y2 - y1 + 1;
  const size_t size = ImageSize(x1, y1, x2, y2);
  if (size == 0 || buffer.size() < size || x1 < INT16_MIN || x1 > INT16_MAX || y1 < INT16_MIN ||
      y1 > INT16_MAX) {
    return false;
  }
  uint8_t* out = buffer.data();
  StoreU16(out, static_cast<uint16_t>(width));
  StoreU16(out + 2, static_cast<uint16_t>(height));
  StoreU16(out + 4, static_cast<uint16_t>(static_cast<int16_t>(x1)));
  StoreU16(out + 6, static_cast<uint16_t>(static_cast<int16_t>(y1)));
  out += kImageHeaderBytes;
  for (int y = y1; y <= y2; ++y) {
    for (int x = x1; x <= x2; ++x) *out++ = OnScreen(x, y) ? pixels_[Index(x, y)] : 0;
  }
  const CellRange cells = WholeCells(x1, y1, width, height);
  for (int row = cells.firstRow; row < cells.firstRow + cells.rows; ++row) {
    for (int column = cells.firstColumn; column < cells.firstColumn + cells.columns; ++column) {
      CellText cell;
      if (row >= 0 && row < kTextRows && column >= 0 && column < kTextColumns) {
        cell = TextAt(column, row);
      }
      *out++ = cell.drawn ? cell.character : 0;
      *out++ = cell.drawn ? static_cast<uint8_t>(0x80 | cell.colour) : 0;
      // Offsets and sizes packed: top + 8 and left + 4, then height - 1 and width - 1.
      *out++ = cell.drawn ? static_cast<uint8_t>((cell.top + 8) | ((cell.left + 4) << 5)) : 0;
      *out++ = cell.drawn ? static_cast<uint8_t>((cell.height - 1) | ((cell.width - 1) << 4)) : 0;
    }
  }
  return true;
}

bool FrameBuffer::PutImage(int x, int y, std::span<const uint8_t> buffer) {
  if (buffer.size() < kImageHeaderBytes) return false;
  ImageHeader header;
  header.width = LoadU16(buffer.data());
  header.height = LoadU16(buffer.data() + 2);
  header.sourceX = static_cast<int16_t>(LoadU16(buffer.data() + 4));
  header.sourceY = static_cast<int16_t>(LoadU16(buffer.data() + 6));
  const CellRange sourceCells =
      WholeCells(header.sourceX, header.sourceY, header.width, header.height);
  if (header.width == 0 || header.height == 0 ||
      buffer.size() < ImageBytes(header.width, header.height, sourceCells)) {
    return false;
  }
  ++generation_;
  const uint8_t* pixels = buffer.data() + kImageHeaderBytes;
  for (int row = 0; row < header.height; ++row) {
    const int py = y + row;
    if (py < 0 || py >= kScreenHeight) continue;
    const int first = std::max(0, -x);
    const int last = std::min<int>(header.width - 1, kScreenWidth - 1 - x);
    if (first > last) continue;
    CopyRow(py, x + first, pixels + static_cast<size_t>(row) * header.width + first,
            last - first + 1);
  }
  // The text records come back with the pixels when the image lands on the same grid phase.
  const int dx = x - header.sourceX;
  const int dy = y - header.sourceY;
  if (dx % kCellWidth != 0 || dy % kCellHeight != 0) return true;
  const uint8_t* records =
      pixels + static_cast<size_t>(header.width) * static_cast<size_t>(header.height);
  for (int row = 0; row < sourceCells.rows; ++row) {
    for (int column = 0; column < sourceCells.columns; ++column, records += kCellRecordBytes) {
      const int targetColumn = sourceCells.firstColumn + column + dx / kCellWidth;
      const int targetRow = sourceCells.firstRow + row + dy / kCellHeight;
      if (targetColumn < 0 || targetColumn >= kTextColumns || targetRow < 0 ||
          targetRow >= kTextRows) {
        continue;
      }
      CellText cell;
      cell.drawn = (records[1] & 0x80) != 0;
      cell.character = records[0];
      cell.colour = static_cast<uint8_t>(records[1] & 0x0F);
      if (cell.drawn) {
        cell.top = static_cast<int8_t>((records[2] & 0x1F) - 8);
        cell.left = static_cast<int8_t>((records[2] >> 5) - 4);
        cell.height = static_cast<uint8_t>((records[3] & 0x0F) + 1);
        cell.width = static_cast<uint8_t>(((records[3] >> 4) & 0x07) + 1);
      }
      SetText(targetColumn, targetRow, cell);
    }
  }
  return true;
}

}  // namespace vortline::platform

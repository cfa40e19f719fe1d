// A small model of a terminal for the tests: it reads the bytes the terminal presenter sends
// (cursor placement, SGR colours in truecolour or 16-colour form, UTF-8 characters) into an
// 80x30 grid, so tests can say what the terminal shows.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/console/cp437.h"
#include "platform/graphics/graphics.h"

namespace vortline::testing {

struct VtCell {
  char32_t glyph = U' ';
  uint32_t foreground = 0xAAAAAA;  // as 0xRRGGBB
  uint32_t background = 0x000000;
};

class VtScreen {
 public:
  static constexpr int kColumns = 80;
  static constexpr int kRows = 30;

  VtScreen() : cells_(kColumns * kRows) {}

  void Feed(std::string_view bytes) {
    for (char c : bytes) Byte(static_cast<uint8_t>(c));
  }

  const VtCell& At(int column, int row) const { return cells_[row * kColumns + column]; }
  // The characters of a row as UTF-8.
  std::string RowText(int row) const {
    std::string out;
    for (int column = 0; column < kColumns; ++column)
      platform::AppendUtf8(At(column, row).glyph, out);
    return out;
  }
  bool alternateScreen() const { return alternate_; }
  bool cursorVisible() const { return cursorVisible_; }
  // Sequences this model does not know, for tests that want none.
  int unknownSequences() const { return unknown_; }

 private:
  void Byte(uint8_t byte) {
    if (inEscape_) {
      sequence_ += static_cast<char>(byte);
      if (sequence_.size() == 1 && byte != '[') {  // not a CSI: ignored
        inEscape_ = false;
        ++unknown_;
      } else if (sequence_.size() > 1 && byte >= 0x40 && byte <= 0x7E) {
        inEscape_ = false;
        Csi(sequence_.substr(1, sequence_.size() - 2), static_cast<char>(byte));
      }
      return;
    }
    if (byte == 0x1B) {
      inEscape_ = true;
      sequence_.clear();
      return;
    }
    char32_t codePoint = 0;
    if (utf8_.Feed(byte, codePoint) != platform::Utf8Decoder::Step::Done) return;
    if (column_ < kColumns && row_ < kRows) {
      cells_[row_ * kColumns + column_] = VtCell{codePoint, foreground_, background_};
    }
    if (column_ < kColumns - 1) ++column_;  // the last column keeps the cursor
  }

  static std::vector<int> Numbers(const std::string& parameters) {
    std::vector<int> numbers;
    int value = 0;
    bool any = false;
    for (char c : parameters) {
      if (c == ';') {
        numbers.push_back(any ? value : 0);
        value = 0;
        any = false;
      } else if (c >= '0' && c <= '9') {
        value = value * 10 + (c - '0');
        any = true;
      }
    }
    numbers.push_back(any ? value : 0);
    return numbers;
  }

  void Csi(const std::string& parameters, char final) {
    if (parameters == "?1049" && (final == 'h' || final == 'l')) {
      alternate_ = final == 'h';
      return;
    }
    if (parameters == "?25" && (final == 'h' || final == 'l')) {
      cursorVisible_ = final == 'h';
      return;
    }
    const std::vector<int> n = Numbers(parameters);
    switch (final) {
      case 'H':
        row_ = std::max(1, n[0]) - 1;
        column_ = std::max(1, n.size() > 1 ? n[1] : 1) - 1;
        return;
      case 'J':
        if (n[0] == 2) cells_.assign(cells_.size(), VtCell{U' ', foreground_, background_});
        return;
      case 'K':  // erase to the end of the line
        for (int column = column_; column < kColumns && row_ < kRows; ++column) {
          cells_[row_ * kColumns + column] = VtCell{U' ', foreground_, background_};
        }
        return;
      case 'm':
        Sgr(n);
        return;
      default:
        ++unknown_;
    }
  }

  void Sgr(const std::vector<int>& n) {
    // ANSI order (black, red, green, yellow, blue, magenta, cyan, white) as VGA colours.
    static constexpr int kVgaOfAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    for (size_t i = 0; i < n.size(); ++i) {
      const int p = n[i];
      if (p == 0) {
        foreground_ = 0xAAAAAA;
        background_ = 0;
      } else if (p == 7) {
        std::swap(foreground_, background_);
      } else if ((p == 38 || p == 48) && i + 4 < n.size() && n[i + 1] == 2) {
        const uint32_t rgb = static_cast<uint32_t>((n[i + 2] << 16) | (n[i + 3] << 8) | n[i + 4]);
        (p == 38 ? foreground_ : background_) = rgb;
        i += 4;
      } else if (p >= 30 && p <= 37) {
        foreground_ = platform::kVgaPalette[kVgaOfAnsi[p - 30]];
      } else if (p >= 90 && p <= 97) {
        foreground_ = platform::kVgaPalette[kVgaOfAnsi[p - 90] + 8];
      } else if (p >= 40 && p <= 47) {
        background_ = platform::kVgaPalette[kVgaOfAnsi[p - 40]];
      } else if (p >= 100 && p <= 107) {
        background_ = platform::kVgaPalette[kVgaOfAnsi[p - 100] + 8];
      } else {
        ++unknown_;
      }
    }
  }

  std::vector<VtCell> cells_;
  int column_ = 0;
  int row_ = 0;
  uint32_t foreground_ = 0xAAAAAA;
  uint32_t background_ = 0;
  bool alternate_ = false;
  bool cursorVisible_ = true;
  bool inEscape_ = false;
  std::string sequence_;
  platform::Utf8Decoder utf8_;
  int unknown_ = 0;
};

}  // namespace vortline::testing

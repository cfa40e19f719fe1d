// Reader for Linux console fonts (PSF version 1 and 2, already unpacked from their .gz), with
// their Unicode tables: which code points each glyph shows.
//
// PSF1: 4-byte header (0x36 0x04, mode, bytes per glyph), 256 or 512 glyphs 8 pixels wide, then
// (mode bit 1) per glyph a list of 16-bit code points ending in 0xFFFF, 0xFFFE starting the
// glyph's multi-code-point sequences. PSF2: 32-byte header (magic, version, header size, flags,
// glyph count, bytes per glyph, height, width), the glyphs, then (flag bit 0) per glyph UTF-8
// code points ending in 0xFF, 0xFE starting sequences. Sequences are not read (a glyph for a
// single character is what is looked up).
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <span>
#include <vector>

namespace vortline::tools {

struct PsfFont {
  unsigned width = 0;
  unsigned height = 0;
  unsigned bytesPerRow = 0;
  std::vector<std::vector<uint8_t>> glyphs;  // height rows of bytesPerRow, MSB leftmost
  std::map<char32_t, size_t> glyphOf;        // first glyph listed for a code point
};

// nullopt when the bytes are not a whole PSF1/PSF2 font or their Unicode table is damaged.
std::optional<PsfFont> ReadPsf(std::span<const uint8_t> bytes);

}  // namespace vortline::tools

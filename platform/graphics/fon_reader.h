// Reader for Windows .FON font files: an NE ("new executable") container whose RT_FONT
// resources are raster fonts in the FNT 2.0 or 3.0 layout.
//
// What is read: the MZ stub's pointer to the NE header, the NE resource table (alignment shift,
// type records, resource entries), and in each RT_FONT resource the FNT header, the character
// table and the glyph bitmaps. FNT bitmaps are stored column by column (each 8-pixel-wide
// column of a glyph is pixelHeight bytes, top to bottom); they are returned row by row.
//
// Every offset and count is checked against the bytes it points into; a file that breaks any of
// them is a failed read, never a read outside the span. Left out: vector fonts (dfType bit 0)
// and colour fonts (FNT 3.0 dfFlags 0x20/0x40/0x80) are skipped, not read; FNT 1.0 and bare
// .FNT files without the NE container are not accepted; the PE form of .FON is not read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace vortline::platform {

struct RasterGlyph {
  uint16_t width = 0;
  std::vector<uint8_t> bits;  // pixelHeight rows, each (width+7)/8 bytes, MSB = leftmost pixel
};

struct RasterFont {
  std::string faceName;
  uint16_t pixelHeight = 0;
  uint16_t ascent = 0;
  uint8_t firstChar = 0, lastChar = 0, defaultChar = 0;  // defaultChar: a character code (the
                                                         // file keeps it relative to firstChar)
  std::vector<RasterGlyph> glyphs;                       // glyphs[c - firstChar]
};

// Every raster font of a .FON file; nullopt when the file is malformed or holds no raster font.
std::optional<std::vector<RasterFont>> ReadFonFile(std::span<const uint8_t> bytes);

}  // namespace vortline::platform

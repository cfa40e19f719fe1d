// The built-in default font: code page 437 in 8x8 cells, the rows made at build time from the
// console fonts (default_font_rows.cpp in the build directory).
#include "platform/graphics/default_font.h"

#include <iterator>

namespace vortline::platform {

extern const uint8_t kDefaultFontRows[256][8];

const RasterFont& DefaultFont() {
  static const RasterFont font = [] {
    RasterFont f;
    f.faceName = "Default";
    f.pixelHeight = 8;
    f.ascent = 7;
    f.firstChar = 0;
    f.lastChar = 255;
    f.defaultChar = 0;
    for (const auto& rows : kDefaultFontRows) {
      f.glyphs.push_back(RasterGlyph{8, std::vector<uint8_t>(std::begin(rows), std::end(rows))});
    }
    return f;
  }();
  return font;
}

}  // namespace vortline::platform

// The built-in default font. It has no glyphs yet: text drawn with it leaves no pixels, but the
// text records of the cells are kept, so the character presenters still show the characters.
#include "platform/graphics/default_font.h"

namespace vortline::platform {

const RasterFont& DefaultFont() {
  static const RasterFont font = [] {
    RasterFont f;
    f.faceName = "Default";
    f.pixelHeight = 8;
    f.ascent = 7;
    f.firstChar = 0;
    f.lastChar = 255;
    f.defaultChar = 0;
    f.glyphs.assign(256, RasterGlyph{8, std::vector<uint8_t>(8, 0)});
    return f;
  }();
  return font;
}

}  // namespace vortline::platform

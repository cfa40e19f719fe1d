// Fuzz target: any bytes as a .FON file. The reader must return (a font list or nullopt)
// without reading outside the input; what it returns must be consistent with itself.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/graphics/fon_reader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto fonts = vortline::platform::ReadFonFile(std::span(data, size));
  if (!fonts) return 0;
  if (fonts->empty()) std::abort();
  for (const auto& font : *fonts) {
    if (font.pixelHeight == 0 || font.lastChar < font.firstChar) std::abort();
    if (font.glyphs.size() != size_t{font.lastChar} - font.firstChar + 1u) std::abort();
    for (const auto& glyph : font.glyphs) {
      if (glyph.bits.size() != (glyph.width + 7u) / 8u * font.pixelHeight) std::abort();
    }
  }
  return 0;
}

// Looks up each code page 437 character in the console fonts' Unicode tables.
#include "tools/font/cp437_face.h"

#include <cstdio>

#include "platform/console/cp437.h"

namespace vortline::tools {
namespace {

constexpr unsigned kCellWidth = 8;

// Code points console fonts list for a code page 437 glyph instead of the one our table gives:
// the pointers 0x10 and 0x11 are often under the "black right/left-pointing triangle".
struct Equivalent {
  char32_t codePoint;
  char32_t alternative;
};
constexpr Equivalent kEquivalents[] = {{0x25BA, 0x25B6}, {0x25C4, 0x25C0}};

std::optional<size_t> Find(const PsfFont& font, char32_t codePoint) {
  if (const auto it = font.glyphOf.find(codePoint); it != font.glyphOf.end()) return it->second;
  for (const Equivalent& e : kEquivalents) {
    if (e.codePoint != codePoint) continue;
    if (const auto it = font.glyphOf.find(e.alternative); it != font.glyphOf.end()) {
      return it->second;
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<platform::RasterFont> BuildCp437Face(const std::vector<PsfFont>& sources,
                                                   std::string* error, unsigned height,
                                                   bool blankMissing) {
  for (const PsfFont& s : sources) {
    if (s.width != kCellWidth || s.height != height) {
      if (error != nullptr) *error = "a source font is not 8x" + std::to_string(height);
      return std::nullopt;
    }
  }
  platform::RasterFont face;
  face.faceName = kFaceName;
  face.pixelHeight = static_cast<uint16_t>(height);
  face.ascent = kFaceAscent;
  face.firstChar = kFaceFirstChar;
  face.lastChar = kFaceLastChar;
  face.defaultChar = ' ';
  std::string missing;
  for (unsigned c = kFaceFirstChar; c <= kFaceLastChar; ++c) {
    const char32_t codePoint = platform::Cp437Glyph(static_cast<uint8_t>(c));
    platform::RasterGlyph glyph{kCellWidth, {}};
    for (const PsfFont& s : sources) {
      if (const auto g = Find(s, codePoint)) {
        glyph.bits = s.glyphs[*g];
        break;
      }
    }
    if (glyph.bits.empty()) {
      char text[24];
      std::snprintf(text, sizeof text, " 0x%02X (U+%04X)", c, static_cast<unsigned>(codePoint));
      missing += text;
      glyph.bits.assign(height, 0);
    }
    face.glyphs.push_back(std::move(glyph));
  }
  if (!missing.empty()) {
    if (error != nullptr) *error = "no glyph in the source fonts for" + missing;
    if (!blankMissing) return std::nullopt;
  }
  return face;
}

}  // namespace vortline::tools

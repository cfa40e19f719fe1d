// Reads PSF1 and PSF2 console fonts and their Unicode tables.
#include "tools/font/psf_reader.h"

namespace vortline::tools {
namespace {

constexpr uint8_t kPsf1Magic[] = {0x36, 0x04};
constexpr uint8_t kPsf1Mode512 = 0x01;
constexpr uint8_t kPsf1ModeHasTable = 0x02;
constexpr uint8_t kPsf2Magic[] = {0x72, 0xB5, 0x4A, 0x86};
constexpr uint32_t kPsf2HasTable = 0x01;
constexpr size_t kPsf2HeaderBytes = 32;

uint32_t Le32(std::span<const uint8_t> b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
         static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

bool TakeGlyphs(std::span<const uint8_t> bytes, size_t at, size_t count, size_t glyphBytes,
                PsfFont& font) {
  if (glyphBytes != size_t{font.bytesPerRow} * font.height || font.height == 0) return false;
  if (at > bytes.size() || count > (bytes.size() - at) / glyphBytes) return false;
  for (size_t k = 0; k < count; ++k) {
    const auto* g = bytes.data() + at + k * glyphBytes;
    font.glyphs.emplace_back(g, g + glyphBytes);
  }
  return true;
}

void Map(PsfFont& font, char32_t codePoint, size_t glyph) {
  font.glyphOf.emplace(codePoint, glyph);  // the first glyph named for it stays
}

// PSF1 table: 16-bit code points; 0xFFFF ends a glyph's entry, 0xFFFE starts its sequences.
bool ReadPsf1Table(std::span<const uint8_t> t, PsfFont& font) {
  size_t at = 0;
  for (size_t glyph = 0; glyph < font.glyphs.size(); ++glyph) {
    bool inSequences = false;
    for (;;) {
      if (t.size() - at < 2) return false;
      const uint16_t u = static_cast<uint16_t>(t[at] | t[at + 1] << 8);
      at += 2;
      if (u == 0xFFFF) break;
      if (u == 0xFFFE) inSequences = true;
      if (!inSequences) Map(font, u, glyph);
    }
  }
  return true;
}

// PSF2 table: UTF-8; 0xFF ends a glyph's entry, 0xFE starts its sequences.
bool ReadPsf2Table(std::span<const uint8_t> t, PsfFont& font) {
  size_t at = 0;
  for (size_t glyph = 0; glyph < font.glyphs.size(); ++glyph) {
    bool inSequences = false;
    for (;;) {
      if (at >= t.size()) return false;
      const uint8_t lead = t[at];
      if (lead == 0xFF) {
        ++at;
        break;
      }
      if (lead == 0xFE) {
        inSequences = true;
        ++at;
        continue;
      }
      const size_t length = lead < 0x80    ? 1
                            : lead >= 0xF0 ? 4
                            : lead >= 0xE0 ? 3
                            : lead >= 0xC0 ? 2
                                           : 0;
      if (length == 0 || t.size() - at < length) return false;
      char32_t cp = length == 1 ? lead : lead & (0x7F >> length);
      for (size_t k = 1; k < length; ++k) {
        if ((t[at + k] & 0xC0) != 0x80) return false;
        cp = cp << 6 | (t[at + k] & 0x3F);
      }
      at += length;
      if (!inSequences) Map(font, cp, glyph);
    }
  }
  return true;
}

}  // namespace

std::optional<PsfFont> ReadPsf(std::span<const uint8_t> b) {
  PsfFont font;
  if (b.size() >= 4 && b[0] == kPsf1Magic[0] && b[1] == kPsf1Magic[1]) {
    const uint8_t mode = b[2];
    font.width = 8;
    font.bytesPerRow = 1;
    font.height = b[3];
    const size_t count = (mode & kPsf1Mode512) ? 512 : 256;
    if (!TakeGlyphs(b, 4, count, font.height, font)) return std::nullopt;
    if ((mode & kPsf1ModeHasTable) && !ReadPsf1Table(b.subspan(4 + count * font.height), font)) {
      return std::nullopt;
    }
    return font;
  }
  if (b.size() >= kPsf2HeaderBytes &&
      std::equal(std::begin(kPsf2Magic), std::end(kPsf2Magic), b.begin())) {
    const uint32_t headerBytes = Le32(b, 8), flags = Le32(b, 12), count = Le32(b, 16);
    const uint32_t glyphBytes = Le32(b, 20);
    font.height = Le32(b, 24);
    font.width = Le32(b, 28);
    font.bytesPerRow = (font.width + 7) / 8;
    if (headerBytes < kPsf2HeaderBytes || font.width == 0 || font.width > 64 || font.height > 256) {
      return std::nullopt;
    }
    if (!TakeGlyphs(b, headerBytes, count, glyphBytes, font)) return std::nullopt;
    if ((flags & kPsf2HasTable) &&
        !ReadPsf2Table(b.subspan(headerBytes + size_t{count} * glyphBytes), font)) {
      return std::nullopt;
    }
    return font;
  }
  return std::nullopt;
}

}  // namespace vortline::tools

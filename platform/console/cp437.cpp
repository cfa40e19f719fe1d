// Code page 437 glyph table and the UTF-8 conversions built on it.
#include "platform/console/cp437.h"

#include <array>

namespace vortline::platform {
namespace {

// Glyphs of 0x00-0x1F.
constexpr std::array<char32_t, 32> kLowGlyphs = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};

// Glyphs of 0x80-0xFF.
constexpr std::array<char32_t, 128> kHighGlyphs = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

constexpr char32_t kHouseGlyph = 0x2302;  // 0x7F

bool IsConsoleControl(uint8_t byte) {
  return byte == 0x07 || byte == 0x08 || byte == 0x09 || byte == 0x0A || byte == 0x0D;
}

}  // namespace

char32_t Cp437Glyph(uint8_t byte) {
  if (byte < 0x20) return kLowGlyphs[byte];
  if (byte == 0x7F) return kHouseGlyph;
  if (byte < 0x80) return byte;
  return kHighGlyphs[byte - 0x80];
}

std::optional<uint8_t> Cp437FromUnicode(char32_t codePoint) {
  if (codePoint >= 0x20 && codePoint < 0x7F) return static_cast<uint8_t>(codePoint);
  for (unsigned byte = 0x80; byte <= 0xFF; ++byte) {
    if (kHighGlyphs[byte - 0x80] == codePoint) return static_cast<uint8_t>(byte);
  }
  return std::nullopt;
}

void AppendUtf8(char32_t codePoint, std::string& out) {
  const auto put = [&out](uint32_t value) { out.push_back(static_cast<char>(value)); };
  const uint32_t c = codePoint;
  if (c < 0x80) {
    put(c);
  } else if (c < 0x800) {
    put(0xC0 | (c >> 6));
    put(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    put(0xE0 | (c >> 12));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  } else {
    put(0xF0 | (c >> 18));
    put(0x80 | ((c >> 12) & 0x3F));
    put(0x80 | ((c >> 6) & 0x3F));
    put(0x80 | (c & 0x3F));
  }
}

Utf8Decoder::Step Utf8Decoder::Feed(uint8_t byte, char32_t& codePoint) {
  const bool continuation = (byte & 0xC0) == 0x80;
  if (remaining_ > 0) {
    if (!continuation) {
      remaining_ = 0;
      return Step::Invalid;
    }
    value_ = (value_ << 6) | (byte & 0x3Fu);
    if (--remaining_ > 0) return Step::NeedMore;
    codePoint = value_;
    return Step::Done;
  }
  if (byte < 0x80) {
    codePoint = byte;
    return Step::Done;
  }
  if (continuation || byte >= 0xF8) return Step::Invalid;
  remaining_ = byte >= 0xF0 ? 3 : (byte >= 0xE0 ? 2 : 1);
  value_ = byte & (0x3Fu >> remaining_);
  return Step::NeedMore;
}

std::optional<char32_t> SingleCodePoint(std::string_view text) {
  Utf8Decoder decoder;
  for (size_t i = 0; i < text.size(); ++i) {
    char32_t codePoint = 0;
    switch (decoder.Feed(static_cast<uint8_t>(text[i]), codePoint)) {
      case Utf8Decoder::Step::NeedMore:
        break;
      case Utf8Decoder::Step::Done:
        if (i + 1 == text.size()) return codePoint;
        return std::nullopt;
      case Utf8Decoder::Step::Invalid:
        return std::nullopt;
    }
  }
  return std::nullopt;
}

std::string Cp437ToUtf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    const auto byte = static_cast<uint8_t>(ch);
    if (IsConsoleControl(byte)) {
      out.push_back(ch);
    } else {
      AppendUtf8(Cp437Glyph(byte), out);
    }
  }
  return out;
}

}  // namespace vortline::platform

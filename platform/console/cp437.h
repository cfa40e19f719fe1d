// Code page 437, the character set of the PC text screen: the glyph of each byte as a Unicode
// code point, and the conversions between byte strings and UTF-8 that the console (output to a
// terminal) and the keyboard (typed characters) need.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace vortline::platform {

// The glyph the PC text screen shows for a byte. The bytes 0x01-0x1F and 0x7F have glyphs of
// their own (0x10 is the right-pointing triangle of the report lines); 0x00 shows as a blank.
char32_t Cp437Glyph(uint8_t byte);

// The byte whose glyph is `codePoint`, if code page 437 has one (ASCII maps to itself).
std::optional<uint8_t> Cp437FromUnicode(char32_t codePoint);

// Appends the UTF-8 form of `codePoint` to `out`.
void AppendUtf8(char32_t codePoint, std::string& out);

// Decodes UTF-8 one byte at a time.
class Utf8Decoder {
 public:
  enum class Step {
    NeedMore,  // the byte began or continued a sequence
    Done,      // `codePoint` holds the character the byte completed
    Invalid,   // the byte cannot stand here; the decoder starts afresh and did not take it
  };
  Step Feed(uint8_t byte, char32_t& codePoint);
  bool InSequence() const { return remaining_ > 0; }

 private:
  char32_t value_ = 0;
  int remaining_ = 0;
};

// The one character `text` encodes in UTF-8, if it is exactly one.
std::optional<char32_t> SingleCodePoint(std::string_view text);

// Converts console bytes to UTF-8 for a terminal. The control bytes the console acts on (bell,
// backspace, tab, line feed, carriage return) pass through; every other byte becomes its glyph,
// so a stray escape byte in a file name cannot reach the terminal as a control sequence.
std::string Cp437ToUtf8(std::string_view bytes);

}  // namespace vortline::platform

// The message helpers: hexadecimal numbers as every message writes them, and upper-casing that
// touches the ASCII letters alone.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/text/hex.h"
#include "platform/text/upper_case.h"

namespace vortline::text {
namespace {

struct HexCase {
  uint64_t value;
  int minDigits;
  const char* expected;
};

TEST(Hex, PrefixUpperCaseDigitsAndAtLeastTheWidthAsked) {
  const HexCase cases[] = {
      {0, 1, "0x0"},
      {0x1F, 1, "0x1F"},
      {0xabcdef, 1, "0xABCDEF"},
      {0x5, 2, "0x05"},
      {0x1234, 2, "0x1234"},  // a width is a minimum: nothing is cut off
      {0x1F, 8, "0x0000001F"},
      {0xFFFFFFFFu, 8, "0xFFFFFFFF"},
      {0x100000000ull, 8, "0x100000000"},  // past 32 bits (the executor's addresses)
      {UINT64_MAX, 1, "0xFFFFFFFFFFFFFFFF"},
  };
  for (const HexCase& c : cases) {
    EXPECT_EQ(Hex(c.value, c.minDigits), c.expected) << c.value << " in " << c.minDigits;
  }
}

TEST(UpperCased, AsciiLettersOnly) {
  EXPECT_EQ(UpperCased("sst39sf020a /a /sSaved.rom"), "SST39SF020A /A /SSAVED.ROM");
  EXPECT_EQ(UpperCased(""), "");
  // Code page 437 letters (0x81 u-umlaut, 0xA4 n-tilde) and bytes next to the ASCII letters stay.
  EXPECT_EQ(UpperCased("\x81\xA4@[`{"), "\x81\xA4@[`{");
}

}  // namespace
}  // namespace vortline::text

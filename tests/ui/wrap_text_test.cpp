// WrapText: lines of exactly `width` columns ending in the "\n" escape, escape pairs taking no
// column, words cut only when longer than a line.
#include <gtest/gtest.h>

#include <string>

#include "ui/text.h"

namespace vortline::ui {
namespace {

struct WrapCase {
  const char* name;
  const char* text;  // null: no text
  int width;
  int maxLines;
  std::string wrapped;
  int breaks;
};

class WrapTextCases : public ::testing::TestWithParam<WrapCase> {};

TEST_P(WrapTextCases, BreaksAndPads) {
  const WrapCase& c = GetParam();
  std::string dest = "left over";
  EXPECT_EQ(WrapText(dest, c.text, c.width, c.maxLines), c.breaks);
  EXPECT_EQ(dest, c.wrapped);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, WrapTextCases,
    ::testing::Values(
        WrapCase{"Null", nullptr, 10, 5, "", 0}, WrapCase{"Empty", "", 10, 5, "", 0},
        WrapCase{"FitsAndIsPadded", "ab cd", 10, 5, "ab cd     ", 0},
        // The main menu's help texts: escapes take no column, "\n" inside a word does not
        // restart the count; 43 columns padded to 49.
        WrapCase{"HelpTextOfFile", R"([\EEnter\O]\nInput BIOS file name to load or save)", 49, 5,
                 std::string(R"([\EEnter\O]\nInput BIOS file name to load or save)") + "      ", 0},
        WrapCase{"WordMovesToNextLine", "aaa bbb ccc", 7, 5, R"(aaa bbb\nccc    )", 1},
        // A word that ends a line exactly drops the space after it.
        WrapCase{"SpaceDroppedAtLineEnd", "abcd efg", 4, 5, R"(abcd\nefg )", 1},
        WrapCase{"ShortLinePaddedBeforeBreak", "ab cdefg", 6, 5, R"(ab    \ncdefg )", 1},
        // A word longer than a whole line is cut at the end of the line and carries on.
        WrapCase{"OverLongWordCut", "abcdefghijkl", 5, 5, R"(abcde\nfghij\nkl   )", 2},
        WrapCase{"OverLongWordCutMidLine", "ab cdefghij", 5, 5, R"(ab cd\nefghi\nj    )", 2},
        WrapCase{"EscapesCarriedWithTheirWord", R"(\Eab\O cd)", 3, 5, R"(\Eab\O \ncd )", 1},
        // A doubled backslash draws one backslash and so takes a column.
        WrapCase{"DoubledBackslashTakesAColumn", R"(a\\b cd)", 3, 5, R"(a\\b\ncd )", 1},
        // At most maxLines breaks: the text after the last one is not copied.
        WrapCase{"StopsAfterMaxLines", "aa bb cc dd", 2, 2, R"(aa\nbb\n)", 2},
        WrapCase{"NoBreaksAllowed", "aa bb", 2, 0, "", 0}),
    [](const ::testing::TestParamInfo<WrapCase>& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace vortline::ui

// The text screen model, its echo (raw bytes and terminal UTF-8) and the code page 437 table.
#include "platform/console/console.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/console/cp437.h"
#include "tests/console/captured_echo.h"

namespace vortline::platform {
namespace {

// A console over a low megabyte of its own, echoing into a temporary file.
class ConsoleTest : public ::testing::Test {
 protected:
  explicit ConsoleTest(EchoMode mode = EchoMode::Raw, Charset charset = Charset::Cp437)
      : console_(low_.data(), echo_.Fd(), mode, charset) {}

  std::string Echoed() const { return echo_.Bytes(); }
  std::string Row(int row) const { return console_.RowText(row); }
  static std::string Padded(std::string text) {
    text.resize(Console::kColumns, ' ');
    return text;
  }

  std::vector<uint8_t> low_ = std::vector<uint8_t>(0x100000);
  testing::CapturedEcho echo_;
  Console console_;
};

TEST_F(ConsoleTest, StartsBlankWithTheCursorHomeAndUnderlined) {
  EXPECT_EQ(console_.Row(), 1);
  EXPECT_EQ(console_.Column(), 1);
  EXPECT_EQ(console_.CursorShape(), Console::kCursorUnderline);
  for (int row = 1; row <= Console::kRows; ++row) EXPECT_EQ(Row(row), Padded(""));
  EXPECT_EQ(console_.AttributeAt(25, 80), 0x07);
  EXPECT_EQ(low_[0x449], 3);  // colour text mode in the BIOS data area
}

TEST_F(ConsoleTest, CellsAreTheMachinesTextBuffer) {
  console_.SetPosition(3, 5);
  console_.Write("AB");
  EXPECT_EQ(low_[0xB8000 + (2 * 80 + 4) * 2], 'A');
  EXPECT_EQ(low_[0xB8000 + (2 * 80 + 5) * 2], 'B');
  EXPECT_EQ(low_[0xB8000 + (2 * 80 + 5) * 2 + 1], 0x07);
  // Module code writes the buffer directly (progress markers); the model sees it.
  low_[0xB8000 + (24 * 80 + 31) * 2] = 0xAF;
  EXPECT_EQ(console_.CharacterAt(25, 32), 0xAF);
  // The cursor lives in the BIOS data area: column, then row, from 0.
  EXPECT_EQ(low_[0x450], 6);
  EXPECT_EQ(low_[0x451], 2);
}

TEST_F(ConsoleTest, ControlBytesActAsOnTheDosConsole) {
  console_.Write("ab\ncd\rX\tY\bZ\a!");
  EXPECT_EQ(Row(1), Padded("ab"));
  EXPECT_EQ(Row(2), Padded("X       Z!"));  // the tab writes blanks over "d"
  EXPECT_EQ(console_.Column(), 11);
}

TEST_F(ConsoleTest, GlyphBytesAreStoredAsTheyAre) {
  console_.Write("\x10 \x04\xDA\xC4\x1B");
  EXPECT_EQ(Row(1), Padded("\x10 \x04\xDA\xC4\x1B"));
}

TEST_F(ConsoleTest, LastColumnWrapsToTheNextLine) {
  console_.Write(std::string(80, 'a') + "b");
  EXPECT_EQ(Row(1), std::string(80, 'a'));
  EXPECT_EQ(Row(2), Padded("b"));
  EXPECT_EQ(console_.Row(), 2);
  EXPECT_EQ(console_.Column(), 2);
}

TEST_F(ConsoleTest, NewLineBelowTheLastRowScrollsUp) {
  for (int line = 1; line <= 26; ++line) console_.Printf("line %d\n", line);
  EXPECT_EQ(Row(1), Padded("line 3"));
  EXPECT_EQ(Row(24), Padded("line 26"));
  EXPECT_EQ(Row(25), Padded(""));
  EXPECT_EQ(console_.Row(), 25);
  EXPECT_EQ(console_.Column(), 1);
}

TEST_F(ConsoleTest, FullLastRowScrollsWhenItsLastCellIsWritten) {
  console_.SetPosition(1, 1);
  console_.Write("top");
  console_.SetPosition(25, 1);
  console_.Write(std::string(80, 'z'));
  EXPECT_EQ(Row(24), std::string(80, 'z'));
  EXPECT_EQ(Row(1), Padded(""));  // "top" scrolled off
  EXPECT_EQ(console_.Row(), 25);
  EXPECT_EQ(console_.Column(), 1);
}

TEST_F(ConsoleTest, PositionsOutsideTheScreenAreClamped) {
  struct Case {
    int row, column, expectedRow, expectedColumn;
  };
  for (const Case& c : {Case{26, 1, 25, 1}, Case{43, 90, 25, 80}, Case{0, 0, 1, 1},
                        Case{-3, 40, 1, 40}, Case{12, 40, 12, 40}}) {
    console_.SetPosition(c.row, c.column);
    EXPECT_EQ(console_.Row(), c.expectedRow) << c.row;
    EXPECT_EQ(console_.Column(), c.expectedColumn) << c.column;
  }
}

TEST_F(ConsoleTest, RawEchoIsExactlyTheBytesWritten) {
  console_.Printf("\x10 Error %d - %s\n", 22, "Flash ROM verify error");
  console_.SetPosition(10, 5);  // positioning is not part of the byte stream
  console_.SetCursorShape(Console::kCursorHidden);
  console_.Printf("%-4d|%10c|\xDA\xC4", 7, ' ');
  EXPECT_EQ(Echoed(), "\x10 Error 22 - Flash ROM verify error\n7   |          |\xDA\xC4");
}

TEST_F(ConsoleTest, PrintfHandlesLongOutput) {
  const std::string text(5000, 'q');
  console_.Printf("%s!", text.c_str());
  EXPECT_EQ(Echoed(), text + "!");
}

TEST_F(ConsoleTest, CursorShapeIsKeptInTheBiosDataArea) {
  console_.SetCursorShape(Console::kCursorHidden);
  EXPECT_EQ(console_.CursorShape(), 0x2000);
  EXPECT_EQ(low_[0x461], 0x20);  // start line
  EXPECT_EQ(low_[0x460], 0x00);  // end line
  console_.SetCursorShape(Console::kCursorUnderline);
  EXPECT_EQ(console_.CursorShape(), 0x0607);
}

class TerminalConsoleTest : public ConsoleTest {
 protected:
  TerminalConsoleTest() : ConsoleTest(EchoMode::Terminal, Charset::Utf8) {}
};

TEST_F(TerminalConsoleTest, EchoIsUtf8AndEscapeBytesCannotReachTheTerminal) {
  console_.Write("\x10 \xDA\xC4\xBF\x04 \x1B[2J\n");
  EXPECT_EQ(Echoed(), "\u25BA \u250C\u2500\u2510\u2666 \u2190[2J\n");
  EXPECT_EQ(Row(1), Padded("\x10 \xDA\xC4\xBF\x04 \x1B[2J"));  // the model keeps the bytes
}

TEST_F(TerminalConsoleTest, PositioningAndCursorShapeBecomeEscapeSequences) {
  console_.SetPosition(3, 5);  // two rows down, then to column 5
  console_.SetPosition(2, 1);  // one row up, to the line's start
  console_.SetCursorShape(Console::kCursorHidden);
  console_.SetCursorShape(Console::kCursorUnderline);
  EXPECT_EQ(Echoed(), "\n\n\r\x1b[4C\x1b[1A\r\x1b[?25l\x1b[?25h");
}

// A log of a run piped into a file is text in a UTF-8 locale: the same glyphs as on a terminal,
// no cursor movements.
class Utf8PipeConsoleTest : public ConsoleTest {
 protected:
  Utf8PipeConsoleTest() : ConsoleTest(EchoMode::Raw, Charset::Utf8) {}
};

TEST_F(Utf8PipeConsoleTest, EchoIsUtf8WithoutCursorMovements) {
  console_.Write("\x10 Error 3 - \xDA\xC4\n");
  console_.SetPosition(5, 10);
  console_.SetCursorShape(Console::kCursorHidden);
  console_.Write("\xAF");
  EXPECT_EQ(Echoed(), "\u25BA Error 3 - \u250C\u2500\n\u00BB");
}

class Cp437TerminalConsoleTest : public ConsoleTest {
 protected:
  Cp437TerminalConsoleTest() : ConsoleTest(EchoMode::Terminal, Charset::Cp437) {}
};

TEST_F(Cp437TerminalConsoleTest, BytesGoOutAsTheyAreButNoControlByteReachesTheTerminal) {
  console_.Write("\x10 \xDA\xC4 \x1B[2J\tx\n");
  EXPECT_EQ(Echoed(), "? \xDA\xC4 ?[2J\tx\n");
}

struct CharsetCase {
  const char* name;
  const char* forced;  // VORTLINE_CHARSET, or empty
  const char* locale;  // LC_ALL
  Charset expected;
};

class ConsoleCharsetTest : public ::testing::TestWithParam<CharsetCase> {};

TEST_P(ConsoleCharsetTest, FollowsTheLocaleUnlessTold) {
  const CharsetCase& c = GetParam();
  const std::string savedAll = std::getenv("LC_ALL") ? std::getenv("LC_ALL") : "";
  setenv("LC_ALL", c.locale, 1);
  const Charset got = ConsoleCharset(RunSettings{.charset = c.forced});
  if (savedAll.empty())
    unsetenv("LC_ALL");
  else
    setenv("LC_ALL", savedAll.c_str(), 1);
  EXPECT_EQ(got, c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ConsoleCharsetTest,
    ::testing::Values(CharsetCase{"utf8_locale", "", "C.UTF-8", Charset::Utf8},
                      CharsetCase{"c_locale", "", "C", Charset::Cp437},
                      CharsetCase{"forced_cp437", "cp437", "C.UTF-8", Charset::Cp437},
                      CharsetCase{"forced_utf8", "utf8", "C", Charset::Utf8},
                      CharsetCase{"unknown_value", "latin1", "C.UTF-8", Charset::Utf8}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Cp437, GlyphsOfTheBytesTheProgramPrints) {
  EXPECT_EQ(Cp437Glyph(0x10), U'\u25BA');
  EXPECT_EQ(Cp437Glyph(0x04), U'\u2666');
  EXPECT_EQ(Cp437Glyph(0xB3), U'\u2502');
  EXPECT_EQ(Cp437Glyph(0xC3), U'\u251C');
  EXPECT_EQ(Cp437Glyph(0xB4), U'\u2524');
  EXPECT_EQ(Cp437Glyph(0xD9), U'\u2518');
  EXPECT_EQ(Cp437Glyph(0xAF), U'\u00BB');
  EXPECT_EQ(Cp437Glyph('A'), U'A');
  EXPECT_EQ(Cp437Glyph(0x00), U' ');
}

TEST(Cp437, EveryPrintableByteRoundTrips) {
  for (unsigned byte = 0x20; byte <= 0xFF; ++byte) {
    if (byte == 0x7F) continue;
    EXPECT_EQ(Cp437FromUnicode(Cp437Glyph(static_cast<uint8_t>(byte))), byte) << byte;
  }
  EXPECT_FALSE(Cp437FromUnicode(U'\u20AC').has_value());  // the euro sign is not in it
}

}  // namespace
}  // namespace vortline::platform

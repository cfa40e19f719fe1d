// Message table, error index and the console report lines.
#include "run/messages.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "tests/console/captured_echo.h"

namespace vortline::run {
namespace {

// Every error number with the text users see for it: the error index and the message table
// checked together.
struct ErrorRow {
  int code;
  // Position in the message table, which cannot be computed from the code: 17 maps to 62, 18 to 85
  // and 19 to 63.
  uint16_t index;
  const char* text;
};
// A new error code needs a row here, because the test below compares the number of rows with
// kErrorCodeCount.
constexpr ErrorRow kErrorRows[] = {
    {0, 72, "BIOS Update Completed -Pass"},
    {1, 46, "Memory allocation error"},
    {2, 47, "File creation error"},
    {3, 48, "File not found"},
    {4, 49, "File I/O error"},
    {5, 50, "Disk full"},
    {6, 51, "BIOS file size error. Please Download the 4MB BIOS file."},
    {7, 52, "BIOS file size error. Please Download the 2MB BIOS file."},
    {8, 53, "BIOS file is incorrect"},
    {9, 54, "BIOS file checksum is bad"},
    {10, 55, "BIOS tag error"},
    {11, 56, "Load CMOS default failed"},
    {12, 57, "Module size error"},
    {13, 58, "Module format error"},
    {14, 59, "Module ID error"},
    {15, 60, "The program file is not in current directory"},
    {16, 61, "Save Module failed"},
    {17, 62, "Save Flag failed"},
    {18, 85, "Chipset isn't available"},
    {19, 63, "Flash ROM read error"},
    {20, 64, "Flash ROM program error"},
    {21, 65, "Flash ROM erase error"},
    {22, 66, "Flash ROM verify error"},
    {23, 67, "BIOS Module not found"},
    {24, 68, "The input file is not correctly Flash utility"},
    {25, 69, "The input file may not be a BIOS file"},
    {26, 70, "BIOS file may not be properly for current MB"},
    {27, 101, "Update DMI..."},
    {28, 102, "MB mismatch!"},
    {29, 103, "Utility does not flash Boot Block"},
    {30, 104, "Flash part isn't available"},
};

TEST(ErrorIndex, EveryCodeMapsToItsText) {
  // Checked before the loop, which visits only the rows present and would pass over a code that
  // has none.
  ASSERT_EQ(std::size(kErrorRows), static_cast<size_t>(kErrorCodeCount));
  for (const ErrorRow& row : kErrorRows) {
    SCOPED_TRACE(row.code);
    // The row is checked three ways: the index stored for the code, the text reached through the
    // code, and the text reached directly by index. A failure in just one shows which side is off.
    EXPECT_EQ(kErrorMessageIndex[static_cast<size_t>(row.code)], row.index);
    EXPECT_STREQ(ErrorText(static_cast<ErrorCode>(row.code)), row.text);
    EXPECT_STREQ(MessageText(row.index), row.text);
  }
}

TEST(MessageTable, TextsThatAreEasyToGetWrong) {
  EXPECT_STREQ(MessageText(0), "");
  EXPECT_STREQ(MessageText(3), "Vortline");
  EXPECT_STREQ(MessageText(14), "Code :");
  EXPECT_STREQ(MessageText(16), "Flash  :");
  EXPECT_STREQ(MessageText(18), "File  Size:");
  // Markup is stored as backslash characters, a doubled backslash included.
  EXPECT_STREQ(MessageText(26), "\\ELoad\\n\\1[Drive:\\\\Path\\\\Filename]");
  // Each \\n here is a backslash followed by the letter n, two stored characters and not a line
  // break.
  EXPECT_STREQ(MessageText(45),
               "Input Module name...\\n[\\EEnter\\O] Load Module \\n[\\EEsc\\O] Exit Module mode");
  // The leading spaces belong to the text: seven here and nine before Erasing.
  EXPECT_STREQ(MessageText(88), "       Programming...");
  EXPECT_STREQ(MessageText(90), "         Erasing...");
  EXPECT_STREQ(MessageText(106), "Check ITE8888 JP4,5 [1-2]");
}

TEST(MessageTable, AboutLineFitsTheTitleBox) {
  const size_t length = std::strlen(MessageText(message::kAbout));
  // An empty text would pass the width limit, so it is ruled out separately.
  EXPECT_GT(length, 0u);
  EXPECT_LE(length, 69u);
}

TEST(MessageTable, IndexOutsideTheTableIsEmpty) {
  // kMessageCount is the first index past the end, and 31 is one past the last error code, 30. The
  // result must be an empty string, since EXPECT_STREQ treats a null pointer as different from "".
  EXPECT_STREQ(MessageText(kMessageCount), "");
  EXPECT_STREQ(MessageText(0xFFFF), "");
  EXPECT_STREQ(ErrorText(static_cast<ErrorCode>(31)), "");
}

TEST(ConsoleReports, LinesAreExactBytes) {
  std::vector<uint8_t> memory(0x100000);
  testing::CapturedEcho echo;
  platform::Console console(memory.data(), echo.Fd(), platform::EchoMode::Raw);
  ReportError(console, ErrorCode::FlashVerify);
  ReportErrorWithName(console, ErrorCode::FileNotFound, "BIOS.ROM");
  ReportNotice(console, message::kChipsetNotAvailable);
  ReportErrorUnmarked(console, ErrorCode::MemoryAllocation);
  ReportErrorOpen(console, ErrorCode::FlashVerify);
  // The reports differ in their ends: the unmarked one lacks the leading 0x10 byte, and the open
  // one lacks the newline. The space after \x10 also ends the escape, which would otherwise take
  // in the E of Error as a hex digit.
  EXPECT_EQ(echo.Bytes(),
            "\x10 Error 22 - Flash ROM verify error\n"
            "\x10 Error 3 - File not found BIOS.ROM\n"
            "\x10 Chipset isn't available\n"
            "Error 1 - Memory allocation error\n"
            "\x10 Error 22 - Flash ROM verify error");
  // The open line leaves the cursor behind its text.
  EXPECT_EQ(console.Row(), 5);
  // Rows and columns count from 1: four finished lines put the cursor on row 5, and the open
  // line's 35 characters, marker included, leave it at column 36.
  EXPECT_EQ(console.Column(), 36);
}

}  // namespace
}  // namespace vortline::run

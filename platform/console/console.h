// The 80x25 colour text screen of the PC, as the command-line run and module code see it.
//
// The cells (character, attribute) live in the machine's low megabyte at 0xB8000 and the cursor
// position and shape in the BIOS data area (0x450, 0x460), so module code that writes the text
// buffer directly and the system see the same screen. Output written here is also echoed to a
// file descriptor: the raw code page 437 bytes when that is not a terminal (what scripts and
// tests read), UTF-8 with cursor movements when it is one.
//
// Output is handled as the DOS console does it: line feed starts the next line at column 1,
// carriage return goes to column 1, backspace moves one column left, tab advances to the next
// multiple of eight columns, bell is dropped; every other byte is a glyph. A character in the
// last column moves the cursor to the next line, and a new line below the last row scrolls the
// screen up by one row.
#pragma once

#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/settings/run_settings.h"

namespace vortline::platform {

enum class EchoMode {
  None,      // no echo (tests of the screen model alone)
  Raw,       // the bytes as written
  Terminal,  // UTF-8, with cursor movement and visibility as escape sequences
};

// Raw for a file or pipe, Terminal for a terminal.
EchoMode EchoModeFor(int fd);

// What the echoed bytes are: code page 437 as the program prints them, or their UTF-8 glyphs.
enum class Charset { Cp437, Utf8 };

// The charset of `settings` (VORTLINE_CHARSET) when it says cp437 or utf8, else the character set
// of the user's locale (LC_ALL, LC_CTYPE, LANG). Any other value of VORTLINE_CHARSET is reported
// once on standard error and the locale decides.
Charset ConsoleCharset(const RunSettings& settings);

class Console {
 public:
  static constexpr int kRows = 25;
  static constexpr int kColumns = 80;
  static constexpr uint8_t kNormalAttribute = 0x07;  // light grey on black
  static constexpr uint16_t kCursorHidden = 0x2000;
  static constexpr uint16_t kCursorUnderline = 0x0607;

  // `lowMemory` is the machine's low megabyte. The screen starts blank with the cursor at row 1,
  // column 1 and the underline shape, as after the DOS prompt cleared it.
  // A terminal echo always keeps control bytes away from the terminal: in UTF-8 they show as
  // their code page 437 glyphs, in code page 437 as "?".
  Console(uint8_t* lowMemory, int echoFd, EchoMode echoMode, Charset charset = Charset::Cp437);
  ~Console();
  Console(const Console&) = delete;
  Console& operator=(const Console&) = delete;

  // Cursor position, rows 1-25 and columns 1-80.
  int Row() const;
  int Column() const;
  // Rows and columns outside the screen are clamped to it: a row past the last lands on the last.
  void SetPosition(int row, int column);

  // 0x2000 hides the cursor, 0x0607 is the underline (start line in the high byte).
  void SetCursorShape(uint16_t shape);
  uint16_t CursorShape() const;

  void Write(std::string_view bytes);
  void Printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
  void VPrintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

  // The screen model, rows and columns from 1.
  uint8_t CharacterAt(int row, int column) const;
  uint8_t AttributeAt(int row, int column) const;
  std::string RowText(int row) const;  // the 80 characters of a row

  // Blank screen, cursor at row 1, column 1.
  void Clear();

  // Shows on a terminal the cell at (row, column), from 1, that was written straight into the
  // text buffer (progress cells of module code); the cursor stays where it was. Raw echo is
  // left alone: it carries only what the program printed.
  void EchoCell(int row, int column);

  // A plain-text log of what the screen showed (VORTLINE_LOG), beside the echo, which stays as
  // it is: each row is written as a line when the cursor leaves it (a new line, a move to
  // another row, a move back along it: where the status row is cleared or written again, and
  // after module code drew progress cells into it), in UTF-8 and without trailing blanks; a row
  // left blank writes nothing. The caller keeps the
  // file open until the console is gone or the log is set to null.
  void SetLog(std::FILE* log) { log_ = log; }
  // Writes the rows written since they were last logged (the run's end).
  void FlushLog();

 private:
  uint8_t* Cell(int row, int column) const;
  void PutGlyph(uint8_t byte);
  void NewLine();
  void ScrollUp();
  void StorePosition(int row, int column);
  void Echo(std::string_view bytes);
  std::string ForEcho(std::string_view bytes) const;
  void EchoMove(int fromRow, int fromColumn, int toRow, int toColumn);

  void LogRow(int row);

  uint8_t* lowMemory_ = nullptr;
  std::FILE* log_ = nullptr;
  std::array<bool, kRows> rowWritten_{};  // rows written since they were last logged
  std::array<bool, kRows> cellsDrawn_{};  // rows module code drew cells into since then
  int echoFd_ = -1;
  EchoMode echoMode_ = EchoMode::None;
  Charset charset_ = Charset::Cp437;
};

}  // namespace vortline::platform

// Text screen model over the machine's colour text buffer, with echo to a file descriptor.
#include "platform/console/console.h"

#include <langinfo.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/console/cp437.h"
#include "platform/console/diagnostics.h"

namespace vortline::platform {
namespace {

constexpr uint32_t kTextBufferAddress = 0xB8000;
constexpr uint32_t kVideoModeAddress = 0x449;       // BIOS data area: current video mode
constexpr uint32_t kColumnsAddress = 0x44A;         // columns on screen (word)
constexpr uint32_t kCursorPositionAddress = 0x450;  // page 0: column, then row, from 0
constexpr uint32_t kCursorShapeAddress = 0x460;     // end line, then start line
constexpr uint32_t kLastRowAddress = 0x484;         // rows on screen minus one
constexpr uint8_t kColourTextMode = 3;
constexpr int kTabWidth = 8;

// A terminal whose cursor we hid gets it back however the program ends.
std::atomic<int> gHiddenCursorFd{-1};

void WriteAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = write(fd, bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // a closed or failing output must not stop the run
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

void ShowHiddenCursor() {
  const int fd = gHiddenCursorFd.exchange(-1);
  if (fd >= 0) WriteAll(fd, "\x1b[?25h");
}

}  // namespace

EchoMode EchoModeFor(int fd) {
  return isatty(fd) ? EchoMode::Terminal : EchoMode::Raw;
}

Charset ConsoleCharset(const RunSettings& settings) {
  if (const std::string& forced = settings.charset; !forced.empty()) {
    if (forced == "cp437") return Charset::Cp437;
    if (forced == "utf8") return Charset::Utf8;
    Diagnosef(
        "VORTLINE_CHARSET=%s is neither cp437 nor utf8; the locale "
        "decides",
        forced.c_str());
  }
  // The program's own locale stays "C" (number formats of the reports must not change): the
  // user's character set is looked up and the C locale put back.
  const char* current = std::setlocale(LC_CTYPE, nullptr);
  const std::string saved = current != nullptr ? current : "C";
  Charset charset = Charset::Cp437;
  if (std::setlocale(LC_CTYPE, "") != nullptr) {
    const char* codeset = nl_langinfo(CODESET);
    if (codeset != nullptr &&
        (std::strcmp(codeset, "UTF-8") == 0 || std::strcmp(codeset, "utf8") == 0)) {
      charset = Charset::Utf8;
    }
  }
  std::setlocale(LC_CTYPE, saved.c_str());
  return charset;
}

Console::Console(uint8_t* lowMemory, int echoFd, EchoMode echoMode, Charset charset)
    : lowMemory_(lowMemory),
      echoFd_(echoFd),
      echoMode_(echoFd < 0 ? EchoMode::None : echoMode),
      charset_(charset) {
  lowMemory_[kVideoModeAddress] = kColourTextMode;
  lowMemory_[kColumnsAddress] = kColumns;
  lowMemory_[kColumnsAddress + 1] = 0;
  lowMemory_[kLastRowAddress] = kRows - 1;
  lowMemory_[kCursorShapeAddress] = kCursorUnderline & 0xFF;
  lowMemory_[kCursorShapeAddress + 1] = kCursorUnderline >> 8;
  Clear();
}

Console::~Console() {
  FlushLog();
  if (echoMode_ == EchoMode::Terminal) ShowHiddenCursor();
}

void Console::LogRow(int row) {
  if (log_ == nullptr || !rowWritten_[static_cast<size_t>(row - 1)]) return;
  rowWritten_[static_cast<size_t>(row - 1)] = false;
  cellsDrawn_[static_cast<size_t>(row - 1)] = false;
  std::string text = RowText(row);
  const size_t end = text.find_last_not_of(' ');
  if (end == std::string::npos) return;  // blanked: the status row cleared
  text.resize(end + 1);
  const std::string line = Cp437ToUtf8(text) + "\n";
  std::fwrite(line.data(), 1, line.size(), log_);
}

void Console::FlushLog() {
  if (log_ == nullptr) return;
  for (int row = 1; row <= kRows; ++row) LogRow(row);
  std::fflush(log_);
}

int Console::Row() const {
  return lowMemory_[kCursorPositionAddress + 1] + 1;
}

int Console::Column() const {
  return lowMemory_[kCursorPositionAddress] + 1;
}

void Console::StorePosition(int row, int column) {
  lowMemory_[kCursorPositionAddress] = static_cast<uint8_t>(column - 1);
  lowMemory_[kCursorPositionAddress + 1] = static_cast<uint8_t>(row - 1);
}

void Console::SetPosition(int row, int column) {
  row = row < 1 ? 1 : (row > kRows ? kRows : row);
  column = column < 1 ? 1 : (column > kColumns ? kColumns : column);
  // The row is left or written again, or module code drew cells into it behind the cursor
  // (the progress cells, which the status row's next clearing would wipe out unlogged).
  if (row != Row() || column < Column() || cellsDrawn_[static_cast<size_t>(Row() - 1)]) {
    LogRow(Row());
  }
  if (echoMode_ == EchoMode::Terminal) EchoMove(Row(), Column(), row, column);
  StorePosition(row, column);
}

void Console::SetCursorShape(uint16_t shape) {
  lowMemory_[kCursorShapeAddress] = static_cast<uint8_t>(shape & 0xFF);
  lowMemory_[kCursorShapeAddress + 1] = static_cast<uint8_t>(shape >> 8);
  if (echoMode_ != EchoMode::Terminal) return;
  if (shape & kCursorHidden) {
    if (gHiddenCursorFd.exchange(echoFd_) < 0) {
      static const bool registered = (std::atexit(ShowHiddenCursor), true);
      (void)registered;
    }
    WriteAll(echoFd_, "\x1b[?25l");
  } else {
    ShowHiddenCursor();
  }
}

uint16_t Console::CursorShape() const {
  return static_cast<uint16_t>(lowMemory_[kCursorShapeAddress] |
                               (lowMemory_[kCursorShapeAddress + 1] << 8));
}

uint8_t* Console::Cell(int row, int column) const {
  return lowMemory_ + kTextBufferAddress + ((row - 1) * kColumns + (column - 1)) * 2;
}

uint8_t Console::CharacterAt(int row, int column) const {
  return Cell(row, column)[0];
}

uint8_t Console::AttributeAt(int row, int column) const {
  return Cell(row, column)[1];
}

std::string Console::RowText(int row) const {
  std::string text(kColumns, ' ');
  for (int column = 1; column <= kColumns; ++column) {
    text[column - 1] = static_cast<char>(CharacterAt(row, column));
  }
  return text;
}

void Console::Clear() {
  for (int row = 1; row <= kRows; ++row) {
    for (int column = 1; column <= kColumns; ++column) {
      Cell(row, column)[0] = ' ';
      Cell(row, column)[1] = kNormalAttribute;
    }
  }
  StorePosition(1, 1);
}

void Console::ScrollUp() {
  uint8_t* screen = lowMemory_ + kTextBufferAddress;
  const int rowBytes = kColumns * 2;
  for (int i = 0; i < (kRows - 1) * rowBytes; ++i) screen[i] = screen[i + rowBytes];
  for (int column = 1; column <= kColumns; ++column) {
    Cell(kRows, column)[0] = ' ';
    Cell(kRows, column)[1] = kNormalAttribute;
  }
}

void Console::NewLine() {
  int row = Row();
  LogRow(row);
  if (row == kRows) {
    ScrollUp();
  } else {
    ++row;
  }
  StorePosition(row, 1);
}

void Console::PutGlyph(uint8_t byte) {
  const int row = Row();
  const int column = Column();
  Cell(row, column)[0] = byte;
  Cell(row, column)[1] = kNormalAttribute;
  rowWritten_[static_cast<size_t>(row - 1)] = true;
  if (column == kColumns) {
    NewLine();
  } else {
    StorePosition(row, column + 1);
  }
}

void Console::Write(std::string_view bytes) {
  for (char ch : bytes) {
    const auto byte = static_cast<uint8_t>(ch);
    switch (byte) {
      case 0x07:  // bell
        break;
      case 0x08:  // backspace
        if (Column() > 1) StorePosition(Row(), Column() - 1);
        break;
      case 0x09:  // tab
        do {
          PutGlyph(' ');
        } while ((Column() - 1) % kTabWidth != 0);
        break;
      case 0x0A:  // line feed, with the carriage return of a text-mode stream
        NewLine();
        break;
      case 0x0D:
        LogRow(Row());
        StorePosition(Row(), 1);
        break;
      default:
        PutGlyph(byte);
    }
  }
  Echo(bytes);
}

void Console::Printf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  VPrintf(format, args);
  va_end(args);
}

void Console::VPrintf(const char* format, va_list args) {
  va_list sizing;
  va_copy(sizing, args);
  const int length = std::vsnprintf(nullptr, 0, format, sizing);
  va_end(sizing);
  if (length <= 0) return;
  std::string text(static_cast<size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, args);
  text.resize(static_cast<size_t>(length));
  Write(text);
}

void Console::EchoCell(int row, int column) {
  if (row >= 1 && row <= kRows) {
    rowWritten_[static_cast<size_t>(row - 1)] = true;
    cellsDrawn_[static_cast<size_t>(row - 1)] = true;
  }
  if (echoMode_ != EchoMode::Terminal) return;
  const int fromRow = Row();
  const int fromColumn = Column();
  EchoMove(fromRow, fromColumn, row, column);
  const char glyph = static_cast<char>(CharacterAt(row, column));
  WriteAll(echoFd_, ForEcho(std::string_view(&glyph, 1)));
  EchoMove(row, column + 1, fromRow, fromColumn);
}

void Console::Echo(std::string_view bytes) {
  switch (echoMode_) {
    case EchoMode::None:
      return;
    case EchoMode::Raw:
      WriteAll(echoFd_, charset_ == Charset::Utf8 ? Cp437ToUtf8(bytes) : std::string(bytes));
      return;
    case EchoMode::Terminal:
      WriteAll(echoFd_, ForEcho(bytes));
      return;
  }
}

// What a terminal is sent for bytes the program printed. Line feed, carriage return, backspace,
// tab and bell keep their meaning (Cp437ToUtf8 keeps them too); every other control byte, which the
// terminal would act on, is a glyph in UTF-8 and "?" in code page 437.
std::string Console::ForEcho(std::string_view bytes) const {
  if (charset_ == Charset::Utf8) return Cp437ToUtf8(bytes);
  std::string out(bytes);
  for (char& ch : out) {
    const auto byte = static_cast<uint8_t>(ch);
    const bool keeps = byte == '\n' || byte == '\r' || byte == '\b' || byte == '\t' || byte == '\a';
    if ((byte < 0x20 && !keeps) || byte == 0x7F) ch = '?';
  }
  return out;
}

// The terminal's cursor is moved by the same rows and columns as the model's. Downward moves
// are line feeds, so a terminal at its bottom line scrolls as the PC screen would have room for
// the rows; the column is reached from the line's start.
void Console::EchoMove(int fromRow, int fromColumn, int toRow, int toColumn) {
  if (fromRow == toRow && fromColumn == toColumn) return;
  std::string moves;
  if (toRow > fromRow) moves.append(static_cast<size_t>(toRow - fromRow), '\n');
  if (toRow < fromRow) moves += "\x1b[" + std::to_string(fromRow - toRow) + "A";
  moves += '\r';
  if (toColumn > 1) moves += "\x1b[" + std::to_string(toColumn - 1) + "C";
  WriteAll(echoFd_, moves);
}

}  // namespace vortline::platform

// The one writer of the program's standard-error lines.
#include "platform/console/diagnostics.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace vortline::platform {
namespace {

// The held lines live in a fixed buffer, so that a signal handler can write them with write(2).
constexpr size_t kHeldCapacity = 32 * 1024;
char gHeld[kHeldCapacity];
std::atomic<size_t> gHeldSize{0};
std::atomic<bool> gHolding{false};
std::atomic<bool> gHeldOverflow{false};
constexpr char kLeftOut[] =
    "vortline: later lines were left out: too many while the menus were shown\n";
// Set once, before the first line (see SetDiagnosticsProgram).
std::string& ProgramName() {
  static std::string name = "vortline";
  return name;
}

void WriteAll(const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(STDERR_FILENO, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return;  // standard error is gone: nobody can read the lines
    }
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

void Hold(const std::string& line) {
  const size_t size = gHeldSize.load();
  if (size + line.size() > kHeldCapacity) {
    gHeldOverflow.store(true);
    return;
  }
  std::memcpy(gHeld + size, line.data(), line.size());
  gHeldSize.store(size + line.size());  // after the copy: a handler writes only whole lines
}

void Write(const std::string& shown) {
  if (gHolding.load()) return Hold(shown);
  std::fflush(stdout);
  std::fputs(shown.c_str(), stderr);
}

}  // namespace

std::string EscapeControlBytes(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  const auto escape = [&shown](uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    shown += "\\x";
    shown += kDigits[byte >> 4];
    shown += kDigits[byte & 0xF];
  };
  for (size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<uint8_t>(text[i]);
    const bool c1 = byte == 0xC2 && i + 1 < text.size() &&
                    static_cast<uint8_t>(text[i + 1]) >= 0x80 &&
                    static_cast<uint8_t>(text[i + 1]) <= 0x9F;
    if (c1) {
      escape(byte);
      escape(static_cast<uint8_t>(text[++i]));
    } else if (byte < 0x20 || byte == 0x7F) {
      escape(byte);
    } else {
      shown += text[i];
    }
  }
  return shown;
}

void SetDiagnosticsProgram(std::string_view name) {
  ProgramName() = std::string(name);
}

void Diagnose(std::string_view line) {
  Write(ProgramName() + ": " + EscapeControlBytes(line) + "\n");
}

void DiagnoseUnprefixed(std::string_view line) {
  Write(EscapeControlBytes(line) + "\n");
}

void Diagnosef(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  std::va_list measure;
  va_copy(measure, args);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(line.data(), line.size() + 1, format, args);
  va_end(args);
  Diagnose(line);
}

void HoldDiagnostics() {
  std::fflush(stderr);
  gHolding.store(true);
}

void ReleaseDiagnostics() {
  if (!gHolding.exchange(false)) return;
  WriteAll(gHeld, gHeldSize.exchange(0));
  if (gHeldOverflow.exchange(false)) WriteAll(kLeftOut, sizeof kLeftOut - 1);
}

}  // namespace vortline::platform

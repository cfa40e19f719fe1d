// The one writer of the program's standard-error lines.
#include "platform/console/diagnostics.h"

#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vortline::platform {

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

void Diagnose(std::string_view line) {
  const std::string shown = EscapeControlBytes(line);
  std::fflush(stdout);
  std::fprintf(stderr, "vortline: %s\n", shown.c_str());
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

}  // namespace vortline::platform

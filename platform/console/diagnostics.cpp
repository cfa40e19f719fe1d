// The one writer of the program's standard-error lines.
#include "platform/console/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace vortline::platform {

void Diagnose(std::string_view line) {
  std::fflush(stdout);
  std::fprintf(stderr, "vortline: %.*s\n", static_cast<int>(line.size()), line.data());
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

// Numbers as the program's messages write them in hexadecimal: "0x" and upper-case digits, at
// least `minDigits` of them (0x1F, 0x0000001F, 0x05). Header-only, so that every room of every
// layer can use it without a library of its own.
#pragma once

#include <cinttypes>
#include <cstdint>
#include <cstdio>
#include <string>

namespace vortline::text {

inline std::string Hex(uint64_t value, int minDigits = 1) {
  char buffer[24];
  std::snprintf(buffer, sizeof buffer, "0x%0*" PRIX64, minDigits, value);
  return buffer;
}

}  // namespace vortline::text

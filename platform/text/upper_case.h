// Upper-casing for names typed or shown (switches, brands, module names): the ASCII letters
// alone, whatever the locale, so that code page 437 bytes above 0x7F stay as they are.
#pragma once

#include <string>

namespace vortline::text {

inline std::string UpperCased(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace vortline::text

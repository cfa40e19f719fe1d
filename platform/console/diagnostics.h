// The program's lines on standard error, all written here: "vortline: " and the line. Standard
// output is flushed first, so that on a shared terminal the two streams keep their order.
//
// A line often holds a name the user typed, and a file name may hold any byte but '/' and NUL:
// an escape sequence in one would be acted on by the terminal (colours, a cleared screen, a
// title, a line that seems to say something else). So every control byte of a line is shown
// as \xHH instead.
#pragma once

#include <string>
#include <string_view>

namespace vortline::platform {

// `text` with each control byte (0x00-0x1F, 0x7F, and the C1 controls U+0080-U+009F as UTF-8
// writes them) shown as \xHH; every other byte as it stands.
std::string EscapeControlBytes(std::string_view text);

void Diagnose(std::string_view line);
// The line from a printf format.
[[gnu::format(printf, 1, 2)]] void Diagnosef(const char* format, ...);

}  // namespace vortline::platform

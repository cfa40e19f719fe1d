// The program's lines on standard error, all written here: "vortline: " and the line. Standard
// output is flushed first, so that on a shared terminal the two streams keep their order.
#pragma once

#include <string_view>

namespace vortline::platform {

void Diagnose(std::string_view line);
// The line from a printf format.
[[gnu::format(printf, 1, 2)]] void Diagnosef(const char* format, ...);

}  // namespace vortline::platform

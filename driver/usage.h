// The usage text: the title box (drawn like the summary box) and the switch list.
#pragma once

#include <cstdio>

#include "platform/console/console.h"

namespace vortline::driver {

// Title box, usage line and the switch list, exactly as the program prints them.
void PrintUsage(platform::Console& console);

// What --help adds to the usage text for Linux: the environment variables the program reads,
// the exit statuses, where the documentation is.
void PrintLinuxSide(std::FILE* out);

}  // namespace vortline::driver

// The usage text: the title box (drawn like the summary box) and the switch list.
#pragma once

#include "platform/console/console.h"

namespace vortline::driver {

// Title box, usage line and the switch list, exactly as the program prints them.
void PrintUsage(platform::Console& console);

}  // namespace vortline::driver

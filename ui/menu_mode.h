// The interactive mode of a run: the display the environment asks for (a window, the terminal or
// headless) opened, the main menu run on it until the user leaves.
#pragma once

#include "run/messages.h"
#include "run/program.h"

namespace vortline::ui {

// Pass when the user left the menus; MemoryAllocation (exit status 1), with its line, when no
// display could be opened or the screen could not be set up.
run::ErrorCode RunMenuMode(run::Program& program);

}  // namespace vortline::ui

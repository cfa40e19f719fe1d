// The start of a run, before its arguments are read: a cleared run state, the program's own
// file, and the switch word the program file carries.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "run/program.h"
#include "run/run_end.h"

namespace vortline::run {

// Clears the run state and sets programPath from `argv0`: argv[0], or the running executable
// when argv[0] holds no directory (the program was found through PATH). The end of the run
// (exit status 2) when the module system could not be started.
std::optional<RunEnd> BeginRun(Program& program, const std::string& argv0);

// The switch word the program file carries (the collection header's savedSwitches), which
// becomes the live word before the switches are applied.
uint32_t SavedSwitches();

}  // namespace vortline::run

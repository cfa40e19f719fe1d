// The program's run from start-up to exit status: the start-up order, the switch phase, the
// choice of run mode and the one exit path every orderly end goes through.
#pragma once

#include <span>
#include <string>

#include "platform/console/keyboard.h"
#include "run/program.h"

namespace vortline::driver {

// Exit status after the usage text, a memory shortage or unusable arguments.
inline constexpr int kExitStatusUsage = 1;

// Runs the program over `program`'s machine with the arguments after the program path and
// returns the exit status. Everything SystemSetUp took is given back before it returns, also
// when the run is cut short (a board reset, input that ran out, a module system that could
// not start: run/run_end.h); it saves nothing, the caller keeps the machine once.
int RunProgram(run::Program& program, const std::string& programPath,
               std::span<const std::string> args);

// The usage text, then the tear-down. Returns the exit status 1.
int ShowUsage(run::Program& program);

// The exit path: the chipset module's finishing call, the tear-down, the result number as the
// exit status.
int ExitPath(run::Program& program);

}  // namespace vortline::driver

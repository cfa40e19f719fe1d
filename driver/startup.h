// The program's run from start-up to exit status: the start-up order, the switch phase and the
// choice of run mode, between the run's set-up and its exit path (run/).
#pragma once

#include <span>
#include <string>

#include "run/exit_path.h"
#include "run/program.h"

namespace vortline::driver {

using run::kExitStatusUsage;

// Runs the program over `program`'s machine with the arguments after the program path and
// returns the exit status. Everything SystemSetUp took is given back before it returns, also
// when the run is cut short (a board reset, input that ran out, a module system that could
// not start: run/run_end.h); it saves nothing, the caller keeps the machine once.
int RunProgram(run::Program& program, const std::string& programPath,
               std::span<const std::string> args);

}  // namespace vortline::driver

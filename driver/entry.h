// The program entry behind main(): answers --version and --help, opens the session of this run
// (its keyboard, log and machine: run/session.h), runs the program over it and keeps the
// machine's flash and CMOS contents for the next run.
#pragma once

#include "run/exit_path.h"

namespace vortline::driver {

// Exit status when the key script, the machine directory or the keeping of the machine fails.
using run::kExitStatusMachine;

int VortlineMain(int argc, char** argv);

}  // namespace vortline::driver

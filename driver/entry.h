// The program entry behind main(): opens the keyboard and the machine of this run, runs the
// program over them and keeps the machine's flash and CMOS contents for the next run.
#pragma once

#include "run/exit_path.h"

namespace vortline::driver {

// Exit status when the key script, the machine directory or the keeping of the machine fails.
using run::kExitStatusMachine;

int VortlineMain(int argc, char** argv);

}  // namespace vortline::driver

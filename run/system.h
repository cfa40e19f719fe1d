// Setting the machine up for a run and giving it back: the interrupt vectors the program takes
// over, the large buffers shared with module code, the block of conventional memory, the views
// of the ROM and register windows, the probes of the running BIOS and hardware detection.
#pragma once

#include "run/program.h"

namespace vortline::run {

// Code selector and offsets of the program's Ctrl-Break and critical-error handlers as they
// are installed in the vectors.
inline constexpr uint16_t kProgramCodeSelector = 0x0008;

// Returns false when memory could not be had: error 1 has been reported and everything taken
// so far has been given back (the caller ends the run with exit status 1). Also false when the
// board went under detection (Program::Ended): what was taken is then the exit path's to give
// back.
bool SystemSetUp(Program& program);

// Gives back everything SystemSetUp took, in its order: vectors, buffers, windows. Safe on a
// partial set-up and when called again.
void SystemTearDown(Program& program);

}  // namespace vortline::run

// The one way out of a run: the board's finishing call, the tear-down of what set-up took, the
// keyboard given back, and the exit status; also for a run cut short on the way.
#pragma once

#include "run/program.h"
#include "run/run_end.h"

namespace vortline::run {

// Exit status after the usage text, a memory shortage or unusable arguments.
inline constexpr int kExitStatusUsage = 1;
// Exit status when the key script, the machine directory or the keeping of the machine fails.
inline constexpr int kExitStatusMachine = 2;

// Gives back what set-up took and the keyboard, without the board's finishing call (after the
// usage text).
void TearDownRun(Program& program);

// The selected chipset module's finishing call, the tear-down, then the exit status: the result
// number, 128 + N after an ending signal N, 1 when an ITE8888 transfer found no bridge.
int ExitPath(Program& program);

// A run cut short: its line on standard error, then the exit path as after any other end, the
// board's finishing call left out when the board itself is gone. A board that goes while it
// finishes adds its line; the first end keeps its exit status.
int EndRun(Program& program, const RunEnd& end);

}  // namespace vortline::run

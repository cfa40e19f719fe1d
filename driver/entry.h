// The program entry behind main(): opens the keyboard and the machine of this run, runs the
// program over them and keeps the machine's flash and CMOS contents for the next run.
#pragma once

namespace vortline::driver {

// Exit status when the key script, the machine directory or the keeping of the machine fails.
inline constexpr int kExitStatusMachine = 2;

int VortlineMain(int argc, char** argv);

}  // namespace vortline::driver

// How a run ends early: a value recorded where the end is found (a board reset under module
// code, key input that ran out, a set-up that cannot go on) and handed up to the exit path. Code
// that calls module routines or reads keys looks at Program::Ended() and returns at once; every
// bracket on the way is closed as it goes (the write path closed, interrupts on), and the exit
// path saves the machine once, as after any other end.
#pragma once

#include <string>

namespace vortline::run {

enum class RunEndCause {
  BoardReset,       // the simulated (or real) board was reset or lost power under the run
  InputEnded,       // the keys ran out while the program waited for one
  SetUpFailed,      // something the run cannot go on without is missing
  BoardRefused,     // the board did not do what the write needs (its write enable did not take)
  BackupFailed,     // the old ROM could not be saved before the write, so nothing was erased
  RehearsalFailed,  // the same update failed on the board's simulated twin: nothing was erased
};

struct RunEnd {
  RunEndCause cause = RunEndCause::SetUpFailed;
  int exitStatus = 0;
  std::string message;  // the line for standard error, without the program's name
};

}  // namespace vortline::run

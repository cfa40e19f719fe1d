// The command-line update run (switch /A or a stored Auto bit): the check that both modules
// are selected (errors 18 and 30), loading, summary box, then the checks, the programming
// attempts with their /T retries, the verification, the CMOS clear, the outcome lines and the
// reset. The result number it leaves in
// program.run.result becomes the program's exit status.
#pragma once

#include "run/program.h"

namespace vortline::update {

void RunCommandLineUpdate(run::Program& program);

}  // namespace vortline::update

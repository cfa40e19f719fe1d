// The command-line update run (switch /A or a stored Auto bit): the check that both modules
// are selected (errors 18 and 30), loading, summary box, then the checks, the programming
// attempts with their /T retries, the verification, the CMOS clear, the outcome lines and the
// reset. The result number it leaves in
// program.run.result becomes the program's exit status.
#pragma once

#include "run/program.h"
#include "update/update_sequence.h"

namespace vortline::update {

// The command line's way through the update sequence: the size rule with the ITE8888 transfer
// sizes, no questions, a notice for DMI data not carried over, /T retries, the read-back in a
// bracket of its own, CMOS cleared by the file's family, text progress markers; the backup
// written back after a failed write when `settings` ask for it (VORTLINE_RESTORE_ON_FAILURE=1).
UpdatePolicy CommandLinePolicy(const platform::RunSettings& settings);

void RunCommandLineUpdate(run::Program& program);

}  // namespace vortline::update

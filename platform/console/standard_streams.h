// The three standard streams, opened on /dev/null where the caller closed one (`vortline 2>&-`).
// A closed descriptor 0, 1 or 2 is the next one open() hands out: the machine's lock file, a
// part's file, a backup or a saved ROM would then take the console's output or the program's
// standard-error lines. Called first thing in main.
#pragma once

namespace vortline::platform {

void OpenClosedStandardStreams();

}  // namespace vortline::platform

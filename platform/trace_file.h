// The file of the bus trace (VORTLINE_TRACE). It is opened for writing before the run reads
// anything, so a trace path that names a file the run needs would destroy that file before it
// is read: the BIOS file, a ROM file to be saved, the program's own file, a file of the
// machine directory. Such a path is refused, and so is anything but a plain file (a FIFO would
// hold the open until a reader came, a device such as /dev/full takes no trace).
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace vortline::platform {

// Checks `tracePath` against the files the run reads or writes (`runFiles`, which need not
// exist yet) and the machine directory `machineDirectory` (empty: none). False with one line
// saying why when the trace may not be written there.
bool CheckTracePath(const std::string& tracePath, const std::vector<std::string>& runFiles,
                    const std::string& machineDirectory, std::string& error);

// Opens the checked trace path for writing, emptied, without waiting on what stands there;
// null with one line when it cannot be or is not a plain file.
std::FILE* OpenTraceFile(const std::string& tracePath, std::string& error);

}  // namespace vortline::platform

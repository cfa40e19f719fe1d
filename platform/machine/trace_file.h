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

// What a run must never write over, whatever it writes (the bus trace, the log, a saved ROM):
// the files it reads or writes, and every file of the directories it keeps.
struct GuardedFiles {
  struct Directory {
    std::string path;
    std::string what;  // "the machine directory", "the backups directory"
  };
  std::vector<std::string> files;
  std::vector<Directory> directories;
};

// This run's guard, filled at start-up: the program file, the machine directory, the backups.
GuardedFiles& RunGuard();

// The run's guarded directories: the machine directory `machineDirectory` (empty: none) and the
// backups directory.
std::vector<GuardedFiles::Directory> GuardedDirectories(const std::string& machineDirectory);

// Whether a file may be written at `path` as `purpose` ("the bus trace", "the saved ROM"): false
// with one line "`label`: why" when the path, after links are followed, names a guarded file.
bool CheckWrittenPath(const std::string& path, const std::string& label, const std::string& purpose,
                      const GuardedFiles& guarded, std::string& error);

// Checks `tracePath` against the files the run reads or writes (`runFiles`, which need not
// exist yet) and the machine directory `machineDirectory` (empty: none). False with one line
// saying why when the trace may not be written there.
bool CheckTracePath(const std::string& tracePath, const std::vector<std::string>& runFiles,
                    const std::string& machineDirectory, std::string& error);

// Opens the checked trace path for writing, emptied, without waiting on what stands there;
// null with one line when it cannot be or is not a plain file.
std::FILE* OpenTraceFile(const std::string& tracePath, std::string& error);

}  // namespace vortline::platform

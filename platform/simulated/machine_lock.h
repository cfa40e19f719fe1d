// The lock of a machine directory: one program at a time uses a machine. A run holds it from
// loading the machine until its save is committed; `vortline-machine` holds it while it reads
// or replaces the machine.
//
// The lock is a POSIX record lock on the file machine.lock in the directory, so the kernel
// releases it when the holder ends however it ends, and a program that finds it taken can
// name the holder's process id. A reader that may not write the directory (a read-only
// machine) takes a shared lock on an existing lock file instead, and none where there is no
// lock file: no program can have changed such a directory under it.
#pragma once

#include <memory>
#include <string>

namespace vortline::platform {

inline constexpr const char* kMachineLockFile = "machine.lock";

// Empty when `directory` names a directory; else the line that says why it cannot hold a
// machine (no name, no such directory, a file that is not a directory).
std::string MachineDirectoryProblem(const std::string& directory);

class MachineLock {
 public:
  enum class Use {
    Change,  // the holder may write the directory: exclusive, the lock file created if needed
    Read,    // the holder only reads: exclusive where it can write the lock file, else shared
  };

  // Takes the lock of `directory` at once, or returns null with one line naming the directory
  // and the process that holds it (or why the lock file cannot be used).
  static std::unique_ptr<MachineLock> Take(const std::string& directory, Use use,
                                           std::string& error);
  ~MachineLock();
  MachineLock(const MachineLock&) = delete;
  MachineLock& operator=(const MachineLock&) = delete;

  // Whether the holder may write the directory (an exclusive lock).
  bool Exclusive() const { return exclusive_; }

 private:
  MachineLock(int fd, bool exclusive) : fd_(fd), exclusive_(exclusive) {}
  int fd_;
  bool exclusive_;
};

}  // namespace vortline::platform

// The machine directory's lock file and its POSIX record lock.
#include "platform/simulated/machine_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace vortline::platform {
namespace {

// Opens the lock file without waiting on whatever may stand under its name.
int OpenLockFile(const std::string& path, int flags) {
  return ::open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0644);
}

bool NotWritableHere(int error) {
  return error == EACCES || error == EROFS || error == EPERM;
}

}  // namespace

std::string MachineDirectoryProblem(const std::string& directory) {
  if (directory.empty()) return "a machine directory needs a name";
  struct stat st {};
  if (::stat(directory.c_str(), &st) != 0) return directory + ": no such machine directory";
  if (!S_ISDIR(st.st_mode)) return directory + ": is not a directory";
  return {};
}

std::unique_ptr<MachineLock> MachineLock::Take(const std::string& directory, Use use,
                                               std::string& error) {
  if (std::string problem = MachineDirectoryProblem(directory); !problem.empty()) {
    error = std::move(problem);
    return nullptr;
  }
  const std::string path = directory + "/" + kMachineLockFile;
  short type = F_WRLCK;
  int fd = OpenLockFile(path, O_RDWR | O_CREAT);
  if (fd < 0 && use == Use::Read && NotWritableHere(errno)) {
    type = F_RDLCK;
    fd = OpenLockFile(path, O_RDONLY);
    // Nobody can have held a lock in a directory where none could be made.
    if (fd < 0 && errno == ENOENT) return std::unique_ptr<MachineLock>(new MachineLock(-1, false));
  }
  if (fd < 0) {
    error = directory + ": cannot be written (" + std::strerror(errno) + ")";
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    error = path + ": is not a regular file";
    return nullptr;
  }
  // The holder may let go between the refused lock and the question who holds it; then the
  // lock is tried again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    if (::fcntl(fd, F_SETLK, &lock) == 0) {
      return std::unique_ptr<MachineLock>(new MachineLock(fd, type == F_WRLCK));
    }
    if (errno != EACCES && errno != EAGAIN) break;
    struct flock holder = lock;
    if (::fcntl(fd, F_GETLK, &holder) != 0) break;
    if (holder.l_type == F_UNLCK) continue;
    ::close(fd);
    error = directory + ": in use by process " + std::to_string(holder.l_pid) +
            " (one program at a time may use a machine)";
    return nullptr;
  }
  error = path + ": cannot be locked (" + std::strerror(errno) + ")";
  ::close(fd);
  return nullptr;
}

MachineLock::~MachineLock() {
  if (fd_ >= 0) ::close(fd_);
}

}  // namespace vortline::platform

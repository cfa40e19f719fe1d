// Which file a path names (existing or not), and the checked open of the trace file.
#include "platform/machine/trace_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/machine/state_directory.h"

namespace vortline::platform {
namespace {

// A file as a path names it: the file itself where it exists, else the place it would be
// created (its directory resolved through links, and its name).
struct NamedFile {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  std::string place;
};

std::string Resolved(const std::string& path) {
  char resolved[PATH_MAX];
  return ::realpath(path.c_str(), resolved) != nullptr ? std::string(resolved) : path;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

NamedFile Named(const std::string& path) {
  NamedFile file;
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    file.exists = true;
    file.device = status.st_dev;
    file.inode = status.st_ino;
  }
  file.place = Resolved(DirectoryOf(path)) + "/" + NameOf(path);
  return file;
}

bool SameFile(const NamedFile& a, const NamedFile& b) {
  if (a.exists && b.exists) return a.device == b.device && a.inode == b.inode;
  return !a.exists && !b.exists && a.place == b.place;
}

// Whether `trace` is a file of `directory`: one in it, or another name of one.
bool InDirectory(const NamedFile& trace, const std::string& directory) {
  const std::string resolved = Resolved(directory);
  if (DirectoryOf(trace.place) == resolved) return true;
  if (!trace.exists) return false;
  DIR* listing = ::opendir(directory.c_str());
  if (listing == nullptr) return false;
  bool found = false;
  while (const dirent* entry = ::readdir(listing)) {
    struct stat status {};
    const std::string path = directory + "/" + entry->d_name;
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
        status.st_dev == trace.device && status.st_ino == trace.inode) {
      found = true;
      break;
    }
  }
  ::closedir(listing);
  return found;
}

}  // namespace

GuardedFiles& RunGuard() {
  static GuardedFiles guard;
  return guard;
}

std::vector<GuardedFiles::Directory> GuardedDirectories(const std::string& machineDirectory) {
  std::vector<GuardedFiles::Directory> directories;
  if (!machineDirectory.empty()) directories.push_back({machineDirectory, "the machine directory"});
  if (const std::string backups = BackupsDirectory(); !backups.empty()) {
    directories.push_back({backups, "the backups directory"});
  }
  return directories;
}

bool CheckWrittenPath(const std::string& path, const std::string& label, const std::string& purpose,
                      const GuardedFiles& guarded, std::string& error) {
  const NamedFile target = Named(path);
  for (const std::string& file : guarded.files) {
    if (!file.empty() && SameFile(target, Named(file))) {
      error = label + ": is " + file + ", which this run reads or writes; name another file for " +
              purpose;
      return false;
    }
  }
  for (const GuardedFiles::Directory& directory : guarded.directories) {
    if (InDirectory(target, directory.path)) {
      error = label + ": is a file of " + directory.what + " " + directory.path +
              "; name a file outside it for " + purpose;
      return false;
    }
  }
  return true;
}

bool CheckTracePath(const std::string& tracePath, const std::vector<std::string>& runFiles,
                    const std::string& machineDirectory, std::string& error) {
  const std::string prefix = "VORTLINE_TRACE=" + tracePath + ": ";
  struct stat status {};
  if (::lstat(tracePath.c_str(), &status) == 0) {
    struct stat target {};
    if (::stat(tracePath.c_str(), &target) != 0) {
      error = prefix + "a link to nothing; name a plain file for the bus trace";
      return false;
    }
    if (!S_ISREG(target.st_mode)) {
      error = prefix + "not a plain file; the bus trace is written to a plain file";
      return false;
    }
  }
  GuardedFiles guarded = RunGuard();
  guarded.files.insert(guarded.files.end(), runFiles.begin(), runFiles.end());
  guarded.directories = GuardedDirectories(machineDirectory);
  return CheckWrittenPath(tracePath, "VORTLINE_TRACE=" + tracePath, "the bus trace", guarded,
                          error);
}

std::FILE* OpenTraceFile(const std::string& tracePath, std::string& error) {
  const int fd =
      ::open(tracePath.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = tracePath + ": cannot be written for the bus trace (" + std::strerror(errno) + ")";
    return nullptr;
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    error = "VORTLINE_TRACE=" + tracePath +
            ": not a plain file; the bus trace is written to a "
            "plain file";
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0 || ::ftruncate(fd, 0) != 0) {
    error = tracePath + ": cannot be written for the bus trace (" + std::strerror(errno) + ")";
    ::close(fd);
    return nullptr;
  }
  std::FILE* file = ::fdopen(fd, "w");
  if (file == nullptr) {
    error = tracePath + ": cannot be written for the bus trace (" + std::strerror(errno) + ")";
    ::close(fd);
  }
  return file;
}

}  // namespace vortline::platform

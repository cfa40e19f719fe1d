// Whole-file read, replacement by rename, and the signature search.
#include "modules/store/program_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <time.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "modules/store/package_owner.h"
#include "platform/machine/file_open.h"

namespace vortline::modules {
namespace {

StoreResult Refused(std::string detail) {
  return StoreResult{StoreStatus::ProgramFile, std::move(detail)};
}

std::string Reason(int error) {
  return std::strerror(error);
}

// The file a path finally names, through any symbolic links; the path itself when it does not
// resolve (the open that follows then says why).
std::string ResolvedPath(const std::string& path) {
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
}

std::string DirectoryOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Makes the rename itself durable; a directory that cannot be flushed changes nothing about the
// file having been replaced.
void FlushDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// The exclusive lock on the program file's directory, held for one rewrite. The kernel lets go
// of it however its holder ends, so a killed rewrite never leaves it taken.
class DirectoryLock {
 public:
  ~DirectoryLock() {
    if (fd_ >= 0) ::close(fd_);
  }
  // Takes the lock of `directory`, waiting up to `waitMs` for another holder to let go.
  StoreResult Take(const std::string& directory, const std::string& path, int waitMs) {
    fd_ = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return Refused("cannot open the directory of " + path + ": " + Reason(errno));
    constexpr int kStepMs = 20;
    for (int waited = 0;; waited += kStepMs) {
      if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return {};
      if (errno == EINTR) continue;
      if (errno != EWOULDBLOCK) {
        return Refused("cannot lock the directory of " + path + ": " + Reason(errno));
      }
      if (waited >= waitMs) {
        return Refused(path + " is being rewritten by another program (its directory " + directory +
                       " stays locked); nothing was written");
      }
      const timespec step{0, kStepMs * 1'000'000L};
      ::nanosleep(&step, nullptr);
    }
  }
  int Fd() const { return fd_; }

 private:
  int fd_ = -1;
};

// Whether `entry` is a name mkostemp made for a new file of the program file `name`.
bool IsNewFileName(const std::string& entry, const std::string& name) {
  const std::string prefix = "." + name + ".";
  constexpr size_t kRandomChars = 6;
  if (entry.size() != prefix.size() + kRandomChars ||
      entry.compare(0, prefix.size(), prefix) != 0) {
    return false;
  }
  return std::all_of(entry.begin() + static_cast<std::ptrdiff_t>(prefix.size()), entry.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Removes the new files of earlier rewrites that were killed before their rename. Every rewrite
// holds the directory's lock, so under it no such file belongs to a rewrite still going on.
void RemoveLeftovers(int directoryFd, const std::string& name) {
  const int listFd = ::dup(directoryFd);
  if (listFd < 0) return;
  DIR* listing = ::fdopendir(listFd);
  if (listing == nullptr) {
    ::close(listFd);
    return;
  }
  std::vector<std::string> leftovers;
  while (const dirent* entry = ::readdir(listing)) {
    if (IsNewFileName(entry->d_name, name)) leftovers.emplace_back(entry->d_name);
  }
  ::closedir(listing);
  for (const std::string& leftover : leftovers) {
    struct stat status {};
    if (::fstatat(directoryFd, leftover.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISREG(status.st_mode)) {
      ::unlinkat(directoryFd, leftover.c_str(), 0);
    }
  }
}

// Replaces the file `target` (no link) by `contents`: a new file beside it, flushed, renamed
// over it. On a refusal the file is as it was and no new file is left behind.
StoreResult ReplaceProgramFile(const std::string& target, const std::string& path,
                               std::span<const uint8_t> contents, const ProgramFileIo& io) {
  struct stat status {};
  if (::stat(target.c_str(), &status) != 0) {
    return Refused("cannot find " + path + ": " + Reason(errno));
  }
  const std::string directory = DirectoryOf(target);
  std::string temporary = directory + "/." + NameOf(target) + ".XXXXXX";
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return Refused("cannot create a new file in " + directory + ": " + Reason(errno));

  const auto abandon = [&](const std::string& what, int error, bool open) {
    if (open) ::close(fd);
    ::unlink(temporary.c_str());
    return Refused(what + ": " + Reason(error));
  };
  // The owner is kept where this run may set it (a privileged run); an ordinary user's new file
  // is theirs already, as the program file was. The mode bits come after it, since a change of
  // owner clears the set-user and set-group bits.
  [[maybe_unused]] const int ownerKept = ::fchown(fd, status.st_uid, status.st_gid);
  if (::fchmod(fd, status.st_mode & 07777) != 0) {
    return abandon("cannot set the mode of " + temporary, errno, true);
  }
  size_t done = 0;
  while (done < contents.size()) {
    const ssize_t put = io.write(fd, contents.data() + done, contents.size() - done);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return abandon("cannot write " + temporary, put < 0 ? errno : ENOSPC, true);
    done += static_cast<size_t>(put);
  }
  if (io.fsync(fd) != 0) return abandon("cannot flush " + temporary, errno, true);
  if (::close(fd) != 0) return abandon("cannot write " + temporary, errno, false);
  if (io.rename(temporary.c_str(), target.c_str()) != 0) {
    return abandon("cannot replace " + target, errno, false);
  }
  FlushDirectory(directory);
  return {};
}

}  // namespace

StoreResult ReadProgramFile(const std::string& path, std::vector<uint8_t>& contents) {
  contents.clear();
  // Never waits at the open for a FIFO's writer: anything but a regular file is refused below.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    return Refused(platform::RefusedFileText("read the program file", path, Reason(errno)));
  }
  struct stat status {};
  if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(fd);
    return Refused(platform::RefusedFileText(
        "read the program file", path,
        S_ISDIR(status.st_mode) ? "is a directory" : "is not a regular file"));
  }
  if (static_cast<uint64_t>(status.st_size) > kProgramFileLimitBytes) {
    ::close(fd);
    return Refused(path + " is longer than " + std::to_string(kProgramFileLimitBytes) + " bytes");
  }
  contents.resize(static_cast<size_t>(status.st_size));
  size_t done = 0;
  while (done < contents.size()) {
    const ssize_t got = ::read(fd, contents.data() + done, contents.size() - done);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) {
      const int error = got < 0 ? errno : 0;
      ::close(fd);
      contents.clear();
      return Refused("cannot read " + path + (error != 0 ? ": " + Reason(error) : ": cut short"));
    }
    done += static_cast<size_t>(got);
  }
  ::close(fd);
  return {};
}

StoreResult RewriteProgramFile(const std::string& path, const ProgramFilePatch& patch,
                               const ProgramFileIo& io) {
  const std::string target = ResolvedPath(path);
  // The package's file is not this program's to change: refused before the lock is even taken.
  if (const std::string package = InstalledPackageOf(target); !package.empty()) {
    return Refused(PackagedProgramRefusal(path, package));
  }
  DirectoryLock lock;
  if (StoreResult locked = lock.Take(DirectoryOf(target), path, io.lockWaitMs); !locked.Done()) {
    return locked;
  }
  RemoveLeftovers(lock.Fd(), NameOf(target));
  std::vector<uint8_t> contents;
  if (StoreResult read = ReadProgramFile(path, contents); !read.Done()) return read;
  if (StoreResult patched = patch(contents); !patched.Done()) return patched;
  return ReplaceProgramFile(target, path, contents, io);
}

size_t FindSignature(std::span<const uint8_t> bytes, const std::array<uint8_t, 4>& signature) {
  const auto at = std::search(bytes.begin(), bytes.end(), signature.begin(), signature.end());
  return at == bytes.end() ? kSignatureNotFound : static_cast<size_t>(at - bytes.begin());
}

}  // namespace vortline::modules

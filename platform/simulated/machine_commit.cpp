// The pending area, the commit record and the recovery of an interrupted save.
#include "platform/simulated/machine_commit.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/simulated/machine_lock.h"

namespace vortline::platform {
namespace {

// Replaces several files of a directory as one step. Commit writes the new contents into a pending
// directory, then renames a list of their names into place as the commit record; from that rename
// on the save counts, and the files are moved over the old ones. RecoverMachineDirectory finishes
// the moves when it finds a record and otherwise discards the pending files. Reserving allocates
// the blocks beforehand, and reserved_ tells Release whether there is a pending area to remove.
constexpr const char* kRecordHeader = "vortline machine save 1";
constexpr uint32_t kRecordReserveBytes = 4096;
// A larger record is not read at all, which leaves the text empty and so refused.
constexpr size_t kRecordMaxBytes = 65536;

std::string Join(const std::string& directory, const std::string& name) {
  return directory + "/" + name;
}

std::string SystemError() {
  return std::strerror(errno);
}

bool Exists(const std::string& path) {
  struct stat st {};
  // lstat does not follow links, so a dangling symbolic link counts as existing.
  return ::lstat(path.c_str(), &st) == 0;
}

// Makes the directory's entries (renames, new files) durable.
void SyncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

// Writes `bytes` over the start of `path` (created when missing), cuts the file to their
// length and flushes it.
bool WriteWhole(const std::string& path, const void* bytes, size_t size, std::string& error) {
  // No O_TRUNC here: it would give back the blocks ReserveFile allocated for this file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = path + ": cannot be written (" + SystemError() + ")";
    return false;
  }
  size_t done = 0;
  while (done < size) {
    // A short write resumes where it stopped: after 1000 of 4096 bytes, the next call writes 3096
    // at offset 1000.
    const ssize_t n = ::pwrite(fd, static_cast<const uint8_t*>(bytes) + done, size - done,
                               static_cast<off_t>(done));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  // The cut matters for the record: it is reserved at 4096 bytes, and zeros left after the last
  // newline would make ReadRecord refuse it. The flush must come before the rename that makes the
  // contents count.
  const bool ok =
      done == size && ::ftruncate(fd, static_cast<off_t>(size)) == 0 && ::fsync(fd) == 0;
  if (!ok) error = path + ": cannot be written (" + SystemError() + ")";
  if (::close(fd) != 0 && ok) {
    error = path + ": cannot be written (" + SystemError() + ")";
    return false;
  }
  return ok;
}

// A file of `size` bytes whose blocks are allocated, so that writing it later needs no space.
bool ReserveFile(const std::string& path, size_t size, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644);
  if (fd < 0) {
    error = SystemError();
    return false;
  }
  // posix_fallocate rejects a length of 0, and it returns its error number instead of setting
  // errno.
  const int failed = size == 0 ? 0 : ::posix_fallocate(fd, 0, static_cast<off_t>(size));
  ::close(fd);
  if (failed != 0) {
    error = std::strerror(failed);
    return false;
  }
  return true;
}

// Removes the pending area and whatever is in it, and an unfinished commit record.
bool RemovePendingArea(const std::string& directory) {
  bool ok = true;
  const std::string pending = Join(directory, kPendingDirectory);
  if (DIR* d = ::opendir(pending.c_str()); d != nullptr) {
    while (const dirent* entry = ::readdir(d)) {
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      // Nothing is removed recursively: a subdirectory in the pending area makes this fail, and
      // the result is false.
      ok &= ::unlink(Join(pending, name).c_str()) == 0 || errno == ENOENT;
    }
    ::closedir(d);
    ok &= ::rmdir(pending.c_str()) == 0 || errno == ENOENT;
  }
  ok &= ::unlink(Join(directory, kCommitRecordNew).c_str()) == 0 || errno == ENOENT;
  return ok;
}

// Recovery joins these names to the directory and renames onto them, so a separator or ".." could
// lead outside it, and a reserved name could replace the lock or the record itself.
bool PlainName(const std::string& name) {
  return !name.empty() && name.find('/') == std::string::npos && name != "." && name != ".." &&
         !ReservedMachineFileName(name);
}

// The names a commit record lists; false when it is not one this program wrote.
bool ReadRecord(const std::string& path, std::vector<std::string>& names) {
  // O_NONBLOCK keeps the open from waiting on a FIFO of this name; the regular file check below
  // then turns it away.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) return false;
  struct stat st {};
  std::string text;
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<size_t>(st.st_size) <= kRecordMaxBytes) {
    text.resize(static_cast<size_t>(st.st_size));
    const ssize_t n = ::pread(fd, text.data(), text.size(), 0);
    text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  }
  ::close(fd);
  size_t at = text.find('\n');
  if (at == std::string::npos || text.substr(0, at) != kRecordHeader) return false;
  for (++at; at < text.size();) {
    const size_t end = text.find('\n', at);
    // Each name must end in a newline, so a record cut off inside a name is refused, not half
    // applied.
    if (end == std::string::npos) return false;
    const std::string name = text.substr(at, end - at);
    if (!PlainName(name)) return false;
    names.push_back(name);
    at = end + 1;
  }
  return true;
}

}  // namespace

bool ReservedMachineFileName(const std::string& name) {
  return name == kMachineLockFile || name == kPendingDirectory || name == kCommitRecord ||
         name == kCommitRecordNew;
}

bool RecoverMachineDirectory(const std::string& directory, std::string& error) {
  const std::string record = Join(directory, kCommitRecord);
  const std::string pending = Join(directory, kPendingDirectory);
  if (Exists(record)) {
    std::vector<std::string> names;
    if (!ReadRecord(record, names)) {
      error = record + ": not a save record of this program; the machine cannot be trusted";
      return false;
    }
    for (const std::string& name : names) {
      const std::string from = Join(pending, name);
      // A name no longer in the pending area was moved by an earlier attempt, so recovery can
      // itself be interrupted and run again.
      if (Exists(from) && ::rename(from.c_str(), Join(directory, name).c_str()) != 0) {
        error = directory + ": an interrupted save cannot be completed (" + SystemError() + ")";
        return false;
      }
    }
    // The renames must be durable before the record goes; otherwise a power loss could leave old
    // files and no record to finish from.
    SyncDirectory(directory);
    if (::unlink(record.c_str()) != 0) {
      error = directory + ": an interrupted save cannot be completed (" + SystemError() + ")";
      return false;
    }
  }
  // With no record the pending files never took effect, and dropping them keeps the old machine.
  // After a completed recovery this clears what is left.
  if ((Exists(pending) || Exists(Join(directory, kCommitRecordNew))) &&
      !RemovePendingArea(directory)) {
    error =
        directory + ": the files of an interrupted save cannot be removed (" + SystemError() + ")";
    return false;
  }
  return true;
}

bool SaveAwaitsCompletion(const std::string& directory) {
  return Exists(Join(directory, kCommitRecord));
}

SaveReservation::~SaveReservation() {
  Release();
}

bool SaveReservation::Reserve(const std::string& directory, const std::vector<MachineFile>& files,
                              std::string& error) {
  Release();
  directory_ = directory;
  return ReserveFiles(files, error);
}

bool SaveReservation::ReserveFiles(const std::vector<MachineFile>& files, std::string& error) {
  const std::string pending = Join(directory_, kPendingDirectory);
  // A pending directory that is already there is reused; ReserveFile truncates files of the same
  // name.
  if (::mkdir(pending.c_str(), 0755) != 0 && errno != EEXIST) {
    error = directory_ + ": cannot be written (" + SystemError() + ")";
    return false;
  }
  // Something else under the pending area's name is no shortage of room.
  if (struct stat status{}; ::lstat(pending.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
    error = pending +
            ": is not a directory (the machine keeps the files of a save there); "
            "remove it";
    return false;
  }
  // Set before the first allocation, so that Release also clears a reservation that fails halfway.
  reserved_ = true;
  // Used for the message only: files of 262144 and 256 bytes give 266496 with the record's 4096.
  size_t total = kRecordReserveBytes;
  for (const MachineFile& f : files) total += f.bytes->size();
  std::string why;
  bool ok = ReserveFile(Join(directory_, kCommitRecordNew), kRecordReserveBytes, why);
  for (size_t i = 0; ok && i < files.size(); ++i) {
    ok = ReserveFile(Join(pending, files[i].name), files[i].bytes->size(), why);
  }
  if (!ok) {
    Release();
    error = directory_ + ": no room to save the machine (" + std::to_string(total) +
            " bytes needed: " + why + ")";
    return false;
  }
  SyncDirectory(directory_);
  return true;
}

bool SaveReservation::Commit(const std::vector<MachineFile>& changed, std::string& error) {
  if (changed.empty()) {
    Release();
    return true;
  }
  // A second save after a commit reserves its space now.
  if (!reserved_ && !ReserveFiles(changed, error)) return false;
  const std::string pending = Join(directory_, kPendingDirectory);
  std::string record = std::string(kRecordHeader) + "\n";
  for (const MachineFile& f : changed) {
    // Until the record is renamed the machine's own files are untouched, so a failure can simply
    // drop the pending area.
    if (!WriteWhole(Join(pending, f.name), f.bytes->data(), f.bytes->size(), error)) {
      Release();
      return false;
    }
    record += f.name + "\n";
    Step();
  }
  SyncDirectory(pending);
  // The save happens here, with the rename of its record.
  const std::string recordNew = Join(directory_, kCommitRecordNew);
  const std::string recordPath = Join(directory_, kCommitRecord);
  if (!WriteWhole(recordNew, record.data(), record.size(), error)) {
    Release();
    return false;
  }
  Step();
  if (::rename(recordNew.c_str(), recordPath.c_str()) != 0) {
    error = recordPath + ": cannot be written (" + SystemError() + ")";
    Release();
    return false;
  }
  // The record must be durable before the first old file is replaced, or a power loss could leave
  // a mix that nothing explains.
  SyncDirectory(directory_);
  Step();
  for (const MachineFile& f : changed) {
    const std::string target = Join(directory_, f.name);
    if (::rename(Join(pending, f.name).c_str(), target.c_str()) != 0) {
      // The record stays: the next program to take the lock completes the save.
      error = target + ": cannot be replaced (" + SystemError() + ")";
      // Keeps Release, which the destructor also calls, from deleting the pending files the record
      // still needs.
      reserved_ = false;
      return false;
    }
    Step();
  }
  SyncDirectory(directory_);
  ::unlink(recordPath.c_str());
  Step();
  // Also removes files that were reserved but did not change, since those were never moved out.
  Release();
  SyncDirectory(directory_);
  return true;
}

// Marks a point between two stages of a commit for the hook. With two changed files there are
// seven: two writes, the record's write and rename, two moves and the record's removal.
void SaveReservation::Step() {
  ++step_;
  if (stepHook_) stepHook_(step_);
}

void SaveReservation::Release() {
  if (!reserved_) return;
  RemovePendingArea(directory_);
  reserved_ = false;
}

bool CommitMachineFiles(const std::string& directory, const std::vector<MachineFile>& files,
                        std::string& error) {
  // If Commit fails before its record is in place, the pending area is cleared and the old files
  // stay.
  SaveReservation reservation;
  return reservation.Reserve(directory, files, error) && reservation.Commit(files, error);
}

}  // namespace vortline::platform

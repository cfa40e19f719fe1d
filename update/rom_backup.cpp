// Backups of the old ROM and the advice after a failed write.
#include "update/rom_backup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string_view>
#include <utility>

#include "platform/console/diagnostics.h"
#include "platform/machine/state_directory.h"
#include "update/rom_read.h"
#include "update/write_path.h"

namespace vortline::update {
namespace {

std::string NamePart(const std::string& text) {
  std::string out;
  for (char c : text) {
    const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                       c == '.' || c == '_' || c == '-';
    out += plain ? c : '_';
  }
  return out.empty() ? "unknown" : out;
}

bool WriteAll(int fd, const uint8_t* bytes, size_t count) {
  while (count > 0) {
    const ssize_t n = ::write(fd, bytes, count);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    bytes += n;
    count -= static_cast<size_t>(n);
  }
  return true;
}

bool SyncDirectory(const std::string& directory) {
  const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::fsync(fd) == 0 || errno == EINVAL;
  ::close(fd);
  return ok;
}

// The backups of one set (names starting with `prefix`), oldest first: the names sort by date.
std::vector<std::string> BackupSet(const std::string& directory, const std::string& prefix) {
  std::vector<std::string> names;
  if (DIR* dir = ::opendir(directory.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view name = entry->d_name;
      if (name.starts_with(prefix) && name.ends_with(".rom")) names.emplace_back(name);
    }
    ::closedir(dir);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The length of a backup name's date and checksum: "YYYYMMDD-HHMMSS-xxxxxxxx.rom".
constexpr size_t kStampAndSumLength = std::string_view("YYYYMMDD-HHMMSS-xxxxxxxx.rom").size();

// The newest backup of the set that holds what `name` would (the same checksum in its name and
// the same size); empty when none does.
std::string SameBackup(const std::string& directory, const std::string& prefix,
                       const std::string& name, size_t count) {
  const std::string sum = name.substr(name.size() - std::string_view("xxxxxxxx.rom").size());
  const std::vector<std::string> set = BackupSet(directory, prefix);
  for (auto it = set.rbegin(); it != set.rend(); ++it) {
    struct stat status {};
    const std::string path = directory + "/" + *it;
    if (it->size() == name.size() && it->ends_with(sum) && ::stat(path.c_str(), &status) == 0 &&
        S_ISREG(status.st_mode) && static_cast<size_t>(status.st_size) == count) {
      return path;
    }
  }
  return {};
}

// Removes backups of the set beyond the newest kBackupsKept, but never the oldest: the first copy
// of the ROM (often the board's own) outlives any number of retries.
void PruneBackups(const std::string& directory, const std::string& prefix) {
  const std::vector<std::string> names = BackupSet(directory, prefix);
  for (size_t i = 1; i + kBackupsKept < names.size(); ++i) {
    ::unlink((directory + "/" + names[i]).c_str());
  }
}

}  // namespace

std::string BackupAsFileArgument(const RomBackup& backup) {
  std::error_code ec;
  std::string relative = std::filesystem::path(backup.path)
                             .lexically_relative(std::filesystem::current_path(ec))
                             .string();
  if (relative.empty() || ec) return {};
  return relative[0] == '.' ? relative : "./" + relative;
}

std::string BackupDirectory() {
  return platform::BackupsDirectory();
}

uint32_t Crc32(const uint8_t* bytes, size_t count) {
  static const std::array<uint32_t, 256> table = [] {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      for (int k = 0; k < 8; ++k) c = (c & 1) != 0 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[i] = c;
    }
    return t;
  }();
  uint32_t crc = 0xFFFFFFFFu;
  for (size_t i = 0; i < count; ++i) crc = table[(crc ^ bytes[i]) & 0xFF] ^ (crc >> 8);
  return crc ^ 0xFFFFFFFFu;
}

std::string BackupFileName(const std::string& board, const std::string& part, std::time_t when,
                           uint32_t crc) {
  std::tm utc{};
  ::gmtime_r(&when, &utc);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &utc);
  char sum[16];
  std::snprintf(sum, sizeof sum, "%08x", crc);
  return NamePart(board) + "-" + NamePart(part) + "-" + stamp + "-" + sum + ".rom";
}

bool WriteBackupFile(const std::string& directory, const std::string& name, const uint8_t* bytes,
                     size_t count, std::string& path, std::string& error) {
  const std::string prefix = name.substr(0, name.size() - kStampAndSumLength);
  // The same ROM backed up again adds nothing, and would push older, different ones out.
  if (path = SameBackup(directory, prefix, name, count); !path.empty()) return true;
  std::error_code ec;
  std::filesystem::create_directories(directory, ec);
  if (ec) {
    error = directory + ": cannot be created (" + ec.message() + ")";
    return false;
  }
  path = directory + "/" + name;
  const std::string temporary = directory + "/." + name + "." + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = temporary + ": cannot be created (" + std::strerror(errno) + ")";
    return false;
  }
  bool ok = WriteAll(fd, bytes, count);
  int failure = ok ? 0 : errno;
  if (ok && ::fsync(fd) != 0) {
    ok = false;
    failure = errno;
  }
  if (::close(fd) != 0 && ok) {
    ok = false;
    failure = errno;
  }
  if (ok && ::rename(temporary.c_str(), path.c_str()) != 0) {
    ok = false;
    failure = errno;
  }
  if (!ok) {
    ::unlink(temporary.c_str());
    error = path + ": cannot be written (" + std::strerror(failure != 0 ? failure : EIO) + ")";
    return false;
  }
  if (!SyncDirectory(directory)) {
    error = directory + ": cannot be flushed to the disk (" + std::strerror(errno) + ")";
    return false;
  }
  PruneBackups(directory, prefix);
  return true;
}

RomBackup BackUpRom(UpdateRun& update) {
  RomBackup backup;
  run::Program& p = update.program;
  if (!p.settings.backup) return backup;
  const std::string directory = BackupDirectory();
  if (directory.empty()) {
    backup.error = "no place for the backup of the old ROM: set XDG_STATE_HOME or HOME (or " +
                   std::string(kBackupSetting) + "=0 to go on without one)";
    return backup;
  }
  std::vector<uint8_t> rom(update.part.sizeBytes);
  ReadFlashRom(p, update.part.sizeBytes, rom.data());
  if (p.Ended()) return backup;  // the board went under the read
  const modules::ModuleHeader part = SelectedFlashHeader(p);
  // A simulated machine's backups are a set of their own, so flashing one machine never removes
  // another's.
  std::string board = p.machine.BoardName();
  if (const std::string identity = p.machine.BackupIdentity(); !identity.empty()) {
    char id[16];
    std::snprintf(id, sizeof id, "_m%08x",
                  Crc32(reinterpret_cast<const uint8_t*>(identity.data()), identity.size()));
    board += id;
  }
  const std::string name = BackupFileName(board, part.Brand() + "_" + part.Code(),
                                          std::time(nullptr), Crc32(rom.data(), rom.size()));
  std::string why;
  std::string path;
  if (!WriteBackupFile(directory, name, rom.data(), rom.size(), path, why)) {
    backup.error = "the backup of the old ROM cannot be written, so nothing is erased: " + why +
                   " (" + kBackupSetting + "=0 goes on without a backup)";
    return backup;
  }
  backup.taken = true;
  backup.path = path;
  backup.contents = std::move(rom);
  return backup;
}

std::vector<std::string> FailedWriteAdvice(const RomBackup& backup, const std::string& program,
                                           bool realBoard) {
  std::vector<std::string> lines;
  lines.push_back(
      "The flash part was not written whole: it may hold part of the old BIOS and "
      "part of the new one.");
  lines.push_back("Do not switch the computer off and do not reboot it: it may not start again.");
  if (backup.taken) {
    // A file named on the command line must not start with '/', or it is taken for a switch.
    const std::filesystem::path path(backup.path);
    lines.push_back("The old ROM is saved in " + backup.path);
    lines.push_back("Write it back now with: cd " + path.parent_path().string() + " && " +
                    (realBoard ? "VORTLINE_MACHINE=host " : "") + program + " " +
                    path.filename().string() + " /A");
  } else {
    lines.push_back(
        "No backup of the old ROM was taken. Try the update again now, or write a "
        "saved copy of the old ROM with /A.");
  }
  return lines;
}

void PrintFailedWriteAdvice(run::Program& program, const RomBackup& backup, bool onConsole) {
  std::error_code ec;
  const std::string name =
      program.run.programPath.empty()
          ? std::string("vortline")
          : std::filesystem::absolute(program.run.programPath, ec).lexically_normal().string();
  const std::vector<std::string> lines =
      FailedWriteAdvice(backup, name, program.machine.IsRealBoard());
  std::fflush(stdout);
  for (const std::string& line : lines) platform::Diagnose(line);
  if (onConsole) {
    for (const std::string& line : lines) program.console.Printf("%s\n", line.c_str());
  }
}

}  // namespace vortline::update

// The copy of the old ROM taken before an update writes the part, and the advice given when the
// write fails or is cut short. The backup is a BIOS file of its own: `vortline BACKUP /A` writes
// it back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "update/update_steps.h"

namespace vortline::update {

// The setting that turns the backup off (=0; RunSettings::backup).
inline constexpr const char* kBackupSetting = "VORTLINE_BACKUP";
// How many of the newest backups of one set (a machine's board and part) are kept; older ones
// are removed, except the oldest.
inline constexpr size_t kBackupsKept = 5;
// The exit status of an update stopped because its backup could not be written.
inline constexpr int kExitStatusBackup = 36;

struct RomBackup;
// The backup's path as the command line and the File menu take a BIOS file: relative to the
// current directory and never starting with '/' (a switch). Empty when it cannot be had.
std::string BackupAsFileArgument(const RomBackup& backup);

struct RomBackup {
  bool taken = false;             // false when backups are turned off (or the writing failed)
  std::string path;               // where the backup is
  std::string error;              // why it could not be written: then nothing may be erased
  std::vector<uint8_t> contents;  // the part as it was read (empty when backups are off)
};

// Where backups go: the state directory's backups/ ($XDG_STATE_HOME/vortline/backups, else
// $HOME/.local/state/vortline/backups). Empty when neither variable is set.
std::string BackupDirectory();

uint32_t Crc32(const uint8_t* bytes, size_t count);

// BOARD-PART-YYYYMMDD-HHMMSS-CRC.rom (UTC, the CRC-32 of the contents in 8 hex digits); the
// board and part reduced to letters, digits, '.', '_' and '-'.
std::string BackupFileName(const std::string& board, const std::string& part, std::time_t when,
                           uint32_t crc);

// Writes `bytes` to directory/name atomically (a file of its own, flushed to the disk, renamed
// into place, the directory flushed), creating the directory, then removes the backups of the
// same set beyond the newest kBackupsKept and the oldest. A backup of the set with the same size
// and checksum is not written again: `path` is then that backup, else the new one. False with a
// one-line reason.
bool WriteBackupFile(const std::string& directory, const std::string& name, const uint8_t* bytes,
                     size_t count, std::string& path, std::string& error);

// The whole part read as it is now and saved as a backup (unless VORTLINE_BACKUP=0).
RomBackup BackUpRom(UpdateRun& update);

// The advice after a write that failed or was cut short: do not switch off, where the backup is,
// the command that writes it back.
std::vector<std::string> FailedWriteAdvice(const RomBackup& backup, const std::string& program,
                                           bool realBoard);

// The advice on standard error (and, for the command line, on the console too).
void PrintFailedWriteAdvice(run::Program& program, const RomBackup& backup, bool onConsole);

}  // namespace vortline::update

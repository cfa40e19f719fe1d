// Reading the ROM through the window and saving it to a file.
#include "update/rom_read.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "modules/invocation.h"
#include "platform/console/diagnostics.h"
#include "platform/machine/file_open.h"
#include "platform/machine/trace_file.h"
#include "run/console_helpers.h"
#include "update/write_path.h"

namespace vortline::update {

uint32_t RomStart(const run::Program& program, uint32_t partSizeBytes) {
  return program.modules.services.romWindow + (platform::kPhysicalWindowSizeBytes - partSizeBytes);
}

void CopyRomBytes(platform::Machine& machine, uint32_t source, uint8_t* destination,
                  uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t byte = machine.Read8(source + i);
    machine.Out8(0xE0, byte);
    machine.Out8(0xE1, byte);
    destination[i] = byte;
  }
}

bool ReadFlashRom(run::Program& program, uint32_t partSizeBytes, uint8_t* destination) {
  InterruptsOff quiet(program.machine);
  // A read of the whole part with the write path open, as the update's read-back is.
  program.machine.MarkFlashPhase(platform::FlashPhase::ReadBack);
  WritePathBracket bracket(program);
  if (program.Ended()) return false;
  CopyRomBytes(program.machine, RomStart(program, partSizeBytes), destination, partSizeBytes);
  bracket.Close();
  return !program.Ended();
}

std::FILE* CreateRomFile(const char* path, std::string_view role) {
  std::string cause;  // a FIFO nobody reads is a file that cannot be created
  std::FILE* file = platform::CreateForWriting(path, cause);
  if (file == nullptr) run::ReportRefusedFile("create " + std::string(role), path, cause);
  return file;
}

run::ErrorCode WriteRomFile(std::FILE* file, const char* path, const uint8_t* bytes, uint32_t count,
                            std::string_view role) {
  // A write is only whole when the data has reached the disk: a full file system often shows
  // itself only when the buffer is flushed or the file closed.
  int failure = 0;  // the first error, for the line that says why
  const auto note = [&failure](bool done) {
    if (!done && failure == 0) failure = errno != 0 ? errno : EIO;
    return done;
  };
  errno = 0;
  bool whole = note(std::fwrite(bytes, 1, count, file) == count);
  whole = note(std::fflush(file) == 0) && whole;
  // A device or pipe that cannot be synced (EINVAL) has taken the bytes all the same.
  whole = note(::fsync(fileno(file)) == 0 || errno == EINVAL) && whole;
  whole = note(std::fclose(file) == 0) && whole;
  if (!whole) {
    run::ReportRefusedFile("write " + std::string(role), path, std::strerror(failure));
    // Only a partial regular file is removed: a device named as the target (/dev/full) is not
    // ours to delete, even when the program runs as root.
    struct stat st {};
    if (::stat(path, &st) == 0 && S_ISREG(st.st_mode)) std::remove(path);
    return run::ErrorCode::FileIo;
  }
  return run::ErrorCode::Pass;
}

bool SaveTargetAllowed(const run::Program& program, const char* path) {
  platform::GuardedFiles guarded = platform::RunGuard();
  guarded.files.emplace_back(program.run.loadFileName.text);
  std::string error;
  if (platform::CheckWrittenPath(path, path, "the saved ROM", guarded, error)) return true;
  platform::Diagnose(error);
  return false;
}

namespace {

// A failed save is the run's result: a script must be able to tell it from a saved ROM. An update
// later in the same run sets its own result, and one that passes gives this failure back
// (romSaveFailure).
void SaveFailed(run::Program& program, run::ErrorCode failure) {
  program.run.result = failure;
  program.run.romSaveFailure = failure;
  run::ReportError(program.console, failure);
}

}  // namespace

void SaveRomCommandLine(run::Program& program) {
  const char* path = program.run.saveFileName.text;
  // Refused before the part is read or anything is opened: the failure the save reports for a
  // file that cannot be created.
  if (!SaveTargetAllowed(program, path)) {
    SaveFailed(program, run::ErrorCode::FileCreation);
    return;
  }
  const uint32_t partSize = SelectedFlashHeader(program).PartSizeBytes();
  if (!ReadFlashRom(program, partSize, program.system.romImage.host)) return;
  std::FILE* file = CreateRomFile(path);
  if (file == nullptr) {
    SaveFailed(program, run::ErrorCode::FileCreation);
    return;
  }
  program.console.Printf("%s", run::MessageText(run::message::kSavingSystemBios));
  const run::ErrorCode written = WriteRomFile(file, path, program.system.romImage.host, partSize);
  run::ClearLine(program.console);
  if (written != run::ErrorCode::Pass) {
    SaveFailed(program, written);
  } else {
    run::ReportNotice(program.console, run::message::kBiosSaved);
  }
}

}  // namespace vortline::update

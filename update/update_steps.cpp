// The shared steps of the update procedure.
#include "update/update_steps.h"

#include <sys/stat.h>

#include <cstring>
#include <span>
#include <string>

#include "image/bios_file_check.h"
#include "image/image_layout.h"
#include "modules/module_system.h"
#include "modules/routine_call.h"
#include "platform/console/diagnostics.h"
#include "platform/machine/file_open.h"
#include "run/console_helpers.h"
#include "update/rom_read.h"
#include "update/write_path.h"

namespace vortline::update {
namespace {

using modules::UpdateStatus;
using run::ErrorCode;
namespace fs = run::flash_switch;

constexpr uint8_t kTagModuleType = 2;

std::span<const uint8_t> LoadedFile(const UpdateRun& update) {
  return {update.program.system.fileImage.host, update.loadedBytes};
}

// What the flash-part module's update routine left: a routine that did not come back has left
// no status, the part was not written whole. Status 3 clears FlashBootBlock in the switch word.
ErrorCode OutcomeOf(UpdateRun& update, const modules::ModuleCallResult& result) {
  const ErrorCode outcome = result.Ok() ? MapUpdateStatus(result.ax) : ErrorCode::FlashProgram;
  if (outcome == ErrorCode::BootBlockNotFlashed) {
    update.program.run.flashSwitches &= ~fs::kFlashBootBlock;
  }
  return outcome;
}

// The part into RomImage through the ROM window, inside an open write path.
void ReadPartBack(const UpdateRun& update) {
  run::Program& p = update.program;
  CopyRomBytes(p.machine, RomStart(p, update.part.sizeBytes), p.system.romImage.host,
               update.part.sizeBytes);
}

}  // namespace

ErrorCode MapUpdateStatus(uint16_t status) {
  switch (static_cast<UpdateStatus>(status)) {
    case UpdateStatus::Done:
      return ErrorCode::Pass;
    case UpdateStatus::EraseFailed:
      return ErrorCode::FlashErase;
    case UpdateStatus::BootBlockLocked:
      return ErrorCode::BootBlockNotFlashed;
    case UpdateStatus::ProgramFailed:
      break;
  }
  return ErrorCode::FlashProgram;
}

UpdateRun BeginUpdate(run::Program& program) {
  modules::ModuleSystem& system = program.modules;
  modules::WriteServiceEntry(system, system.selection.selectedChipset);
  modules::WriteServiceEntry(system, system.selection.selectedFlash);
  UpdateRun update(program);
  update.part = GeometryOf(SelectedFlashHeader(program));
  update.switchSnapshot = program.run.flashSwitches;
  return update;
}

std::FILE* OpenBiosFile(const UpdateRun& update) {
  // A FIFO without a writer must not hold the run at its open.
  const char* path = update.program.run.loadFileName.text;
  std::string cause;
  std::FILE* file = platform::OpenForReading(path, cause);
  if (file == nullptr) run::ReportRefusedFile("read the BIOS file", path, cause);
  return file;
}

void ReadBiosFile(UpdateRun& update, std::FILE* file) {
  run::Program& p = update.program;
  update.loadedBytes =
      static_cast<uint32_t>(std::fread(p.system.fileImage.host, 1, run::kFileImageSizeBytes, file));
  update.fileBytes = update.loadedBytes;
  update.checksum = image::ByteSum16(LoadedFile(update));
  // A file longer than FileImage is not the megabyte that was read: the size rule sees its
  // whole length, so that its first megabyte is never taken for a whole image, and the checksum
  // covers it all. One that cannot tell its length (a device, a pipe) counts as too long for any
  // part, and its checksum is that of the megabyte read: whatever it is, at most FileImage and
  // one byte are read from it (/dev/zero never ends).
  struct stat opened {};
  update.regularFile = ::fstat(fileno(file), &opened) == 0 && S_ISREG(opened.st_mode);
  if (update.loadedBytes == run::kFileImageSizeBytes && std::fgetc(file) != EOF) {
    update.fileBytes = UINT32_MAX;
    struct stat st {};
    if (::fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size < UINT32_MAX) {
      update.fileBytes = static_cast<uint32_t>(st.st_size);
      update.checksum = image::FileChecksum16(file).value_or(0);
    }
  }
  std::fclose(file);
  p.run.loadedFileSizeBytes = update.loadedBytes;
}

// An ITE8888 transfer file of half or twice the target part's size passes the size rule. Half
// the size is what the smaller part shows at both halves of the larger part's addresses, so it is
// mirrored into the upper half (boot block and reset vector included); twice the size is taken
// only in the layout the transfers write, the same image twice, and is otherwise error 7.
ErrorCode FitTransferFile(UpdateRun& update) {
  uint8_t* image = update.program.system.fileImage.host;
  const uint64_t file = update.fileBytes;
  const uint32_t part = update.part.sizeBytes;
  if (2 * file == part) {
    const auto half = static_cast<size_t>(file);
    std::memcpy(image + half, image, half);
  } else if (file == 2 * static_cast<uint64_t>(part)) {
    if (std::memcmp(image, image + part, part) != 0) return ErrorCode::FileSizeNeeds2MB;
  } else {
    return ErrorCode::Pass;
  }
  update.loadedBytes = part;
  return ErrorCode::Pass;
}

namespace {

// A size the rule refuses: standard error says why, the file's size beside the part's (the
// console's line names a download of a fixed size whatever the file holds). A device or pipe
// read as the BIOS file has no size of any part.
ErrorCode SayWhyTheSizeIsRefused(const UpdateRun& update, ErrorCode rule) {
  if (rule == ErrorCode::Pass) return rule;
  const std::string cause = !update.regularFile ? std::string("is not a regular file")
                                                : "holds " + std::to_string(update.fileBytes) +
                                                      " bytes and the flash part " +
                                                      std::to_string(update.part.sizeBytes);
  run::ReportRefusedFile("use as the BIOS file", update.program.run.loadFileName.View(), cause);
  return rule;
}

}  // namespace

ErrorCode CheckSizeCommandLine(UpdateRun& update) {
  const auto rule = SayWhyTheSizeIsRefused(
      update, static_cast<ErrorCode>(image::CheckFileSizeCommandLine(
                  update.fileBytes, update.part.sizeBytes, update.program.run.iteTransfer)));
  if (rule != ErrorCode::Pass || !update.program.run.iteTransfer) return rule;
  return FitTransferFile(update);
}

ErrorCode CheckSizeInteractive(const UpdateRun& update) {
  return SayWhyTheSizeIsRefused(update, static_cast<ErrorCode>(image::CheckFileSizeInteractive(
                                            update.fileBytes, update.part.sizeBytes)));
}

ErrorCode ClassifyFile(UpdateRun& update) {
  update.imageIsQuendal = true;
  switch (image::ClassifyBiosImage(LoadedFile(update))) {
    case image::BiosImageFamily::Award:
      update.imageIsQuendal = false;
      return ErrorCode::Pass;
    case image::BiosImageFamily::Quendal:
      return ErrorCode::Pass;
    case image::BiosImageFamily::Phoenix:
      return ErrorCode::MayNotFitBoard;
    case image::BiosImageFamily::Unknown:
      break;
  }
  return ErrorCode::MayNotBeBiosFile;
}

void BindFlashModule(UpdateRun& update) {
  modules::ModuleSystem& system = update.program.modules;
  modules::BindModule(system, system.selection.selectedFlash, update.switchSnapshot);
}

ErrorCode CheckTag(const UpdateRun& update) {
  run::Program& p = update.program;
  if ((p.run.flashSwitches & fs::kBiosTagCheck) == 0) return ErrorCode::Pass;
  const std::span<const uint8_t> running(p.machine.LowMemory() + platform::kBiosSegmentAddress,
                                         image::kRunningBiosSegmentBytes);
  const std::span<const uint8_t> file = LoadedFile(update);
  if (update.imageIsQuendal) {
    const std::span<uint8_t> lowBlock(p.machine.LowMemory() + p.system.lowMemorySegment * 16u,
                                      0x10000);
    if (image::ExtractImageModule(file, kTagModuleType, lowBlock) == 0) {
      return ErrorCode::BiosModuleNotFound;
    }
    if (p.run.biosIsQuendal && !image::CheckBiosTag(running, lowBlock)) return ErrorCode::BiosTag;
  } else if (!p.run.biosIsQuendal && !image::CheckBoardId(running, file)) {
    return ErrorCode::BiosTag;
  }
  return ErrorCode::Pass;
}

DmiOutcome CarryDmi(const UpdateRun& update) {
  run::Program& p = update.program;
  if ((p.run.flashSwitches & fs::kKeepDmiData) == 0) return DmiOutcome::NotAttempted;
  return CarryDmiOver(p, update.part.sizeBytes, update.imageIsQuendal);
}

namespace {

// ProgramPart inside its brackets: interrupts off, the write path open.
ErrorCode ProgramInBrackets(UpdateRun& update, ReadBack readBack,
                            const std::function<void(ErrorCode)>& beforeReadBack) {
  run::Program& p = update.program;
  // Interrupts stay off from programming through the read-back, also between two brackets.
  InterruptsOff quiet(p.machine);
  ErrorCode outcome = ErrorCode::FlashProgram;
  const auto readPartBack = [&] {
    beforeReadBack(outcome);
    p.machine.MarkFlashPhase(platform::FlashPhase::ReadBack);
  };
  modules::RoutineCall call;
  call.module = p.modules.selection.selectedFlash;
  call.routineOffset = SelectedFlashHeader(p).entryB;
  call.argument = p.system.fileImage.linear;
  call.phase = platform::FlashPhase::WritePathOpen;
  call.bff = BiosHooks(p);
  call.use = modules::WritePathUse::Write;
  call.afterRoutine = [&](const modules::ModuleCallResult& result) {
    outcome = OutcomeOf(update, result);
    // A board that went under the routine ends the run: nothing is shown or read back.
    if (readBack == ReadBack::InOwnBracket || p.Ended()) return;
    readPartBack();
    ReadPartBack(update);
  };
  const modules::RoutineCallResult programmed = modules::CallRoutine(p.modules, call);
  if (!programmed.refusal.empty()) {
    RecordWriteRefusal(p, programmed.refusal);  // nothing was written
    return ErrorCode::FlashProgram;
  }
  if (!programmed.stillOpen.empty()) ReportWritePathStillOpen(programmed.stillOpen);
  if (p.Ended() || readBack == ReadBack::InProgrammingBracket) return outcome;
  readPartBack();
  WritePathBracket reading(p);
  if (p.Ended()) return outcome;
  ReadPartBack(update);
  return outcome;
}

}  // namespace

ErrorCode ProgramPart(UpdateRun& update, ReadBack readBack,
                      const std::function<void(ErrorCode)>& beforeReadBack) {
  const ErrorCode outcome = ProgramInBrackets(update, readBack, beforeReadBack);
  KeepMachineNow(update.program);
  return outcome;
}

void KeepMachineNow(run::Program& program) {
  std::string error;
  [[maybe_unused]] const bool kept = program.machine.Persist(error);
}

VerifyDifference DifferenceAfterVerify(const UpdateRun& update) {
  const run::Program& p = update.program;
  const PartGeometry& part = update.part;
  return FindVerifyDifference({p.system.romImage.host, part.sizeBytes},
                              {p.system.fileImage.host, part.sizeBytes}, part, p.run.flashSwitches);
}

void ReportVerifyDifference(const UpdateRun& update) {
  const VerifyDifference d = DifferenceAfterVerify(update);
  if (d.differing == 0) return;
  platform::Diagnosef(
      "verify: first difference at offset 0x%05X (file 0x%02X, part 0x%02X); "
      "%u of the %u bytes compared differ",
      d.firstOffset, d.fileByte, d.romByte, d.differing, d.compared);
}

bool VerifyPart(const UpdateRun& update) {
  const run::Program& p = update.program;
  return VerifyFlash({p.system.romImage.host, update.part.sizeBytes},
                     {p.system.fileImage.host, update.part.sizeBytes}, update.part,
                     p.run.flashSwitches);
}

}  // namespace vortline::update

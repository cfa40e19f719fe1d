// The update sequence of both front ends.
#include "update/update_sequence.h"

#include <cstdio>

#include "platform/console/diagnostics.h"
#include "platform/console/ending_signals.h"
#include "update/boot_block_note.h"
#include "update/preserved_regions.h"
#include "update/rehearsal.h"
#include "update/rom_backup.h"

namespace vortline::update {
namespace {

using run::ErrorCode;
namespace fs = run::flash_switch;

// Reads the BIOS file into FileImage; false (shown) when it does not open.
bool LoadFile(UpdateRun& update, UpdateFrontEnd& frontEnd) {
  std::FILE* file = OpenBiosFile(update);
  if (file == nullptr) {
    frontEnd.ShowError(ErrorCode::FileNotFound);
    return false;
  }
  frontEnd.LoadingFile();
  ReadBiosFile(update, file);
  frontEnd.FileLoaded(update);
  return true;
}

// The checks of the file before anything is written; false when one refuses it.
bool CheckFile(UpdateRun& update, UpdateFrontEnd& frontEnd, const UpdatePolicy& policy) {
  const ErrorCode size = policy.sizeRule == SizeRule::CommandLine ? CheckSizeCommandLine(update)
                                                                  : CheckSizeInteractive(update);
  if (size != ErrorCode::Pass) {
    frontEnd.ShowError(size);
    return false;
  }
  const ErrorCode warning = ClassifyFile(update);
  if (warning != ErrorCode::Pass && !frontEnd.PassWarning(warning)) return false;
  BindFlashModule(update);
  if (const ErrorCode tag = CheckTag(update); tag != ErrorCode::Pass) {
    frontEnd.ShowError(tag);
    return false;
  }
  return !policy.askBeforeFlashing ||
         frontEnd.Confirm(run::MessageText(run::message::kFlashQuestion));
}

// The DMI carry-over; false when the update does not go on.
bool KeepDmi(UpdateRun& update, UpdateFrontEnd& frontEnd, const UpdatePolicy& policy) {
  if (CarryDmi(update) != DmiOutcome::NotCarriedOver) return true;
  if (policy.dmiShortfall == DmiShortfall::Question) {
    return frontEnd.Confirm(run::ErrorText(ErrorCode::UpdateDmi));  // nothing has been written
  }
  frontEnd.ShowNotice(ErrorCode::UpdateDmi);
  return true;
}

// Programs and verifies the part until an attempt verifies; false when the update ends without
// one (the failure shown, or the run ended).
bool ProgramAndVerify(UpdateRun& update, UpdateFrontEnd& frontEnd, const UpdatePolicy& policy,
                      ErrorCode& outcome) {
  run::Program& p = update.program;
  for (;;) {
    frontEnd.ProgrammingStarts();
    outcome = ProgramPart(update, policy.readBack,
                          [&frontEnd](ErrorCode result) { frontEnd.ReadingBack(result); });
    if (p.Ended()) return false;  // the board went: the run ends as it stands
    frontEnd.ProgrammingEnded();
    if (!policy.verifyFailedProgramming &&
        (outcome == ErrorCode::FlashErase || outcome == ErrorCode::FlashProgram)) {
      frontEnd.ShowError(outcome);
      return false;
    }
    if (VerifyPart(update)) return true;
    if (p.machine.ResetRequested()) return false;
    // A termination signal that came during the attempt was held until the path was closed:
    // the failure is told, and no other attempt follows.
    const bool ending = platform::PendingEndingSignal() != 0;
    VerifyRetry retry = VerifyRetry::None;
    if (!ending && policy.retries && p.run.retryCount != 0) {
      retry = --p.run.retryCount > 0 ? VerifyRetry::Again : VerifyRetry::UsedUp;
    }
    frontEnd.VerifyFailed(update, retry);
    if (retry == VerifyRetry::Again) continue;
    // The last attempt failed: a failure only in the boot block is most likely its protection.
    ExplainProtectedBootBlock(update);
    return false;
  }
}

void ClearCmos(const UpdateRun& update, const UpdatePolicy& policy) {
  run::Program& p = update.program;
  if ((p.run.flashSwitches & fs::kClearCmosAfterFlash) == 0) return;
  if (policy.cmosStyle == CmosStyle::AlwaysQuendal || update.imageIsQuendal) {
    ClearCmosQuendal(p.machine);
  } else {
    ClearCmosRange(p.machine);
  }
  KeepMachineNow(p);
}

// The old ROM saved before anything is erased, its path on standard error (held while the menus
// are drawn on that terminal). A backup that cannot be written stops the update (its error set).
RomBackup BackUp(UpdateRun& update, UpdateFrontEnd& frontEnd, const UpdatePolicy& policy) {
  run::Program& p = update.program;
  RomBackup backup = BackUpRom(update);
  if (!backup.error.empty()) {
    if (policy.backupFailureEndsRun) {
      p.RecordEnd({run::RunEndCause::BackupFailed, kExitStatusBackup, backup.error});
    } else {
      platform::Diagnose(backup.error);
      frontEnd.BackupNotWritten();
    }
  } else if (backup.taken) {
    platform::Diagnosef("the old ROM is saved in %s", backup.path.c_str());
  }
  return backup;
}

// After a write that failed or was cut short on the real board: the advice, and, where the
// policy offers it and the user says yes, the backup written back at once by the same sequence.
// A simulated board's run stays as it was.
void AfterFailedWrite(UpdateRun& update, UpdateFrontEnd& frontEnd, const UpdatePolicy& policy,
                      const RomBackup& backup) {
  run::Program& p = update.program;
  if (!p.machine.IsRealBoard() || p.Ended() || p.machine.ResetRequested()) return;
  PrintFailedWriteAdvice(p, backup, policy.adviceOnConsole);
  if (!backup.taken || !policy.offerRestore || platform::PendingEndingSignal() != 0) return;
  if (!frontEnd.Confirm("Write the saved old ROM back now?")) return;
  const std::string file = BackupAsFileArgument(backup);
  if (file.empty() || !p.run.loadFileName.Set(file)) return;
  platform::Diagnosef("writing the backup back: %s", file.c_str());
  UpdateRun again = BeginUpdate(p);
  UpdatePolicy once = policy;
  once.offerRestore = false;
  RunUpdate(again, frontEnd, once);
}

}  // namespace

void RunUpdate(UpdateRun& update, UpdateFrontEnd& frontEnd, const UpdatePolicy& policy) {
  run::Program& p = update.program;
  modules::SelectProgressStyle(p.modules.services, policy.progress);
  if (!LoadFile(update, frontEnd) || !CheckFile(update, frontEnd, policy)) return;
  if (!KeepDmi(update, frontEnd, policy)) return;
  if (p.Ended()) return;  // the board went under the read of the DMI data
  if (platform::PendingEndingSignal() != 0) return;  // asked to end before the part is touched

  const RomBackup backup = BackUp(update, frontEnd, policy);
  if (p.Ended() || !backup.error.empty()) return;  // nothing has been erased
  if (!Rehearse(update, backup)) return;           // the twin failed: nothing real has been erased

  ErrorCode outcome = ErrorCode::Pass;
  if (!ProgramAndVerify(update, frontEnd, policy, outcome)) {
    AfterFailedWrite(update, frontEnd, policy, backup);
    return;
  }
  // An ending signal held across the write is acted on once the update is told: its CMOS clear
  // and its result still come (in the menus the result box, which then waits for no key), only
  // the reset is left out, so that the run can end.
  ClearCmos(update, policy);
  frontEnd.Finished(outcome);
  if (p.Ended()) return;
  if ((p.run.flashSwitches & fs::kResetAfterFlash) == 0) return;
  if (const int signal = platform::PendingEndingSignal(); signal != 0) {
    platform::Diagnosef("%s came during the update: the board is not reset",
                        platform::EndingSignalName(signal));
    return;
  }
  ResetAfterFlash(p);
}

}  // namespace vortline::update

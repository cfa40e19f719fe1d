// The command-line update run: its steps in order, each ending the run with the error it prints.
#include "update/command_line_update.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "modules/services.h"
#include "platform/console/ending_signals.h"
#include "run/console_helpers.h"
#include "run/messages.h"
#include "run/run_end.h"
#include "run/summary_box.h"
#include "update/preserved_regions.h"
#include "update/regions.h"
#include "update/rom_backup.h"
#include "update/update_steps.h"
#include "update/write_path.h"

namespace vortline::update {
namespace {

using run::ErrorCode;
namespace fs = run::flash_switch;

constexpr int kStatusRowBelowBase = 18;
constexpr int kProgressDots = 32;

// The command-line front end of one update.
struct Run {
  UpdateRun& update;

  run::Program& Program() { return update.program; }
  platform::Console& Console() { return update.program.console; }
  void Fail(ErrorCode code) {
    Program().run.result = code;
    run::ReportError(Console(), code);
  }
  // StatusRow, kept where the progress service draws on it.
  int StatusRow() { return static_cast<int>(Program().modules.services.statusRow); }
  void SetStatusRow(int row) { Program().modules.services.statusRow = static_cast<unsigned>(row); }
  // Moves to column 1 of the status row and blanks it.
  void ClearStatusRow() {
    Console().SetPosition(StatusRow(), 1);
    run::ClearLine(Console());
  }
};

// A check's failure is printed and ends the run.
bool Passes(Run& run, ErrorCode check) {
  if (check == ErrorCode::Pass) return true;
  run.Fail(check);
  return false;
}

// A doubtful family is a warning the user may pass with Enter; keys that run out pass nothing.
bool FamilyCheck(Run& run) {
  const ErrorCode warning = ClassifyFile(run.update);
  if (warning == ErrorCode::Pass) return true;
  run.Fail(warning);
  const std::optional<platform::KeyCode> answer =
      run::AskContinue(run.Console(), run.Program().keyboard);
  return answer && *answer != platform::keys::kEsc;
}

void DmiStep(Run& run) {
  run::Program& p = run.Program();
  if (CarryDmi(run.update) != DmiOutcome::NotCarriedOver) return;
  p.console.SetPosition(run.StatusRow(), 1);
  run::ReportNotice(p.console, run::ErrorText(ErrorCode::UpdateDmi));
  run.SetStatusRow(run.StatusRow() + 1);
}

// One programming attempt and its read-back; true when the verification passed.
bool Attempt(Run& run, ErrorCode& outcome) {
  run::Program& p = run.Program();
  run.ClearStatusRow();
  p.console.Printf("%s", std::string(kProgressDots, '.').c_str());
  p.console.SetPosition(run.StatusRow(), 1);

  p.console.SetCursorShape(platform::Console::kCursorHidden);
  // A board that resets or loses power while the part is being written ends the run here, with
  // this result: the part was not written whole.
  p.run.result = ErrorCode::FlashProgram;
  outcome = ProgramPart(run.update, ReadBack::InOwnBracket, [&run](ErrorCode) {
    run.ClearStatusRow();
    run.Console().Printf("%s", run::MessageText(run::message::kVerifyFlash));
  });
  if (p.Ended()) return false;  // the board went: the run ends as it stands
  p.console.SetCursorShape(platform::Console::kCursorUnderline);
  return VerifyPart(run.update);
}

// The console says only that verification failed; standard error says where, for whoever has
// to find out why (a stuck bit, a block left unerased, a region the module never wrote).
void ReportVerifyDifference(Run& run) {
  run::Program& p = run.Program();
  const PartGeometry& part = run.update.part;
  const VerifyDifference d =
      FindVerifyDifference({p.system.romImage.host, part.sizeBytes},
                           {p.system.fileImage.host, part.sizeBytes}, part, p.run.flashSwitches);
  if (d.differing == 0) return;
  std::fprintf(stderr,
               "vortline: verify: first difference at offset 0x%05X (file 0x%02X, part 0x%02X); "
               "%u of the %u bytes compared differ\n",
               d.firstOffset, d.fileByte, d.romByte, d.differing, d.compared);
}

// True when the part was written and verified; false when the write failed or was cut short.
bool Attempts(Run& run) {
  run::Program& p = run.Program();
  ErrorCode outcome = ErrorCode::Pass;
  while (!Attempt(run, outcome)) {
    if (p.Ended() || p.machine.ResetRequested()) return false;
    // A termination signal that came during the attempt was held until the path was closed;
    // the run ends now, without another attempt.
    if (platform::PendingEndingSignal() != 0) return false;
    run.ClearStatusRow();
    p.run.result = ErrorCode::FlashVerify;
    run::ReportErrorOpen(p.console, ErrorCode::FlashVerify);
    ReportVerifyDifference(run);
    if (p.run.retryCount == 0) {
      p.console.Printf("\n");
      return false;
    }
    if (--p.run.retryCount > 0) continue;
    p.console.Printf("\n");
    run::ReportRetriesFailed(p.console, p.run.initialRetryCount);
    return false;
  }
  if (platform::PendingEndingSignal() != 0) return true;
  run.ClearStatusRow();
  if ((p.run.flashSwitches & fs::kClearCmosAfterFlash) != 0) {
    if (run.update.imageIsQuendal) {
      ClearCmosQuendal(p.machine);
    } else {
      ClearCmosRange(p.machine);
    }
  }
  p.run.result = outcome;
  switch (outcome) {
    case ErrorCode::Pass:
      run::ReportNotice(p.console, run::ErrorText(ErrorCode::Pass));
      break;
    case ErrorCode::BootBlockNotFlashed:
      run::ReportNotice(p.console, run::ErrorText(ErrorCode::Pass));
      run::ReportNotice(p.console, run::ErrorText(ErrorCode::BootBlockNotFlashed));
      break;
    default:
      run::ReportError(p.console, outcome);
      break;
  }
  if ((p.run.flashSwitches & fs::kResetAfterFlash) != 0) ResetAfterFlash(p);
  return true;
}

// The old ROM saved before anything is erased; a backup that cannot be written ends the run.
RomBackup TakeBackup(UpdateRun& update) {
  RomBackup backup = BackUpRom(update);
  if (!backup.error.empty()) {
    update.program.RecordEnd({run::RunEndCause::BackupFailed, kExitStatusBackup, backup.error});
  }
  if (backup.taken) {
    std::fflush(stdout);
    std::fprintf(stderr, "vortline: the old ROM is saved in %s\n", backup.path.c_str());
  }
  return backup;
}

// After a write that failed on the real board: the advice, and, when the user asked for it
// beforehand (VORTLINE_RESTORE_ON_FAILURE=1), the backup written back at once.
void AfterFailedWrite(run::Program& program, const RomBackup& backup) {
  if (!program.machine.IsRealBoard()) return;
  PrintFailedWriteAdvice(program, backup, true);
  if (!backup.taken || !RestoreOnFailureAsked() || platform::PendingEndingSignal() != 0) return;
  const std::string file = BackupAsFileArgument(backup);
  if (file.empty() || !program.run.loadFileName.Set(file)) return;
  std::fprintf(stderr, "vortline: writing the backup back, as %s=1 asks\n",
               kRestoreOnFailureSetting);
  program.console.Printf("\n");
  RunCommandLineUpdate(program);
}

// Reads the BIOS file into FileImage; false (error 3 reported) when it does not open.
bool LoadFile(Run& run) {
  run::Program& p = run.Program();
  std::FILE* file = OpenBiosFile(run.update);
  if (file == nullptr) {
    p.run.result = ErrorCode::FileNotFound;
    const std::string base(run::BaseName(p.run.loadFileName.View()));
    run::ReportErrorWithName(p.console, ErrorCode::FileNotFound, base.c_str());
    return false;
  }
  p.console.Printf("%s", run::MessageText(run::message::kLoadingBiosFile));
  ReadBiosFile(run.update, file);
  run::ClearLine(p.console);
  return true;
}

void PrintSummaryBox(const UpdateRun& update) {
  run::Program& program = update.program;
  const modules::ModuleHeader chipset = SelectedChipsetHeader(program);
  const modules::ModuleHeader flash = SelectedFlashHeader(program);
  const std::string brand = chipset.Brand();
  const std::string code = flash.Code();
  run::SummaryBox box;
  box.chipsetBrandName = brand;
  box.flashCodeName = code;
  box.flashSizeKb = flash.SizeUnits() * 64;
  box.fileBaseName = run::BaseName(program.run.loadFileName.View());
  box.loadedSizeBytes = program.run.loadedFileSizeBytes;
  box.checksum = update.checksum;
  box.switches = program.run.flashSwitches;
  run::PrintSummaryBox(program.console, box);
}

// Both modules must be selected; the missing ones are reported.
bool ModulesSelected(run::Program& program) {
  const modules::Selection& selection = program.modules.selection;
  const bool chipset = selection.chipsetFound;
  const bool flash = selection.flashFound;
  if (!chipset) {
    program.run.result = ErrorCode::ChipsetNotAvailable;
    run::ReportError(program.console, ErrorCode::ChipsetNotAvailable);
  }
  if (!flash) {
    program.run.result = ErrorCode::FlashPartNotAvailable;
    run::ReportError(program.console, ErrorCode::FlashPartNotAvailable);
  }
  return chipset && flash;
}

}  // namespace

void RunCommandLineUpdate(run::Program& program) {
  if (!ModulesSelected(program)) return;
  modules::ModuleSystem& system = program.modules;
  modules::SelectProgressStyle(system.services, modules::ProgressStyle::TextMarkers);
  system.services.textCellDrawn = [&console = program.console](unsigned row, unsigned column) {
    console.EchoCell(static_cast<int>(row) + 1, static_cast<int>(column) + 1);
  };
  UpdateRun update = BeginUpdate(program);
  Run run{update};

  if (!LoadFile(run)) return;
  const int baseRow = program.console.Row();
  PrintSummaryBox(update);
  run.SetStatusRow(baseRow + kStatusRowBelowBase);

  if (!Passes(run, CheckSizeCommandLine(update)) || !FamilyCheck(run)) return;
  BindFlashModule(update);
  if (!Passes(run, CheckTag(update))) return;
  DmiStep(run);
  if (program.Ended()) return;  // the board went under the read of the DMI data
  if (platform::PendingEndingSignal() != 0) return;  // asked to end before the part is touched
  const RomBackup backup = TakeBackup(update);
  if (program.Ended()) return;  // the backup could not be written, or the board went
  if (!Attempts(run) && !program.Ended() && !program.machine.ResetRequested()) {
    AfterFailedWrite(program, backup);
  }
}

}  // namespace vortline::update

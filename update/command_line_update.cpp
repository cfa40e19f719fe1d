// The command-line front end of the update sequence: the console lines, the summary box and the
// status row, and the policy of the command line.
#include "update/command_line_update.h"

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

#include "modules/services.h"
#include "platform/console/diagnostics.h"
#include "run/console_helpers.h"
#include "run/messages.h"
#include "run/summary_box.h"
#include "update/preserved_regions.h"
#include "update/regions.h"
#include "update/rom_backup.h"
#include "update/update_sequence.h"
#include "update/update_steps.h"
#include "update/write_path.h"

namespace vortline::update {
namespace {

using run::ErrorCode;

constexpr int kStatusRowBelowBase = 18;

// The command-line front end: error lines and notices on the console (each error is the run's
// result), the status row the progress service draws on, and the summary box.
class CommandLineFrontEnd final : public UpdateFrontEnd {
 public:
  explicit CommandLineFrontEnd(run::Program& program) : p_(program) {}

  void ShowError(ErrorCode code) override {
    p_.run.result = code;
    if (code == ErrorCode::FileNotFound) {
      const std::string base(run::BaseName(p_.run.loadFileName.View()));
      run::ReportErrorWithName(p_.console, code, base.c_str());
    } else {
      run::ReportError(p_.console, code);
    }
  }
  // A doubtful family is a warning the user may pass with Enter; keys that run out pass nothing.
  bool PassWarning(ErrorCode warning) override {
    ShowError(warning);
    const std::optional<platform::KeyCode> answer = run::AskContinue(p_.console, p_.keyboard);
    return answer && *answer != platform::keys::kEsc;
  }
  bool Confirm(const char*) override { return true; }  // the command line asks nothing
  void ShowNotice(ErrorCode code) override {
    p_.console.SetPosition(StatusRow(), 1);
    run::ReportNotice(p_.console, run::ErrorText(code));
    SetStatusRow(StatusRow() + 1);
  }
  void LoadingFile() override {
    p_.console.Printf("%s", run::MessageText(run::message::kLoadingBiosFile));
  }
  void FileLoaded(const UpdateRun& update) override {
    run::ClearLine(p_.console);
    const int baseRow = p_.console.Row();
    PrintSummaryBox(update);
    SetStatusRow(baseRow + kStatusRowBelowBase);
  }
  void ProgrammingStarts() override {
    ClearStatusRow();
    p_.console.Printf("%s", std::string(modules::kProgressCellCount, '.').c_str());
    p_.console.SetPosition(StatusRow(), 1);
    p_.console.SetCursorShape(platform::Console::kCursorHidden);
    // A board that resets or loses power while the part is being written ends the run with
    // this result: the part was not written whole.
    p_.run.result = ErrorCode::FlashProgram;
  }
  void ReadingBack(ErrorCode) override {
    ClearStatusRow();
    p_.console.Printf("%s", run::MessageText(run::message::kVerifyFlash));
  }
  void ProgrammingEnded() override {
    p_.console.SetCursorShape(platform::Console::kCursorUnderline);
  }
  void VerifyFailed(const UpdateRun& update, VerifyRetry retry) override {
    ClearStatusRow();
    p_.run.result = ErrorCode::FlashVerify;
    run::ReportErrorOpen(p_.console, ErrorCode::FlashVerify);
    ReportVerifyDifference(update);
    if (retry == VerifyRetry::Again) return;
    p_.console.Printf("\n");
    if (retry == VerifyRetry::UsedUp)
      run::ReportRetriesFailed(p_.console, p_.run.initialRetryCount);
  }
  void Finished(ErrorCode outcome) override {
    ClearStatusRow();
    p_.run.result = outcome;
    switch (outcome) {
      case ErrorCode::Pass:
        run::ReportNotice(p_.console, run::ErrorText(ErrorCode::Pass));
        break;
      case ErrorCode::BootBlockNotFlashed:
        run::ReportNotice(p_.console, run::ErrorText(ErrorCode::Pass));
        run::ReportNotice(p_.console, run::ErrorText(ErrorCode::BootBlockNotFlashed));
        break;
      default:
        run::ReportError(p_.console, outcome);
        return;
    }
    // A pass does not hide a /S save of the same run that failed: its error line again, under
    // the pass, and its error as the run's result (standard error said why at the save).
    if (const ErrorCode saveFailure = p_.run.romSaveFailure; saveFailure != ErrorCode::Pass) {
      run::ReportError(p_.console, saveFailure);
      p_.run.result = saveFailure;
    }
  }

 private:
  // StatusRow, kept where the progress service draws on it.
  int StatusRow() const { return static_cast<int>(p_.modules.services.statusRow); }
  void SetStatusRow(int row) { p_.modules.services.statusRow = static_cast<unsigned>(row); }
  // Moves to column 1 of the status row and blanks it.
  void ClearStatusRow() {
    p_.console.SetPosition(StatusRow(), 1);
    run::ClearLine(p_.console);
  }

  void PrintSummaryBox(const UpdateRun& update) {
    const modules::ModuleHeader chipset = SelectedChipsetHeader(p_);
    const modules::ModuleHeader flash = SelectedFlashHeader(p_);
    const std::string brand = chipset.Brand();
    const std::string code = flash.Code();
    run::SummaryBox box;
    box.chipsetBrandName = brand;
    box.flashCodeName = code;
    box.flashSizeKb = flash.SizeUnits() * 64;
    box.fileBaseName = run::BaseName(p_.run.loadFileName.View());
    box.loadedSizeBytes = p_.run.loadedFileSizeBytes;
    box.checksum = update.checksum;
    box.switches = p_.run.flashSwitches;
    run::PrintSummaryBox(p_.console, box);
  }

  run::Program& p_;
};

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
    if (chipset && program.machine.IsRealBoard()) {
      platform::Diagnose(
          "no parallel, LPC or firmware-hub part answered: this board's BIOS is "
          "probably on an SPI part, which no module of this program drives; use an SPI "
          "flashing tool that knows the chipset (flashrom) or an external programmer");
    }
  }
  return chipset && flash;
}

}  // namespace

UpdatePolicy CommandLinePolicy(const platform::RunSettings& settings) {
  UpdatePolicy policy;
  policy.sizeRule = SizeRule::CommandLine;
  policy.askBeforeFlashing = false;
  policy.dmiShortfall = DmiShortfall::Notice;
  policy.retries = true;
  policy.readBack = ReadBack::InOwnBracket;
  policy.verifyFailedProgramming = true;
  policy.cmosStyle = CmosStyle::ByFamily;
  policy.progress = modules::ProgressStyle::TextMarkers;
  // The command line writes the backup back after a failed write only when asked beforehand.
  policy.offerRestore = settings.restoreOnFailure;
  return policy;
}

void RunCommandLineUpdate(run::Program& program) {
  if (!ModulesSelected(program)) return;
  program.modules.services.textCellDrawn = [&console = program.console](unsigned row,
                                                                        unsigned column) {
    console.EchoCell(static_cast<int>(row) + 1, static_cast<int>(column) + 1);
  };
  UpdateRun update = BeginUpdate(program);
  CommandLineFrontEnd frontEnd(program);
  RunUpdate(update, frontEnd, CommandLinePolicy(program.settings));
}

}  // namespace vortline::update

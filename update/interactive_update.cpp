// The interactive update and ROM save.
#include "update/interactive_update.h"

#include <cstdio>

#include "modules/services.h"
#include "run/messages.h"
#include "update/preserved_regions.h"
#include "update/rom_backup.h"
#include "update/rom_read.h"
#include "update/update_steps.h"

namespace vortline::update {
namespace {

using run::ErrorCode;
namespace fs = run::flash_switch;

// The procedure's screen area is kept while it runs and put back however it ends.
class KeptArea {
 public:
  explicit KeptArea(InteractiveFrontEnd& frontEnd) : frontEnd_(frontEnd) { frontEnd_.SaveArea(); }
  ~KeptArea() { frontEnd_.RestoreArea(); }
  KeptArea(const KeptArea&) = delete;
  KeptArea& operator=(const KeptArea&) = delete;

 private:
  InteractiveFrontEnd& frontEnd_;
};

// A failed check is shown and ends the procedure.
bool Passes(InteractiveFrontEnd& frontEnd, ErrorCode check) {
  if (check == ErrorCode::Pass) return true;
  frontEnd.ShowMessage(run::ErrorText(check));
  return false;
}

}  // namespace

void RunUpdateAction(run::Program& program, int actionCode, InteractiveFrontEnd& frontEnd) {
  switch (actionCode) {
    case static_cast<int>(UpdateAction::UpdateBios):
      UpdateBios(program, frontEnd);
      break;
    case static_cast<int>(UpdateAction::SaveRom):
      SaveRom(program, frontEnd);
      break;
    default:
      break;
  }
}

namespace {

// After a write that failed on the real board: the advice on standard error, and the question
// whether to write the backup back at once. Either way the File menu stays for another try.
void AfterFailedWrite(run::Program& program, InteractiveFrontEnd& frontEnd,
                      const RomBackup& backup) {
  if (!program.machine.IsRealBoard()) return;
  PrintFailedWriteAdvice(program, backup, false);
  if (!backup.taken || !frontEnd.Confirm("Write the saved old ROM back now?")) return;
  const std::string file = BackupAsFileArgument(backup);
  if (file.empty() || !program.run.loadFileName.Set(file)) return;
  UpdateBios(program, frontEnd);
}

}  // namespace

void UpdateBios(run::Program& program, InteractiveFrontEnd& frontEnd) {
  UpdateRun update = BeginUpdate(program);
  KeptArea area(frontEnd);

  std::FILE* file = OpenBiosFile(update);
  if (file == nullptr) {
    frontEnd.ShowMessage(run::ErrorText(ErrorCode::FileNotFound));
    return;
  }
  frontEnd.ShowWait(WaitBox::LoadingFile);
  ReadBiosFile(update, file);
  frontEnd.RefreshInfoPanel();
  frontEnd.RestoreArea();

  if (!Passes(frontEnd, CheckSizeInteractive(update))) return;
  const ErrorCode warning = ClassifyFile(update);
  if (warning != ErrorCode::Pass && !frontEnd.Confirm(run::ErrorText(warning))) return;
  BindFlashModule(update);
  if (!Passes(frontEnd, CheckTag(update))) return;
  if (!frontEnd.Confirm(run::MessageText(run::message::kFlashQuestion))) return;
  if (CarryDmi(update) == DmiOutcome::NotCarriedOver &&
      !frontEnd.Confirm(run::ErrorText(ErrorCode::UpdateDmi))) {
    return;  // nothing has been written
  }
  if (program.Ended()) return;  // the board went under the read of the DMI data

  // The old ROM is kept before anything of it is erased.
  const RomBackup backup = BackUpRom(update);
  if (program.Ended()) return;
  if (!backup.error.empty()) {
    std::fprintf(stderr, "vortline: %s\n", backup.error.c_str());
    frontEnd.ShowMessage("Backup failed: nothing written");
    return;
  }
  if (backup.taken) std::fprintf(stderr, "vortline: the old ROM is saved in %s\n", backup.path.c_str());

  modules::SelectProgressStyle(program.modules.services, modules::ProgressStyle::GraphicsCells);
  frontEnd.ShowProgressBox(run::MessageText(run::message::kProgramming));
  const ErrorCode outcome =
      ProgramPart(update, ReadBack::InProgrammingBracket, [&frontEnd](ErrorCode result) {
        if (result != ErrorCode::FlashErase) frontEnd.ShowWait(WaitBox::VerifyingPart);
      });
  if (program.Ended()) return;
  frontEnd.RestoreArea();

  if (outcome == ErrorCode::FlashErase || outcome == ErrorCode::FlashProgram) {
    frontEnd.ShowMessage(run::ErrorText(outcome));
    AfterFailedWrite(program, frontEnd, backup);
    return;
  }
  if (!VerifyPart(update)) {
    frontEnd.ShowMessage(run::ErrorText(ErrorCode::FlashVerify));
    AfterFailedWrite(program, frontEnd, backup);
    return;
  }
  // The interactive procedure clears CMOS the QUENDAL way, whatever the file's family.
  if ((program.run.flashSwitches & fs::kClearCmosAfterFlash) != 0) {
    ClearCmosQuendal(program.machine);
  }
  frontEnd.ShowMessage(run::ErrorText(outcome));
  if (program.Ended()) return;
  if ((program.run.flashSwitches & fs::kResetAfterFlash) != 0) ResetAfterFlash(program);
}

void SaveRom(run::Program& program, InteractiveFrontEnd& frontEnd) {
  const UpdateRun update = BeginUpdate(program);
  KeptArea area(frontEnd);
  const char* path = program.run.saveFileName.text;
  if (std::FILE* existing = std::fopen(path, "r+b")) {
    std::fclose(existing);
    if (!frontEnd.Confirm(run::MessageText(run::message::kFileExists))) return;
  }
  const uint32_t partSize = update.part.sizeBytes;
  if (!ReadFlashRom(program, partSize, program.system.romImage.host)) return;
  std::FILE* file = CreateRomFile(path);
  if (file == nullptr) {
    frontEnd.ShowMessage(run::ErrorText(ErrorCode::FileCreation));
    return;
  }
  frontEnd.ShowWait(WaitBox::SavingRom);
  const ErrorCode written = WriteRomFile(file, path, program.system.romImage.host, partSize);
  frontEnd.RestoreArea();
  frontEnd.ShowMessage(written == ErrorCode::Pass ? run::MessageText(run::message::kBiosSaved)
                                                  : run::ErrorText(written));
}

}  // namespace vortline::update

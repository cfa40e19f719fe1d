// The interactive update (the update sequence through the menus' front end) and ROM save.
#include "update/interactive_update.h"

#include <cstdio>

#include "modules/services.h"
#include "run/messages.h"
#include "update/preserved_regions.h"
#include "update/rom_read.h"
#include "update/update_sequence.h"
#include "update/update_steps.h"

namespace vortline::update {
namespace {

using run::ErrorCode;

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

// The menus' front end of the update sequence: message boxes, questions, the wait boxes and
// the progress box of the interface, over the screen area it keeps while the update runs.
// Every box of the update is answered by a key pressed after it is shown: keys typed ahead on a
// live terminal or window (an Enter while the part was written) are dropped first.
class MenuFrontEnd final : public UpdateFrontEnd {
 public:
  MenuFrontEnd(InteractiveFrontEnd& frontEnd, platform::Keyboard& keyboard)
      : frontEnd_(frontEnd), keyboard_(keyboard), area_(frontEnd) {}

  void ShowError(ErrorCode code) override { Message(run::ErrorText(code)); }
  bool PassWarning(ErrorCode warning) override { return Confirm(run::ErrorText(warning)); }
  bool Confirm(const char* text) override {
    keyboard_.DiscardTypedAhead();
    return frontEnd_.Confirm(text);
  }
  void ShowNotice(ErrorCode code) override { Message(run::ErrorText(code)); }
  void LoadingFile() override { frontEnd_.ShowWait(WaitBox::LoadingFile); }
  void FileLoaded(const UpdateRun&) override {
    frontEnd_.RefreshInfoPanel();
    frontEnd_.RestoreArea();
  }
  void ProgrammingStarts() override {
    frontEnd_.ShowProgressBox(run::MessageText(run::message::kProgramming));
  }
  void ReadingBack(ErrorCode outcome) override {
    if (outcome != ErrorCode::FlashErase) frontEnd_.ShowWait(WaitBox::VerifyingPart);
  }
  void ProgrammingEnded() override { frontEnd_.RestoreArea(); }
  void VerifyFailed(const UpdateRun& update, VerifyRetry) override {
    ReportVerifyDifference(update);  // where, on standard error, as the command line says it
    Message(run::ErrorText(ErrorCode::FlashVerify));
  }
  void Finished(ErrorCode outcome) override { Message(run::ErrorText(outcome)); }
  void BackupNotWritten() override { Message("Backup failed: nothing written"); }

 private:
  void Message(const char* text) {
    keyboard_.DiscardTypedAhead();
    frontEnd_.ShowMessage(text);
  }

  InteractiveFrontEnd& frontEnd_;
  platform::Keyboard& keyboard_;
  KeptArea area_;
};

}  // namespace

UpdatePolicy MenuPolicy() {
  UpdatePolicy policy;
  policy.sizeRule = SizeRule::Interactive;
  policy.askBeforeFlashing = true;
  policy.dmiShortfall = DmiShortfall::Question;
  policy.retries = false;
  // The write path stays open from programming through the read-back.
  policy.readBack = ReadBack::InProgrammingBracket;
  policy.verifyFailedProgramming = false;
  policy.cmosStyle = CmosStyle::AlwaysQuendal;
  policy.progress = modules::ProgressStyle::GraphicsCells;
  // The menus stay for another try: a backup that cannot be written is a message; after a
  // failed write on the real board the advice goes to standard error and a question offers to
  // write the backup back.
  policy.backupFailureEndsRun = false;
  policy.adviceOnConsole = false;
  policy.offerRestore = true;
  return policy;
}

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

void UpdateBios(run::Program& program, InteractiveFrontEnd& frontEnd) {
  UpdateRun update = BeginUpdate(program);
  MenuFrontEnd menus(frontEnd, program.keyboard);
  RunUpdate(update, menus, MenuPolicy());
}

void SaveRom(run::Program& program, InteractiveFrontEnd& frontEnd) {
  const UpdateRun update = BeginUpdate(program);
  KeptArea area(frontEnd);
  const char* path = program.run.saveFileName.text;
  if (!SaveTargetAllowed(program, path)) {
    frontEnd.ShowMessage(run::ErrorText(ErrorCode::FileCreation));
    return;
  }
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

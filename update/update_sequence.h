// The one update sequence both front ends run: load the file, check it, carry the DMI data over,
// program and verify the part (with retries where the front end allows them), clear CMOS, say
// how it went and reset when asked. What differs between the command line and the menus is
// named in UpdatePolicy; how a step is shown is the UpdateFrontEnd's.
#pragma once

#include "modules/services.h"
#include "run/messages.h"
#include "update/update_steps.h"

namespace vortline::update {

// The size rule a file is held to.
enum class SizeRule {
  CommandLine,  // the part's size, or an ITE8888 transfer file of half or twice it
  Interactive,  // the part's size
};

// What happens when the DMI data could not be carried over.
enum class DmiShortfall {
  Notice,    // a line, and the update goes on
  Question,  // the user decides whether it goes on
};

// How CMOS is cleared after a verified update (when ClearCmosAfterFlash is on).
enum class CmosStyle {
  ByFamily,       // the way of the file's family
  AlwaysQuendal,  // the QUENDAL way, whatever the family
};

struct UpdatePolicy {
  SizeRule sizeRule = SizeRule::CommandLine;
  bool askBeforeFlashing = false;  // the flash question after the checks
  DmiShortfall dmiShortfall = DmiShortfall::Notice;
  bool retries = false;  // a failed verification is tried again as often as /T says
  ReadBack readBack = ReadBack::InOwnBracket;
  // True: every attempt is verified, a failed erase or programming too. False: such a failure
  // is shown at once, without a read-back comparison.
  bool verifyFailedProgramming = true;
  CmosStyle cmosStyle = CmosStyle::ByFamily;
  modules::ProgressStyle progress = modules::ProgressStyle::TextMarkers;
  // A backup of the old ROM that cannot be written ends the run (else the update only stops).
  bool backupFailureEndsRun = true;
  // After a failed write on the real board: the advice on the console too (else standard error
  // only), and whether writing the backup back is offered (through Confirm).
  bool adviceOnConsole = true;
  bool offerRestore = false;
};

// What a failed verification leads to.
enum class VerifyRetry {
  None,    // no retries: the update ends
  Again,   // another attempt follows
  UsedUp,  // that was the last of the /T attempts
};

// How a front end shows the update. Each call shows one step; the sequence decides what comes
// next.
class UpdateFrontEnd {
 public:
  virtual ~UpdateFrontEnd() = default;
  // An error that ends the update (a refused file, a failed erase or programming).
  virtual void ShowError(run::ErrorCode code) = 0;
  // A warning the user may pass over; true to go on (false too when the keys ran out).
  virtual bool PassWarning(run::ErrorCode warning) = 0;
  // A question: true for yes (false too when the keys ran out).
  virtual bool Confirm(const char* text) = 0;
  // A notice after which the update goes on.
  virtual void ShowNotice(run::ErrorCode code) = 0;
  // The BIOS file is being read; it has been read into FileImage.
  virtual void LoadingFile() = 0;
  virtual void FileLoaded(const UpdateRun& update) = 0;
  // One programming attempt: its start, the read-back after the routine's `outcome`, its end.
  virtual void ProgrammingStarts() = 0;
  virtual void ReadingBack(run::ErrorCode outcome) = 0;
  virtual void ProgrammingEnded() = 0;
  // The part did not read back as the file.
  virtual void VerifyFailed(const UpdateRun& update, VerifyRetry retry) = 0;
  // The verified update's outcome (Pass, or BootBlockNotFlashed), before any reset.
  virtual void Finished(run::ErrorCode outcome) = 0;
  // The backup of the old ROM could not be written (its line is on standard error); nothing
  // has been erased.
  virtual void BackupNotWritten() {}
};

// The update of `update` (begun with BeginUpdate: both modules selected) through `frontEnd`.
// It returns early when a step refuses or the run ends on the way (Program::Ended), and before
// the part is touched when an ending signal has come.
void RunUpdate(UpdateRun& update, UpdateFrontEnd& frontEnd, const UpdatePolicy& policy);

}  // namespace vortline::update

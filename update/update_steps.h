// The steps of the update procedure, shared by its two front ends (the command-line run and
// the interactive File menu). Each step does its work and returns what happened; reporting it
// (an error line, a message box) and deciding whether to go on is the front end's business.
// Nothing is written to the part before ProgramPart.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>

#include "modules/invocation.h"
#include "run/messages.h"
#include "run/program.h"
#include "update/preserved_regions.h"
#include "update/regions.h"

namespace vortline::update {

// What one update shares between its steps.
struct UpdateRun {
  explicit UpdateRun(run::Program& p) : program(p) {}

  run::Program& program;
  PartGeometry part;            // of the selected flash-part module
  uint32_t switchSnapshot = 0;  // the live switch word when the update began
  bool imageIsQuendal = true;   // the file's family, set by ClassifyFile
  uint32_t loadedBytes = 0;     // what FileImage holds
  // The file's length: more than loadedBytes for a file past 1 MB (UINT32_MAX when a file
  // that does not end there cannot tell its length, a pipe).
  uint32_t fileBytes = 0;
  uint16_t checksum = 0;    // FileChecksum16 of the whole file
  bool regularFile = true;  // the file read is a regular file (not a device or a pipe)
};

// The UpdateStatus a flash-part module's update routine returns, as the run's result.
run::ErrorCode MapUpdateStatus(uint16_t status);

// Step 1: both selected modules get the service entry; the part's geometry and the switch
// snapshot are taken.
UpdateRun BeginUpdate(run::Program& program);

// Opens LoadFileName for reading; null, with the cause on standard error, when it does not open
// or is a directory.
std::FILE* OpenBiosFile(const UpdateRun& update);
// Reads the open file into FileImage (at most 1 MB), takes its length and checksum, records
// the loaded size in the run state and closes the file.
void ReadBiosFile(UpdateRun& update, std::FILE* file);

// The size rule of the front end; Pass or the error that refuses the file.
run::ErrorCode CheckSizeCommandLine(UpdateRun& update);
run::ErrorCode CheckSizeInteractive(const UpdateRun& update);

// Classifies the file (ImageIsQuendal); Pass, or the warning the user may pass over.
run::ErrorCode ClassifyFile(UpdateRun& update);

// The flash-part module bound with the switch snapshot.
void BindFlashModule(UpdateRun& update);

// The tag check when BiosTagCheck is on; Pass, or the error that refuses the file.
run::ErrorCode CheckTag(const UpdateRun& update);

// The DMI carry-over when KeepDmiData is on (the current ROM read into RomImage first);
// NotAttempted when it is off.
DmiOutcome CarryDmi(const UpdateRun& update);

// How the read-back after programming is bracketed.
enum class ReadBack {
  InProgrammingBracket,  // the write path stays open from programming through the read-back
  InOwnBracket,          // closed after programming and opened again for the read-back
};

// Interrupts off; the write path opened; the flash-part module's update routine called with
// FileImage; `beforeReadBack` told the outcome; the part read into RomImage; the write path
// closed; interrupts on. Returns the outcome of the routine (a routine that did not come back
// counts as a failed programming). Status 3 clears FlashBootBlock in the live switch word.
// When the board goes under it (Program::Ended), it returns at once: no read-back, and
// `beforeReadBack` is not called. Either way the machine is committed (KeepMachineNow) once
// the write path is closed.
run::ErrorCode ProgramPart(UpdateRun& update, ReadBack readBack,
                           const std::function<void(run::ErrorCode)>& beforeReadBack);

// Commits what the machine keeps now (its flash and CMOS), as the run's end does, so that a run
// killed later (SIGKILL, the host's power) leaves what the part and the CMOS now hold. ProgramPart
// does it once the write path is closed; a front end does it after a CMOS clear. A commit that
// fails is tried again at the run's end, which says why.
void KeepMachineNow(run::Program& program);

// Where the part read back differs from the file image, over the regions the switches write.
VerifyDifference DifferenceAfterVerify(const UpdateRun& update);

// The console says only that verification failed; standard error says where, for whoever has
// to find out why (a stuck bit, a block left unerased, a region the module never wrote).
void ReportVerifyDifference(const UpdateRun& update);

// Compares RomImage with FileImage over the regions the live switch word had written.
bool VerifyPart(const UpdateRun& update);

}  // namespace vortline::update

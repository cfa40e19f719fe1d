// The command-line update run: its steps in order, each ending the run with the error it prints.
#include "update/command_line_update.h"

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

#include "platform/console/ending_signals.h"
#include "platform/file_open.h"
#include "run/messages.h"
#include "run/console_helpers.h"
#include "run/summary_box.h"
#include "image/bios_file_check.h"
#include "image/image_layout.h"
#include "modules/invocation.h"
#include "modules/module_system.h"
#include "update/preserved_regions.h"
#include "update/regions.h"
#include "update/rom_read.h"
#include "update/write_path.h"

namespace vortline::update {
namespace {

using run::ErrorCode;
namespace fs = run::flash_switch;

constexpr int kStatusRowBelowBase = 18;
constexpr int kProgressDots = 32;
constexpr uint32_t kFileImageBytes = 0x100000;
constexpr uint8_t kTagModuleType = 2;
constexpr uint16_t kVerifyFlashMessage = 91;  // "Verify the Flash ROM data..."

// What the run shares between its steps.
struct Run {
  run::Program& program;
  PartGeometry part;
  uint32_t switchSnapshot = 0;
  bool imageIsQuendal = true;
  uint32_t loadedBytes = 0;  // what FileImage holds
  uint32_t fileBytes = 0;    // the file's length, more than loadedBytes for a file past 1 MB

  platform::Console& Console() { return program.console; }
  void Fail(ErrorCode code) {
    program.run.result = code;
    run::ReportError(Console(), code);
  }
  // Moves to column 1 of the status row and blanks it.
  void ClearStatusRow() {
    Console().SetPosition(program.run.statusRow, 1);
    run::ClearLine(Console());
  }
};

// An ITE8888 transfer file of half or twice the target part's size passes the size rule. Half
// the size is what the smaller part shows at both halves of the larger part's addresses, so it is
// mirrored into the upper half (boot block and reset vector included); twice the size is taken
// only in the layout the transfers write, the same image twice, and is otherwise error 7.
bool FitTransferFile(Run& run) {
  uint8_t* image = run.program.system.fileImage.host;
  const uint64_t file = run.fileBytes;
  const uint32_t part = run.part.sizeBytes;
  if (2 * file == part) {
    std::memcpy(image + file, image, file);
  } else if (file == 2 * static_cast<uint64_t>(part)) {
    if (std::memcmp(image, image + part, part) != 0) {
      run.Fail(ErrorCode::FileSizeNeeds2MB);
      return false;
    }
  } else {
    return true;
  }
  run.loadedBytes = part;
  return true;
}

bool SizeRule(Run& run) {
  const image::SizeRuleResult rule = image::CheckFileSizeCommandLine(
      run.fileBytes, run.part.sizeBytes, run.program.run.iteTransfer);
  if (rule == image::SizeRuleResult::Pass) return !run.program.run.iteTransfer || FitTransferFile(run);
  run.Fail(static_cast<ErrorCode>(rule));
  return false;
}

// The family of the file; a doubtful one is a warning the user may pass with Enter.
bool FamilyCheck(Run& run) {
  const std::span<const uint8_t> file(run.program.system.fileImage.host, run.loadedBytes);
  ErrorCode warning = ErrorCode::Pass;
  switch (image::ClassifyBiosImage(file)) {
    case image::BiosImageFamily::Award:
      run.imageIsQuendal = false;
      return true;
    case image::BiosImageFamily::Quendal:
      return true;
    case image::BiosImageFamily::Phoenix:
      warning = ErrorCode::MayNotFitBoard;
      break;
    case image::BiosImageFamily::Unknown:
      warning = ErrorCode::MayNotBeBiosFile;
      break;
  }
  run.Fail(warning);
  return run::AskContinue(run.Console(), run.program.keyboard) != platform::keys::kEsc;
}

bool TagCheck(Run& run) {
  run::Program& p = run.program;
  if ((p.run.flashSwitches & fs::kBiosTagCheck) == 0) return true;
  const std::span<const uint8_t> running(p.machine.LowMemory() + platform::kBiosSegmentAddress,
                                         0x10000);
  const std::span<const uint8_t> file(p.system.fileImage.host, run.loadedBytes);
  if (run.imageIsQuendal) {
    const std::span<uint8_t> lowBlock(p.machine.LowMemory() + p.system.lowMemorySegment * 16u,
                                      0x10000);
    if (image::ExtractImageModule(file, kTagModuleType, lowBlock) == 0) {
      run.Fail(ErrorCode::BiosModuleNotFound);
      return false;
    }
    if (p.run.biosIsQuendal && !image::CheckBiosTag(running, lowBlock)) {
      run.Fail(ErrorCode::BiosTag);
      return false;
    }
  } else if (!p.run.biosIsQuendal && !image::CheckBoardId(running, file)) {
    run.Fail(ErrorCode::BiosTag);
    return false;
  }
  return true;
}

void DmiStep(Run& run) {
  run::Program& p = run.program;
  if ((p.run.flashSwitches & fs::kKeepDmiData) == 0) return;
  if (CarryDmiOver(p, run.part.sizeBytes, run.imageIsQuendal) != DmiOutcome::NotCarriedOver) {
    return;
  }
  p.console.SetPosition(p.run.statusRow, 1);
  run::ReportNotice(p.console, run::ErrorText(ErrorCode::UpdateDmi));
  ++p.run.statusRow;
  p.modules.services.statusRow = static_cast<unsigned>(p.run.statusRow);
}

ErrorCode MapUpdateStatus(uint16_t status) {
  switch (status) {
    case 0:
      return ErrorCode::Pass;
    case 2:
      return ErrorCode::FlashErase;
    case 3:
      return ErrorCode::BootBlockNotFlashed;
    default:
      return ErrorCode::FlashProgram;
  }
}

// One programming attempt and its read-back; true when the verification passed.
bool Attempt(Run& run, ErrorCode& outcome) {
  run::Program& p = run.program;
  modules::ModuleSystem& system = p.modules;
  run.ClearStatusRow();
  p.console.Printf("%s", std::string(kProgressDots, '.').c_str());
  p.console.SetPosition(p.run.statusRow, 1);

  p.console.SetCursorShape(platform::Console::kCursorHidden);
  // A board that resets or loses power while the part is being written ends the run here, with
  // this result: the part was not written whole.
  p.run.result = ErrorCode::FlashProgram;
  {
    // Interrupts stay off from before the programming until after the read-back: two
    // write-path brackets in one window.
    InterruptsOff quiet(p.machine);
    {
      p.machine.MarkFlashPhase(platform::FlashPhase::WritePathOpen);
      WritePathBracket bracket(p);
      const modules::ModuleHeader flash = SelectedFlashHeader(p);
      const modules::ModuleCallResult result = modules::CallModule(
          system, flash.entryB, system.selection.selectedFlash, p.system.fileImage.linear);
      // A routine that did not come back has left no status: the part was not written whole.
      outcome = result.Ok() ? MapUpdateStatus(result.ax) : ErrorCode::FlashProgram;
      if (outcome == ErrorCode::BootBlockNotFlashed) p.run.flashSwitches &= ~fs::kFlashBootBlock;
    }
    run.ClearStatusRow();
    p.console.Printf("%s", run::MessageText(kVerifyFlashMessage));
    p.machine.MarkFlashPhase(platform::FlashPhase::ReadBack);
    WritePathBracket bracket(p);
    CopyRomBytes(p.machine, RomStart(p, run.part.sizeBytes), p.system.romImage.host,
                 run.part.sizeBytes);
  }
  p.console.SetCursorShape(platform::Console::kCursorUnderline);
  return VerifyFlash({p.system.romImage.host, run.part.sizeBytes},
                     {p.system.fileImage.host, run.part.sizeBytes}, run.part, p.run.flashSwitches);
}

// The console says only that verification failed; standard error says where, for whoever has
// to find out why (a stuck bit, a block left unerased, a region the module never wrote).
void ReportVerifyDifference(Run& run) {
  run::Program& p = run.program;
  const VerifyDifference d =
      FindVerifyDifference({p.system.romImage.host, run.part.sizeBytes},
                           {p.system.fileImage.host, run.part.sizeBytes}, run.part,
                           p.run.flashSwitches);
  if (d.differing == 0) return;
  std::fprintf(stderr,
               "vortline: verify: first difference at offset 0x%05X (file 0x%02X, part 0x%02X); "
               "%u of the %u bytes compared differ\n",
               d.firstOffset, d.fileByte, d.romByte, d.differing, d.compared);
}

void Attempts(Run& run) {
  run::Program& p = run.program;
  ErrorCode outcome = ErrorCode::Pass;
  while (!Attempt(run, outcome)) {
    if (p.machine.ResetRequested()) return;
    // A termination signal that came during the attempt was held until the path was closed;
    // the run ends now, without another attempt.
    if (platform::PendingEndingSignal() != 0) return;
    run.ClearStatusRow();
    p.run.result = ErrorCode::FlashVerify;
    run::ReportErrorOpen(p.console, ErrorCode::FlashVerify);
    ReportVerifyDifference(run);
    if (p.run.retryCount == 0) {
      p.console.Printf("\n");
      return;
    }
    if (--p.run.retryCount > 0) continue;
    p.console.Printf("\n");
    p.console.Printf(
        "\x10 We have reprogramming flash ROM %d times, but it is still failure.\n"
        "  Maybe this is a bad part, change another one and try again.\n",
        p.run.initialRetryCount);
    return;
  }
  if (platform::PendingEndingSignal() != 0) return;
  run.ClearStatusRow();
  if ((p.run.flashSwitches & fs::kClearCmosAfterFlash) != 0) {
    if (run.imageIsQuendal) {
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
}

// Reads the BIOS file into FileImage; false (error 3 reported) when it does not open. At most
// FileImage and one byte more are read, whatever the file is: a device that never ends or a FIFO
// without a writer cannot hold the run.
bool LoadFile(Run& run, uint16_t& checksum) {
  run::Program& p = run.program;
  const char* path = p.run.loadFileName.text;
  std::FILE* file = platform::OpenForReading(path);
  if (file == nullptr) {
    p.run.result = ErrorCode::FileNotFound;
    const std::string base(run::BaseName(p.run.loadFileName.View()));
    run::ReportErrorWithName(p.console, ErrorCode::FileNotFound, base.c_str());
    return false;
  }
  p.console.Printf("%s", run::MessageText(run::message::kLoadingBiosFile));
  uint8_t* image = p.system.fileImage.host;
  run.loadedBytes = static_cast<uint32_t>(std::fread(image, 1, kFileImageBytes, file));
  run.fileBytes = run.loadedBytes;
  checksum = image::ByteSum16({image, run.loadedBytes});
  // A file longer than FileImage is not the megabyte that was read: the size rule sees its
  // whole length, so that its first megabyte is never taken for a whole image. One that cannot
  // tell its length (a device, a pipe) counts as too long for any part, and its checksum is that
  // of the megabyte read.
  if (run.loadedBytes == kFileImageBytes && std::fgetc(file) != EOF) {
    run.fileBytes = UINT32_MAX;
    struct stat st {};
    if (::fstat(fileno(file), &st) == 0 && S_ISREG(st.st_mode) && st.st_size < UINT32_MAX) {
      run.fileBytes = static_cast<uint32_t>(st.st_size);
      checksum = image::FileChecksum16(file).value_or(0);
    }
  }
  std::fclose(file);
  run::ClearLine(p.console);
  return true;
}

void PrintSummaryBox(run::Program& program, uint16_t checksum) {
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
  box.checksum = checksum;
  box.switches = program.run.flashSwitches;
  run::PrintSummaryBox(program.console, box);
}

}  // namespace

void RunCommandLineUpdate(run::Program& program) {
  modules::ModuleSystem& system = program.modules;
  const bool chipset = system.selection.chipsetFound;
  const bool flash = system.selection.flashFound;
  if (!chipset && flash) {
    program.run.result = ErrorCode::ChipsetNotAvailable;
    run::ReportError(program.console, ErrorCode::ChipsetNotAvailable);
  }
  if (!flash) {
    if (!chipset) run::ReportError(program.console, ErrorCode::ChipsetNotAvailable);
    program.run.result = ErrorCode::FlashPartNotAvailable;
    run::ReportError(program.console, ErrorCode::FlashPartNotAvailable);
  }
  if (!chipset || !flash) return;

  modules::SelectProgressStyle(system.services, modules::ProgressStyle::TextMarkers);
  system.services.textCellDrawn = [&console = program.console](unsigned row, unsigned column) {
    console.EchoCell(static_cast<int>(row) + 1, static_cast<int>(column) + 1);
  };
  // Both modules get the service entry before any of their routines runs.
  for (const modules::ModuleRef module :
       {system.selection.selectedChipset, system.selection.selectedFlash}) {
    const uint32_t entry = program.machine.ServiceEntryAddress();
    std::memcpy(system.collection.data() + module + modules::module_offsets::kServiceEntry, &entry,
                4);
  }
  Run run{program, GeometryOf(SelectedFlashHeader(program)), program.run.flashSwitches};

  uint16_t checksum = 0;
  if (!LoadFile(run, checksum)) return;
  const int baseRow = program.console.Row();
  program.run.loadedFileSizeBytes = run.loadedBytes;
  PrintSummaryBox(program, checksum);
  program.run.statusRow = baseRow + kStatusRowBelowBase;
  system.services.statusRow = static_cast<unsigned>(program.run.statusRow);

  if (!SizeRule(run) || !FamilyCheck(run)) return;
  modules::BindModule(system, system.selection.selectedFlash, run.switchSnapshot);
  if (!TagCheck(run)) return;
  DmiStep(run);
  if (platform::PendingEndingSignal() != 0) return;  // asked to end before the part is touched
  Attempts(run);
}

}  // namespace vortline::update

// Bodies of the driver's hand-over points. Each body says which work belongs there; the ones
// still waiting for their subsystem keep the run honest without it.
#include "driver/call_sites.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "driver/messages.h"
#include "driver/run_state.h"
#include "image/bios_file_check.h"
#include "image/running_bios.h"
#include "modules/builtin_store.h"
#include "modules/detection.h"
#include "modules/invocation.h"
#include "modules/module_system.h"
#include "modules/store/program_rewrite.h"
#include "update/command_line_update.h"
#include "update/ite_transfer.h"
#include "update/rom_read.h"
#include "update/write_path.h"

namespace vortline::driver {
namespace {

void NotAvailableYet(Program& program, const char* what) {
  program.console.Printf("\x10 %s is not available yet\n", what);
}

// A refused or failed store operation on the console: its error line, then the exact reason
// where the message table has no words for it.
void ReportStoreResult(Program& program, const modules::StoreResult& result) {
  ReportError(program.console, static_cast<ErrorCode>(modules::StoreErrorNumber(result.status)));
  if (!result.detail.empty()) ReportNotice(program.console, result.detail.c_str());
}

// What module detection takes from the run state.
modules::DetectionInputs DetectionInputsOf(Program& program) {
  modules::DetectionInputs inputs;
  inputs.hardwareProbeEnabled = program.run.hardwareProbeEnabled != 0;
  inputs.image384K = program.run.image384K;
  inputs.flashSwitches = program.run.flashSwitches;
  inputs.bff = update::BiosHooks(program);
  return inputs;
}

// The 64 KB of the running BIOS at physical 0xF0000.
std::span<const uint8_t> RunningBiosSegment(Program& program) {
  return {program.machine.LowMemory() + image::kRunningBiosSegmentAddress,
          image::kRunningBiosSegmentBytes};
}

// The program's module system, started over this program's machine: the collection and the
// scratch area shared with it, the service entry served. Started again (with nothing selected)
// when the program runs over another machine.
modules::ModuleSystem& ModuleSystemOf(Program& program) {
  modules::ModuleSystem& system = modules::ProgramModuleSystem();
  if (system.machine == &program.machine) return system;
  system = modules::ModuleSystem{};
  std::string error;
  if (!modules::StartModuleSystem(system, program.machine, modules::ModuleCollection(), error)) {
    std::fprintf(stderr, "vortline: %s\n", error.c_str());
  }
  // A board reset under module code ends the run: the machine is saved, the reset reported and
  // the run's result number becomes the exit status.
  system.onForeignCallFailed = [&program](const modules::ForeignCallFailure& failure) {
    if (program.machine.ResetRequested()) {
      std::fflush(stdout);
      std::string why;
      if (!program.machine.Persist(why)) std::fprintf(stderr, "vortline: %s\n", why.c_str());
      std::fprintf(stderr, "vortline: the board was reset (%s)\n",
                   program.machine.ResetReason().c_str());
      program.keyboard.Restore();
      std::exit(static_cast<int>(program.run.result));
    }
    std::fprintf(stderr, "vortline: foreign code called at 0x%08X stopped: %s\n",
                 static_cast<unsigned>(failure.address), failure.execution.detail.c_str());
  };
  return system;
}

}  // namespace

uint32_t SavedSwitches(Program&) {
  return modules::ReadCollectionHeader(modules::ModuleCollection().data()).savedSwitches;
}

// The module services' scratch area: its address is stored here.
void PrepareModuleScratch(Program& program) {
  ModuleSystemOf(program);
}

// PCI find-device 0x1283:0x8888, then the configuration's register writes.
bool IteSelect(Program& program, int configuration) {
  return update::IteSelect(program.machine, configuration);
}

// The main screen's LayOutMainMenu.
void LayOutMainMenu(Program&) {}

// ClassifyBiosImage over physical 0xF0000.
bool RunningBiosIsQuendal(Program& program) {
  return image::ClassifyBiosImage(RunningBiosSegment(program)) == image::BiosImageFamily::Quendal;
}

// FindBffRecord over physical 0xF0000; the hook offsets are kept in the run state for every
// opening and closing of the write path.
bool RunningBiosHasBffRecord(Program& program) {
  image::BffRecord record;
  const bool found = image::FindBffRecord(RunningBiosSegment(program), record);
  program.run.bffEnableHookOffset = found ? record.EnableHookOffset() : 0;
  program.run.bffDisableHookOffset = found ? record.DisableHookOffset() : 0;
  return found;
}

// The module system's PCI scan of the host and south bridge, with chipset-only detection.
void IdentifyBridges(Program& program) {
  modules::ModuleSystem& system = ModuleSystemOf(program);
  system.services.romWindow = program.system.romWindow;
  system.services.registerWindow = program.system.registerWindow;
  modules::IdentifyBridges(system, DetectionInputsOf(program));
}

// The module system's DetectModules with DetectAll.
void DetectModules(Program& program) {
  modules::DetectModules(ModuleSystemOf(program), modules::DetectMode::DetectAll,
                         DetectionInputsOf(program));
}

// The module system's DetectModules with DetectFlash: the chipset module stays, the part is
// identified again (after the ITE8888 routing changed).
void DetectFlash(Program& program) {
  modules::DetectModules(ModuleSystemOf(program), modules::DetectMode::DetectFlash,
                         DetectionInputsOf(program));
}

// The module system's ChipsetFound / FlashFound.
bool ChipsetSelected(const Program& program) {
  const modules::ModuleSystem& system = modules::ProgramModuleSystem();
  return system.machine == &program.machine && system.selection.chipsetFound;
}
bool FlashSelected(const Program& program) {
  const modules::ModuleSystem& system = modules::ProgramModuleSystem();
  return system.machine == &program.machine && system.selection.flashFound;
}

// The collection's module information report; the caller sets NoMenu and BiosTagCheck.
void PrintModuleReport(Program& program) {
  program.console.Printf("%s", modules::ModuleInfoReport(modules::ModuleCollection()).c_str());
}

// The command-line save of the ROM to program.run.saveFileName.
void SaveRomCommandLine(Program& program) {
  update::SaveRomCommandLine(program);
}

// ImportCollection of the module store maintenance, from program.run.saveFileName.
void ImportCollection(Program& program) {
  const modules::StoreResult result = modules::ImportCollection(
      modules::ModuleCollection(), program.run.saveFileName.text, program.run.programPath);
  if (result.Done()) {
    ReportNotice(program.console, message::kModuleUpdate);
  } else {
    ReportStoreResult(program, result);
  }
}

// The font block's LZH block replaced by `fontBytes` (at most 4,080 bytes behind the 16-byte
// header), then SaveFontBlock into the program file.
void ReplaceFontBlock(Program& program, std::span<const uint8_t> fontBytes) {
  const modules::StoreResult result =
      modules::ReplaceFontData(modules::FontBlock(), fontBytes, program.run.programPath);
  if (!result.Done()) ReportStoreResult(program, result);
}

// The /L and /X transfers: one-shot actions that feed the command-line run, so neither the
// usage text nor the menus follow them.
void IteLoadTransfer(Program& program) {
  update::IteLoadTransfer(program);
}

void IteSaveTransfer(Program& program) {
  update::IteSaveTransfer(program);
}

// The command-line update from SelectProgressStyle on: loading, summary box, size rule,
// family check, tag check, DMI carry-over, attempts, verification, CMOS clear, reset.
void RunCommandLineUpdate(Program& program) {
  update::RunCommandLineUpdate(program);
}

// RunMainMenu of the interactive interface.
void RunMainMenu(Program& program) {
  NotAvailableYet(program, "The interactive interface");
}

// CallModule of the selected chipset module's entryB with BoardFinish, when one is selected.
void FinishBoard(Program& program) {
  modules::CallBoardControl(ModuleSystemOf(program), modules::BoardControl::BoardFinish);
}

}  // namespace vortline::driver

// The driver's hand-over to the module system, the image probes and the module store.
#include "driver/call_sites.h"

#include <cstdio>
#include <memory>
#include <string>

#include "image/bios_file_check.h"
#include "image/running_bios.h"
#include "modules/builtin_store.h"
#include "modules/detection.h"
#include "modules/invocation.h"
#include "modules/module_system.h"
#include "modules/store/program_rewrite.h"
#include "platform/console/diagnostics.h"
#include "platform/graphics/display.h"
#include "run/detection.h"
#include "run/messages.h"
#include "run/run_state.h"
#include "ui/main_menu.h"
#include "update/ite_transfer.h"
#include "update/write_path.h"

namespace vortline::driver {
namespace {

using run::ErrorCode;
using run::Program;
using run::ReportError;
using run::ReportNotice;
namespace message = run::message;

// A refused or failed store operation on the console: its error line, then the exact reason
// where the message table has no words for it.
void ReportStoreResult(Program& program, const modules::StoreResult& result) {
  ReportError(program.console, static_cast<ErrorCode>(modules::StoreErrorNumber(result.status)));
  // Standard output carries the report line alone; why it failed goes to standard error.
  if (!result.detail.empty()) platform::Diagnose(result.detail);
}

// The 64 KB of the running BIOS at physical 0xF0000.
std::span<const uint8_t> RunningBiosSegment(Program& program) {
  return {program.machine.LowMemory() + image::kRunningBiosSegmentAddress,
          image::kRunningBiosSegmentBytes};
}

}  // namespace

uint32_t SavedSwitches(Program&) {
  return modules::ReadCollectionHeader(modules::ModuleCollection().data()).savedSwitches;
}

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

// The module system's ChipsetFound / FlashFound.
bool ChipsetSelected(const Program& program) {
  return program.modules.selection.chipsetFound;
}
bool FlashSelected(const Program& program) {
  return program.modules.selection.flashFound;
}

// The collection's module information report; the caller sets NoMenu and BiosTagCheck.
void PrintModuleReport(Program& program) {
  program.console.Printf("%s", modules::ModuleInfoReport(modules::ModuleCollection()).c_str());
}

// ImportCollection of the module store maintenance, from program.run.saveFileName.
void ImportCollection(Program& program) {
  const modules::StoreResult result =
      modules::ImportCollection(modules::ModuleCollection(), program.run.saveFileName.text,
                                program.run.programPath, program.loadedCollection);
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
  update::IteLoadTransfer(program, [&program] { run::RedetectFlash(program); });
}

void IteSaveTransfer(Program& program) {
  update::IteSaveTransfer(program, [&program] { run::RedetectFlash(program); });
}

// The interactive interface on the display of this run (a window, the terminal or headless).
ErrorCode RunMainMenu(Program& program) {
  std::string error;
  std::unique_ptr<platform::Display> display =
      platform::OpenDisplay(program.settings, &program.keyboard, error);
  if (!display) {
    platform::Diagnose(error);
    return ErrorCode::MemoryAllocation;
  }
  if (!ui::RunMainMenu(program, *display)) {
    // The screen is still in text mode.
    run::ReportErrorUnmarked(program.console, ErrorCode::MemoryAllocation);
    return ErrorCode::MemoryAllocation;
  }
  return ErrorCode::Pass;
}

// CallModule of the selected chipset module's entryB with BoardFinish, when one is selected.
void FinishBoard(Program& program) {
  modules::CallBoardControl(program.modules, modules::BoardControl::BoardFinish);
}

}  // namespace vortline::driver

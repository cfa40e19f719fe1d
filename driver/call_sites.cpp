// Bodies of the driver's hand-over points. Each body says which work belongs there; the ones
// still waiting for their subsystem keep the run honest without it.
#include "driver/call_sites.h"

#include "driver/messages.h"
#include "driver/run_state.h"
#include "update/command_line_update.h"
#include "update/ite_transfer.h"
#include "update/rom_read.h"

namespace vortline::driver {
namespace {

// The word the shipped collection header holds: boot block, NVRAM, clear CMOS, keep DMI, and
// bits 8 and 9. Read from the collection header once the module collection is built in.
constexpr uint32_t kShippedSwitches = 0x00000333;

void NotAvailableYet(Program& program, const char* what) {
  program.console.Printf("\x10 %s is not available yet\n", what);
}

}  // namespace

uint32_t SavedSwitches(Program&) {
  return kShippedSwitches;
}

// The module services' scratch area: its address is stored here.
void PrepareModuleScratch(Program&) {}

// PCI find-device 0x1283:0x8888, then the configuration's register writes.
bool IteSelect(Program& program, int configuration) {
  return update::IteSelect(program.machine, configuration);
}

// The main screen's LayOutMainMenu.
void LayOutMainMenu(Program&) {}

// ClassifyBiosImage over physical 0xF0000.
bool RunningBiosIsQuendal(Program&) {
  return false;
}

// FindBffRecord over physical 0xF0000.
bool RunningBiosHasBffRecord(Program&) {
  return false;
}

// The module system's PCI scan of the host and south bridge, with chipset-only detection.
void IdentifyBridges(Program&) {}

// The module system's DetectModules with DetectAll.
void DetectModules(Program&) {}

// The module system's ChipsetFound / FlashFound.
bool ChipsetSelected(const Program&) {
  return false;
}
bool FlashSelected(const Program&) {
  return false;
}

// The collection's module information report; the caller sets NoMenu and BiosTagCheck.
void PrintModuleReport(Program& program) {
  NotAvailableYet(program, "The module report");
}

// The command-line save of the ROM to program.run.saveFileName.
void SaveRomCommandLine(Program& program) {
  update::SaveRomCommandLine(program);
}

// ImportCollection of the module store maintenance, from program.run.saveFileName.
void ImportCollection(Program& program) {
  NotAvailableYet(program, "Importing a collection");
}

// The font block's LZH block replaced by `fontBytes` (at most 4,080 bytes behind the 16-byte
// header), then SaveFontBlock into the program file.
void ReplaceFontBlock(Program& program, std::span<const uint8_t>) {
  NotAvailableYet(program, "Replacing the font");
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
void FinishBoard(Program&) {}

}  // namespace vortline::driver

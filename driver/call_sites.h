// Where the driver hands over to the other subsystems. Each function here is the one place the
// driver calls for a piece of work that lives elsewhere (module system, image probes, ROM save,
// collection maintenance, ITE8888 bridge, command-line update, menus). Until that work exists
// the function does the least that keeps the run honest: detection finds nothing, an action
// says on one console line that it is not available yet. Filling one in means replacing its
// body in call_sites.cpp; the driver's order and flow stay as they are.
#pragma once

#include <cstdint>
#include <span>

#include "run/program.h"

namespace vortline::driver {

// The switch word the program file carries (the collection header's savedSwitches).
uint32_t SavedSwitches(run::Program& program);

// Start-up, before anything can call a module: the address of the modules' scratch area.
void PrepareModuleScratch(run::Program& program);

// ITE8888 bridge: applies configuration A (0) or B (1); true when the bridge was found.
bool IteSelect(run::Program& program, int configuration);

// Set-up of the main menu's entry positions.
void LayOutMainMenu(run::Program& program);

// Probes of the running BIOS (the 64 KB at physical 0xF0000).
bool RunningBiosIsQuendal(run::Program& program);     // its image family is Quendal
bool RunningBiosHasBffRecord(run::Program& program);  // it holds a "$BFF" record

// Hardware detection: host and south bridge, then chipset module and flash part. Does nothing
// while program.run.hardwareProbeEnabled is 0.
void IdentifyBridges(run::Program& program);
void DetectModules(run::Program& program);
// The flash part alone, through the chipset module already selected.
void DetectFlash(run::Program& program);

// The modules selected for this run.
bool ChipsetSelected(const run::Program& program);
bool FlashSelected(const run::Program& program);

// One-shot switch actions.
void PrintModuleReport(run::Program& program);   // /INFO
void SaveRomCommandLine(run::Program& program);  // /S, both modules selected
void ImportCollection(run::Program& program);    // /U, from saveFileName
void ReplaceFontBlock(run::Program& program, std::span<const uint8_t> fontBytes);  // /F
void IteLoadTransfer(run::Program& program);                                       // /L
void IteSaveTransfer(run::Program& program);                                       // /X

// The command-line update after its module check: loading, summary box, checks, attempts,
// verification; sets program.run.result.
void RunCommandLineUpdate(run::Program& program);

// The interactive menus, until the user leaves them: Pass, or MemoryAllocation (exit status 1)
// when no display could be opened or the screen could not be set up, with its line.
run::ErrorCode RunMainMenu(run::Program& program);

// Exit path: the selected chipset module's finishing call (BoardFinish).
void FinishBoard(run::Program& program);

}  // namespace vortline::driver

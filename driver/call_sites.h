// What the driver takes from the module system, the image probes and the module store, turned
// into the run state's terms: detection with the inputs the run state gives it, the probes of
// the running BIOS, the one-shot switch actions, the board's finishing call. The update
// procedure's own entries (update/) are called directly; the menus open the display of the run
// and hand over to ui/.
#pragma once

#include <cstdint>
#include <span>

#include "run/program.h"

namespace vortline::driver {

// The switch word the program file carries (the collection header's savedSwitches).
uint32_t SavedSwitches(run::Program& program);

// Probes of the running BIOS (the 64 KB at physical 0xF0000).
bool RunningBiosIsQuendal(run::Program& program);     // its image family is Quendal
bool RunningBiosHasBffRecord(run::Program& program);  // it holds a "$BFF" record

// The modules selected for this run.
bool ChipsetSelected(const run::Program& program);
bool FlashSelected(const run::Program& program);

// One-shot switch actions.
void PrintModuleReport(run::Program& program);  // /INFO
void ImportCollection(run::Program& program);   // /U, from saveFileName
void ReplaceFontBlock(run::Program& program, std::span<const uint8_t> fontBytes);  // /F
void IteLoadTransfer(run::Program& program);                                       // /L
void IteSaveTransfer(run::Program& program);                                       // /X

// The interactive menus, until the user leaves them: Pass, or MemoryAllocation (exit status 1)
// when no display could be opened or the screen could not be set up, with its line.
run::ErrorCode RunMainMenu(run::Program& program);

// Exit path: the selected chipset module's finishing call (BoardFinish).
void FinishBoard(run::Program& program);

}  // namespace vortline::driver

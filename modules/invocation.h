// Running modules: binding a module to the running system, calling its routines under the
// register contract, the write path around every flash access, and board control.
#pragma once

#include <cstdint>

#include "modules/module_system.h"

namespace vortline::modules {

// Write-path control arguments (entryA of a chipset module).
inline constexpr uint32_t kWritePathOpen = 0;
inline constexpr uint32_t kWritePathClose = 1;
// Board control arguments (entryB of a chipset module).
enum class BoardControl : uint32_t { BoardReset = 0, BoardFinish = 2 };
// The running BIOS's segment; its "$BFF" hooks lie at segment * 16 + offset.
inline constexpr uint16_t kBiosSegment = 0xF000;

struct ModuleCallResult {
  uint16_t ax = 0;
  platform::ExecuteResult execution;
  // False when the routine did not come back (fault, budget, board reset); `ax` is then 0.
  bool Ok() const { return execution.Ok(); }
};

// The running BIOS's flash-access hooks, from its "$BFF" record.
struct BffHooks {
  bool present = false;  // BffPresent
  uint32_t enableOffset = 0;
  uint32_t disableOffset = 0;
};

// Calls module + routineOffset with EBP = the module's address and ESI = argument, every other
// register 0; keeps only AX of what the routine leaves.
ModuleCallResult CallModule(ModuleSystem& system, uint32_t routineOffset, ModuleRef module,
                            uint32_t argument = 0);

// Writes the service entry's address into the module's header, in place.
void WriteServiceEntry(ModuleSystem& system, ModuleRef module);
// Writes the switch word and the service entry's address into the module's header, in place.
void BindModule(ModuleSystem& system, ModuleRef module, uint32_t switches);

// What a flash-part module's update routine (entryB) returns in AX; the NASM skeletons name
// the same values UPDATE_DONE, UPDATE_PROGRAM_FAILED, UPDATE_ERASE_FAILED and
// UPDATE_BOOT_BLOCK_LOCKED. Any other value counts as a failed programming.
enum class UpdateStatus : uint16_t {
  Done = 0,
  ProgramFailed = 1,
  EraseFailed = 2,
  BootBlockLocked = 3,  // the rest written, the boot block could not be erased
};

// The BIOS enable hook (when present), then the selected chipset module's write-path control
// with 0. Nothing happens without a selected chipset module. True when every routine called
// came back.
bool OpenWritePath(ModuleSystem& system, const BffHooks& bff, uint16_t segment = kBiosSegment);
// The write-path control with 1, then the BIOS disable hook (when present). True when every
// routine called came back.
bool CloseWritePath(ModuleSystem& system, const BffHooks& bff, uint16_t segment = kBiosSegment);

// Whether a call that went to `address` was the selected flash-part module's update routine, so
// that a board reset under it came while the part was being written.
bool IsUpdateRoutine(const ModuleSystem& system, uint32_t address);

// The selected chipset module's board control. BoardReset does not return when the reset takes
// effect; BoardFinish undoes the power-management changes. Nothing happens when no chipset
// module is found.
ModuleCallResult CallBoardControl(ModuleSystem& system, BoardControl control);

}  // namespace vortline::modules

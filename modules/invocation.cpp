// Module calls, binding, the write path and board control.
#include "modules/invocation.h"

#include <algorithm>

#include "modules/builtin_store.h"

namespace vortline::modules {

namespace {

platform::ExecuteResult RunForeign(ModuleSystem& system, uint32_t address,
                                   platform::Registers& regs,
                                   const platform::ExecuteBudget& budget = {}) {
  platform::ExecuteResult result = system.machine->Execute(address, regs, budget);
  // A reset that the code survived (it returned after pulling the reset line) ends the run too.
  if ((!result.Ok() || system.machine->ResetRequested()) && system.onForeignCallFailed) {
    system.onForeignCallFailed(ForeignCallFailure{address, result});
  }
  return result;
}

bool CallBiosHook(ModuleSystem& system, uint16_t segment, uint32_t offset) {
  platform::Registers regs;
  return RunForeign(system, uint32_t{segment} * 16 + offset, regs).Ok();
}

// The module's code when its bytes are those of a built-in module as built: the machine may run
// that on an engine of its own. Empty for a module a user inserted.
platform::TrustedCode BuiltinCodeOf(const ModuleSystem& system, ModuleRef module) {
  const uint32_t size = HeaderOf(system, module).moduleSize;
  if (size <= kModuleHeaderSizeBytes || module + size > system.collection.size()) return {};
  const uint64_t digest = ModuleCodeDigest(
      system.collection.subspan(module + kModuleHeaderSizeBytes, size - kModuleHeaderSizeBytes));
  if (std::find(kBuiltinCodeDigests.begin(), kBuiltinCodeDigests.end(), digest) ==
      kBuiltinCodeDigests.end()) {
    return {};
  }
  return {GuestAddressOf(system, module) + kModuleHeaderSizeBytes, size - kModuleHeaderSizeBytes};
}

}  // namespace

ModuleCallResult CallModule(ModuleSystem& system, uint32_t routineOffset, ModuleRef module,
                            uint32_t argument) {
  platform::Registers regs;
  regs.ebp = GuestAddressOf(system, module);
  regs.esi = argument;
  ModuleCallResult result;
  platform::ExecuteBudget budget;
  budget.trustedCode = BuiltinCodeOf(system, module);
  result.execution = RunForeign(system, regs.ebp + routineOffset, regs, budget);
  if (result.Ok()) result.ax = static_cast<uint16_t>(regs.eax);
  return result;
}

void WriteServiceEntry(ModuleSystem& system, ModuleRef module) {
  StoreU32(system.collection.data() + module + module_offsets::kServiceEntry,
           system.machine->ServiceEntryAddress());
}

void BindModule(ModuleSystem& system, ModuleRef module, uint32_t switches) {
  StoreU32(system.collection.data() + module + module_offsets::kSwitches, switches);
  WriteServiceEntry(system, module);
}

bool OpenWritePath(ModuleSystem& system, const BffHooks& bff, uint16_t segment) {
  const ModuleRef chipset = system.selection.selectedChipset;
  if (chipset == kNoModule) return true;
  bool back = !bff.present || CallBiosHook(system, segment, bff.enableOffset);
  back = CallModule(system, HeaderOf(system, chipset).entryA, chipset, kWritePathOpen).Ok() && back;
  return back;
}

bool CloseWritePath(ModuleSystem& system, const BffHooks& bff, uint16_t segment) {
  const ModuleRef chipset = system.selection.selectedChipset;
  if (chipset == kNoModule) return true;
  bool back = CallModule(system, HeaderOf(system, chipset).entryA, chipset, kWritePathClose).Ok();
  back = (!bff.present || CallBiosHook(system, segment, bff.disableOffset)) && back;
  return back;
}

bool IsUpdateRoutine(const ModuleSystem& system, uint32_t address) {
  const ModuleRef flash = system.selection.selectedFlash;
  if (flash == kNoModule) return false;
  return address == GuestAddressOf(system, flash) + HeaderOf(system, flash).entryB;
}

ModuleCallResult CallBoardControl(ModuleSystem& system, BoardControl control) {
  const ModuleRef chipset = system.selection.selectedChipset;
  if (!system.selection.chipsetFound || chipset == kNoModule) return {};
  if (control == BoardControl::BoardReset) {
    system.boardResetAsked = true;
    system.machine->PrepareForReset();
  }
  return CallModule(system, HeaderOf(system, chipset).entryB, chipset,
                    static_cast<uint32_t>(control));
}

}  // namespace vortline::modules

// The module routine bracket.
#include "modules/routine_call.h"

namespace vortline::modules {

WritePathScope::WritePathScope(ModuleSystem& system, const BffHooks& bff, WritePathUse use)
    : system_(system), bff_(bff), use_(use) {
  OpenWritePath(system_, bff_);
  std::string why;
  if (use_ == WritePathUse::Write && !system_.machine->ResetRequested() &&
      !system_.machine->WritePathTook(true, why)) {
    refusal_ = why;  // before the closing, which then reads nothing back
    Close();
  }
}

bool WritePathScope::Close() {
  if (!open_) return true;
  open_ = false;
  const bool closed = CloseWritePath(system_, bff_);
  std::string why;
  if (use_ == WritePathUse::Write && refusal_.empty() && !system_.machine->ResetRequested() &&
      !system_.machine->WritePathTook(false, why)) {
    stillOpen_ = why;
  }
  return closed;
}

RoutineCallResult CallRoutine(ModuleSystem& system, const RoutineCall& call) {
  platform::Machine& machine = *system.machine;
  if (call.switches) BindModule(system, call.module, *call.switches);
  machine.MarkFlashPhase(call.phase);
  InterruptsOff quiet(machine);
  WritePathScope path(system, call.bff, call.use);
  RoutineCallResult result;
  result.refusal = path.Refusal();
  if (!result.refusal.empty()) return result;
  if (call.beforeRoutine) call.beforeRoutine();
  result.call = CallModule(system, call.routineOffset, call.module, call.argument);
  if (call.afterRoutine) call.afterRoutine(result.call);
  result.closed = path.Close();
  result.stillOpen = path.StillOpen();
  return result;
}

RoutineCall FlashRoutineCall(const ModuleSystem& system, ModuleRef module, bool update,
                             uint32_t switches, uint32_t argument) {
  const ModuleHeader header = HeaderOf(system, module);
  RoutineCall routine;
  routine.module = module;
  routine.routineOffset = update ? header.entryB : header.entryA;
  routine.argument = argument;
  routine.switches = switches;
  routine.phase = update ? platform::FlashPhase::WritePathOpen : platform::FlashPhase::Detection;
  return routine;
}

}  // namespace vortline::modules

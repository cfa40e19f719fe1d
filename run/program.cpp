// The program object: its module system is started with it, over its own machine.
#include "run/program.h"

#include <cstdio>

#include "modules/builtin_store.h"
#include "modules/invocation.h"
#include "platform/console/diagnostics.h"
#include "platform/console/ending_signals.h"
#include "run/messages.h"
#include "run/run_end.h"

namespace vortline::run {

Program::Program(platform::Machine& m, platform::Console& c, platform::Keyboard& k)
    : Program(m, c, k, modules::ModuleCollection()) {}

Program::Program(platform::Machine& m, platform::Console& c, platform::Keyboard& k,
                 std::span<uint8_t, modules::kCollectionSizeBytes> collection)
    : machine(m), console(c), keyboard(k), loadedCollection(collection) {
  modules::StartModuleSystem(modules, machine, collection, moduleSystemError);
  // A board reset under module code ends the run with the status ExitStatusAfterReset gives.
  // The first one is kept: module code called on the way out (the write path closed) finds
  // the board gone too, and says nothing new.
  modules.onForeignCallFailed = [this](const modules::ForeignCallFailure& failure) {
    if (machine.ResetRequested()) {
      RecordEnd({RunEndCause::BoardReset, ExitStatusAfterReset(failure.address),
                 "the board was reset (" + machine.ResetReason() + ")"});
      return;
    }
    platform::Diagnosef("foreign code called at 0x%08X stopped: %s",
                        static_cast<unsigned>(failure.address), failure.execution.detail.c_str());
  };
}

int Program::ExitStatusAfterReset(uint32_t address) const {
  if (modules.boardResetAsked) return static_cast<int>(run.result);
  if (modules::IsUpdateRoutine(modules, address)) return static_cast<int>(ErrorCode::FlashProgram);
  return kExitStatusCutShort;
}

RunEnd Program::End() const {
  if (recordedEnd_) return *recordedEnd_;
  const int signal = platform::PendingEndingSignal();  // a key wait woken by SIGTERM & co.
  return {RunEndCause::InputEnded,
          signal != 0 ? 128 + signal : platform::Keyboard::kInputEndedExitStatus,
          keyboard.EndMessage()};
}

}  // namespace vortline::run

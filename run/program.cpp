// The program object: its module system is started with it, over its own machine.
#include "run/program.h"

#include <cstdio>
#include <cstdlib>

#include "modules/builtin_store.h"
#include "modules/invocation.h"
#include "run/messages.h"

namespace vortline::run {

Program::Program(platform::Machine& m, platform::Console& c, platform::Keyboard& k)
    : Program(m, c, k, modules::ModuleCollection()) {}

Program::Program(platform::Machine& m, platform::Console& c, platform::Keyboard& k,
                 std::span<uint8_t, modules::kCollectionSizeBytes> collection)
    : machine(m), console(c), keyboard(k) {
  if (!modules::StartModuleSystem(modules, machine, collection, moduleSystemError)) {
    std::fprintf(stderr, "vortline: %s\n", moduleSystemError.c_str());
  }
  // A board reset under module code ends the run: the machine is saved, the reset reported and
  // the run ends with the status ExitStatusAfterReset gives.
  modules.onForeignCallFailed = [this](const modules::ForeignCallFailure& failure) {
    if (machine.ResetRequested()) {
      std::fflush(stdout);
      std::string why;
      if (!machine.Persist(why)) std::fprintf(stderr, "vortline: %s\n", why.c_str());
      std::fprintf(stderr, "vortline: the board was reset (%s)\n",
                   machine.ResetReason().c_str());
      keyboard.Restore();
      std::exit(ExitStatusAfterReset(failure.address));
    }
    std::fprintf(stderr, "vortline: foreign code called at 0x%08X stopped: %s\n",
                 static_cast<unsigned>(failure.address), failure.execution.detail.c_str());
  };
}

int Program::ExitStatusAfterReset(uint32_t address) const {
  if (modules.boardResetAsked) return static_cast<int>(run.result);
  if (modules::IsUpdateRoutine(modules, address)) return static_cast<int>(ErrorCode::FlashProgram);
  return kExitStatusCutShort;
}

}  // namespace vortline::run

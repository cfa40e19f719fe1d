// The start of a run.
#include "run/run_start.h"

#include <unistd.h>

#include "modules/builtin_store.h"
#include "modules/collection_layout.h"
#include "run/exit_path.h"

namespace vortline::run {
namespace {

std::string ResolveProgramPath(const std::string& argv0) {
  if (argv0.find('/') != std::string::npos) return argv0;
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return argv0;
  return std::string(buffer, static_cast<size_t>(length));
}

}  // namespace

std::optional<RunEnd> BeginRun(Program& program, const std::string& argv0) {
  program.run = RunState{};
  if (!program.moduleSystemError.empty()) {
    return RunEnd{RunEndCause::SetUpFailed, kExitStatusMachine, program.moduleSystemError};
  }
  program.run.programPath = ResolveProgramPath(argv0);
  return std::nullopt;
}

uint32_t SavedSwitches() {
  return modules::ReadCollectionHeader(modules::ModuleCollection().data()).savedSwitches;
}

}  // namespace vortline::run

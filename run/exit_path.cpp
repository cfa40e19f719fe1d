// The exit path.
#include "run/exit_path.h"

#include <optional>

#include "modules/invocation.h"
#include "platform/console/diagnostics.h"
#include "platform/console/ending_signals.h"
#include "run/system.h"

namespace vortline::run {
namespace {

constexpr int kExitStatusNoIteBridge = 1;

// CallModule of the selected chipset module's entryB with BoardFinish, when one is selected.
void FinishBoard(Program& program) {
  modules::CallBoardControl(program.modules, modules::BoardControl::BoardFinish);
}

}  // namespace

void TearDownRun(Program& program) {
  SystemTearDown(program);
  program.keyboard.Restore();
}

int ExitPath(Program& program) {
  FinishBoard(program);
  TearDownRun(program);
  const RunState& run = program.run;
  if (const int signal = platform::PendingEndingSignal(); signal != 0) {
    platform::Diagnosef("ended by %s", platform::EndingSignalName(signal));
    return 128 + signal;
  }
  if (run.result == ErrorCode::Pass && run.iteBridgeMissing) return kExitStatusNoIteBridge;
  return static_cast<int>(run.result);
}

int EndRun(Program& program, const RunEnd& end) {
  platform::Diagnose(end.message);
  if (end.cause != RunEndCause::BoardReset) {
    const bool recordedBefore = program.RecordedEnd().has_value();
    FinishBoard(program);
    if (const std::optional<RunEnd>& also =
            recordedBefore ? program.LaterEnd() : program.RecordedEnd()) {
      platform::Diagnose(also->message);
    }
  }
  TearDownRun(program);
  return end.exitStatus;
}

}  // namespace vortline::run

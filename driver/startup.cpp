// Start-up order, run modes and the exit path.
#include "driver/startup.h"

#include <unistd.h>

#include <cstdio>
#include <optional>
#include <vector>

#include "driver/call_sites.h"
#include "driver/command_line.h"
#include "driver/entry.h"
#include "driver/system.h"
#include "driver/usage.h"
#include "platform/console/diagnostics.h"
#include "platform/console/ending_signals.h"
#include "run/messages.h"
#include "run/run_end.h"
#include "update/command_line_update.h"
#include "update/ite_transfer.h"

namespace vortline::driver {
namespace {

using run::ErrorCode;
using run::Program;
using run::ReportError;
using run::RunState;
namespace flash_switch = run::flash_switch;

constexpr int kIteConfigurationA = 0;
constexpr int kExitStatusNoIteBridge = 1;

// The program's own file: argv[0], or the running executable when argv[0] holds no directory
// (the program was found through PATH).
std::string ResolveProgramPath(const std::string& argv0) {
  if (argv0.find('/') != std::string::npos) return argv0;
  char buffer[4096];
  const ssize_t length = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (length <= 0) return argv0;
  return std::string(buffer, static_cast<size_t>(length));
}

int EndRun(Program& program, const run::RunEnd& end);

// The run from start-up to its exit path, or to EndRun when the run ends early on the way.
int RunSteps(Program& program, const std::string& programPath, std::span<const std::string> args) {
  RunState& run = program.run;
  run = RunState{};
  if (!program.moduleSystemError.empty()) {
    return EndRun(program,
                  {run::RunEndCause::SetUpFailed, kExitStatusMachine, program.moduleSystemError});
  }
  run.programPath = ResolveProgramPath(programPath);

  std::vector<Argument> arguments;
  std::string problem;
  if (!ReadArguments(args, run, arguments, problem)) {
    platform::Diagnose(problem);
    return kExitStatusUsage;
  }

  update::IteSelect(program.machine, kIteConfigurationA);  // its answer does not matter here
  if (!arguments.empty() && arguments[0].isFileName) run.loadFileName.Set(arguments[0].typed);
  run.image384K = IsImage384K(run.loadFileName);

  if (!SystemSetUp(program)) {
    return program.Ended() ? EndRun(program, program.End()) : kExitStatusUsage;
  }
  const uint32_t saved = SavedSwitches(program);
  run.flashSwitches = saved;

  switch (ApplySwitches(program, arguments)) {
    case SwitchOutcome::ShowUsage:
      return ShowUsage(program);
    case SwitchOutcome::RunEnded:
      return EndRun(program, program.End());
    case SwitchOutcome::Applied:
      break;
  }
  if (platform::PendingEndingSignal() != 0) return ExitPath(program);
  if (run.loadFileName.length == 0 && run.saveFileName.length == 0 && run.noMenu &&
      !run.iteTransfer) {
    return ShowUsage(program);
  }
  if (run.flashSwitches & flash_switch::kAuto) {
    // Auto saved with the Flag menu, not typed: said once, so the menus can be found again.
    if ((saved & flash_switch::kAuto) != 0 && !TypesSwitch(arguments, 'A')) {
      platform::Diagnose(
          "the saved Auto flag runs the update from the command line; "
          "vortline /-A opens the menus");
    }
    run.commandLineMode = true;
    run.noMenu = true;
  }

  if (run.commandLineMode) update::RunCommandLineUpdate(program);
  if (program.Ended()) return EndRun(program, program.End());
  if (!run.noMenu) {
    const ErrorCode menus = RunMainMenu(program);
    if (program.Ended()) return EndRun(program, program.End());
    run.result = menus;
  }
  return ExitPath(program);
}

// A run cut short: its line on standard error, then the exit path as after any other end, the
// board's finishing call left out when the board itself is gone. A board that goes while it
// finishes adds its line; the first end keeps its exit status.
int EndRun(Program& program, const run::RunEnd& end) {
  platform::Diagnose(end.message);
  if (end.cause != run::RunEndCause::BoardReset) {
    const bool recordedBefore = program.RecordedEnd().has_value();
    FinishBoard(program);
    if (const std::optional<run::RunEnd>& also =
            recordedBefore ? program.LaterEnd() : program.RecordedEnd()) {
      platform::Diagnose(also->message);
    }
  }
  SystemTearDown(program);
  program.keyboard.Restore();
  return end.exitStatus;
}

}  // namespace

int RunProgram(Program& program, const std::string& programPath,
               std::span<const std::string> args) {
  return RunSteps(program, programPath, args);
}

int ShowUsage(Program& program) {
  PrintUsage(program.console);
  SystemTearDown(program);
  program.keyboard.Restore();
  return kExitStatusUsage;
}

int ExitPath(Program& program) {
  FinishBoard(program);
  SystemTearDown(program);
  program.keyboard.Restore();
  const RunState& run = program.run;
  if (const int signal = platform::PendingEndingSignal(); signal != 0) {
    platform::Diagnosef("ended by %s", platform::EndingSignalName(signal));
    return 128 + signal;
  }
  if (run.result == ErrorCode::Pass && run.iteBridgeMissing) return kExitStatusNoIteBridge;
  return static_cast<int>(run.result);
}

}  // namespace vortline::driver

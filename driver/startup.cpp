// Start-up order and run modes.
#include "driver/startup.h"

#include <vector>

#include "driver/command_line.h"
#include "driver/usage.h"
#include "platform/console/diagnostics.h"
#include "platform/console/ending_signals.h"
#include "run/run_start.h"
#include "run/system.h"
#include "ui/menu_mode.h"
#include "update/command_line_update.h"
#include "update/ite_transfer.h"

namespace vortline::driver {
namespace {

using run::EndRun;
using run::ErrorCode;
using run::ExitPath;
using run::Program;
using run::RunState;
namespace flash_switch = run::flash_switch;

constexpr int kIteConfigurationA = 0;

// The usage text, then the tear-down. Returns the exit status 1.
int ShowUsage(Program& program) {
  PrintUsage(program.console);
  run::TearDownRun(program);
  return kExitStatusUsage;
}

}  // namespace

int RunProgram(Program& program, const std::string& programPath,
               std::span<const std::string> args) {
  if (const std::optional<run::RunEnd> end = run::BeginRun(program, programPath)) {
    return EndRun(program, *end);
  }
  RunState& run = program.run;

  std::vector<Argument> arguments;
  std::string problem;
  if (!ReadArguments(args, run, arguments, problem)) {
    platform::Diagnose(problem);
    return kExitStatusUsage;
  }

  update::IteSelect(program.machine, kIteConfigurationA);  // its answer does not matter here
  if (!arguments.empty() && arguments[0].isFileName) run.loadFileName.Set(arguments[0].typed);
  run.image384K = IsImage384K(run.loadFileName);

  if (!run::SystemSetUp(program)) {
    return program.Ended() ? EndRun(program, program.End()) : kExitStatusUsage;
  }
  const uint32_t saved = run::SavedSwitches();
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
    const ErrorCode menus = ui::RunMenuMode(program);
    if (program.Ended()) return EndRun(program, program.End());
    run.result = menus;
  }
  return ExitPath(program);
}

}  // namespace vortline::driver

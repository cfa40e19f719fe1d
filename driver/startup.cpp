// Start-up order, run modes and the exit path.
#include "driver/startup.h"

#include <unistd.h>

#include <cstdio>
#include <vector>

#include "driver/call_sites.h"
#include "driver/command_line.h"
#include "run/messages.h"
#include "driver/system.h"
#include "driver/usage.h"
#include "platform/console/ending_signals.h"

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

// The command-line update run: both modules must be there before anything is loaded.
void CommandLineRun(Program& program) {
  RunState& run = program.run;
  const bool chipset = ChipsetSelected(program);
  const bool flash = FlashSelected(program);
  if (!chipset) {
    run.result = ErrorCode::ChipsetNotAvailable;
    ReportError(program.console, run.result);
  }
  if (!flash) {
    run.result = ErrorCode::FlashPartNotAvailable;
    ReportError(program.console, run.result);
  }
  if (chipset && flash) RunCommandLineUpdate(program);
}

}  // namespace

int RunProgram(Program& program, const std::string& programPath,
               std::span<const std::string> args) {
  RunState& run = program.run;
  run = RunState{};
  PrepareModuleScratch(program);
  run.programPath = ResolveProgramPath(programPath);

  std::vector<Argument> arguments;
  std::string problem;
  if (!ReadArguments(args, run, arguments, problem)) {
    std::fprintf(stderr, "vortline: %s\n", problem.c_str());
    return kExitStatusUsage;
  }

  IteSelect(program, kIteConfigurationA);  // its answer does not matter here
  if (!arguments.empty() && arguments[0].isFileName) run.loadFileName.Set(arguments[0].typed);
  run.image384K = IsImage384K(run.loadFileName);

  if (!SystemSetUp(program)) return kExitStatusUsage;
  run.flashSwitches = SavedSwitches(program);

  if (ApplySwitches(program, arguments) == SwitchOutcome::ShowUsage) return ShowUsage(program);
  if (platform::PendingEndingSignal() != 0) return ExitPath(program);
  if (run.loadFileName.length == 0 && run.saveFileName.length == 0 && run.noMenu &&
      !run.iteTransfer) {
    return ShowUsage(program);
  }
  if (run.flashSwitches & flash_switch::kAuto) {
    run.commandLineMode = true;
    run.noMenu = true;
  }

  if (run.commandLineMode) CommandLineRun(program);
  if (!run.noMenu) {
    run.result = RunMainMenu(program);
  }
  return ExitPath(program);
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
    std::fprintf(stderr, "vortline: ended by %s\n", platform::EndingSignalName(signal));
    return 128 + signal;
  }
  if (run.result == ErrorCode::Pass && run.iteBridgeMissing) return kExitStatusNoIteBridge;
  return static_cast<int>(run.result);
}

}  // namespace vortline::driver

// Program entry: platform objects of the run, the run itself, keeping the machine.
#include "driver/entry.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/default_machine.h"
#include "driver/startup.h"
#include "driver/usage.h"
#include "platform/console/console.h"
#include "platform/console/diagnostics.h"
#include "platform/console/ending_signals.h"
#include "platform/console/keyboard.h"
#include "platform/machine/trace_file.h"
#include "platform/machine_factory.h"
#include "platform/settings/run_settings.h"
#include "platform/simulated/machine_directory.h"
#include "run/program.h"
#include "update/ite_transfer.h"

namespace vortline::driver {
namespace {

using run::Program;

// Writes the machine's lasting contents back; false after reporting why not.
bool KeepMachine(platform::Machine& machine) {
  std::string error;
  if (machine.Persist(error)) return true;
  platform::Diagnose(error);
  return false;
}

}  // namespace

int VortlineMain(int argc, char** argv) {
  // A reader that goes away (vortline ... | head) must not end the run in the middle of a
  // flash: output to it is dropped instead.
  std::signal(SIGPIPE, SIG_IGN);

  // The environment is read here once; everything below is handed what it needs of it.
  const platform::RunSettings settings = platform::ReadRunSettings();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  // Answered before any machine is opened (or the default one created).
  if (AsksForVersion(args)) {
    std::printf("vortline %s\n", VORTLINE_VERSION);
    return 0;
  }
  if (AsksForHelp(args)) {
    // The usage text as /H prints it, through a console of its own (no machine is needed).
    std::vector<uint8_t> screen(platform::kLowMemorySizeBytes);
    {
      platform::Console console(screen.data(), STDOUT_FILENO, platform::EchoModeFor(STDOUT_FILENO),
                                platform::ConsoleCharset(settings));
      PrintUsage(console);
    }
    std::fflush(stdout);
    PrintLinuxSide(stdout);
    return 0;
  }

  std::string error;
  std::string logPath = settings.log;
  if (!TakeLogOption(args, logPath, error)) {
    platform::Diagnose(error);
    return kExitStatusUsage;
  }
  ExplainArguments(args);
  std::unique_ptr<platform::Keyboard> keyboard = platform::OpenKeyboard(settings, error);
  if (!keyboard) {
    platform::Diagnose(error);
    return kExitStatusMachine;
  }
  // Nothing the run writes (trace, log, a saved ROM) may replace the program, the transfer file,
  // a file of the machine directory or a backup.
  platform::GuardedFiles& guard = platform::RunGuard();
  guard.files = {update::kIteTransferFile, "/proc/self/exe"};
  if (argc > 0) guard.files.push_back(argv[0]);
  const std::optional<std::string>& named = settings.machine;
  guard.directories =
      platform::GuardedDirectories(!named ? platform::DefaultMachineDirectory()
                                   : *named == platform::kHostMachineName ? std::string()
                                                                          : *named);
  // What the run reads or writes: the trace and the log are never put in the place of one of
  // these, nor of a file the command line names.
  std::vector<std::string> runFiles = FilesNamed(args);
  runFiles.insert(runFiles.end(), guard.files.begin(), guard.files.end());
  // The log is opened (emptied) before the run reads anything: never in the place of a file
  // the run needs.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> log(nullptr, std::fclose);
  if (!logPath.empty()) {
    std::FILE* opened = OpenLogFile(logPath, runFiles, error);
    if (opened == nullptr) {
      platform::Diagnose(error);
      return kExitStatusMachine;
    }
    log.reset(opened);
  }
  int refusalStatus = kExitStatusMachine;
  std::unique_ptr<platform::Machine> machine =
      platform::OpenMachine(settings, error, FillDefaultMachine, &refusalStatus, runFiles);
  if (!machine) {
    platform::Diagnose(error);
    return refusalStatus;
  }
  platform::Console console(machine->LowMemory(), STDOUT_FILENO,
                            platform::EchoModeFor(STDOUT_FILENO),
                            platform::ConsoleCharset(settings));
  console.SetLog(log.get());
  Program program(*machine, console, *keyboard);
  program.settings = settings;

  // However the run ends (a board reset and input that ran out included), RunProgram returns
  // here and the machine is kept once.
  const int status = RunProgram(program, argc > 0 ? argv[0] : "", args);
  if (!KeepMachine(*machine)) return kExitStatusMachine;
  return status;
}

}  // namespace vortline::driver

// Program entry: the questions answered before any machine is opened, the session of the run,
// the run itself, keeping the machine.
#include "driver/entry.h"

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "driver/command_line.h"
#include "driver/default_machine.h"
#include "driver/startup.h"
#include "driver/usage.h"
#include "platform/console/console.h"
#include "platform/console/diagnostics.h"
#include "platform/machine_factory.h"
#include "platform/settings/run_settings.h"
#include "platform/simulated/machine_directory.h"
#include "run/session.h"

namespace vortline::driver {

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

  run::SessionRequest request;
  request.settings = settings;
  request.argv0 = argc > 0 ? argv[0] : "";
  request.logPath = logPath;
  request.namedFiles = FilesNamed(args);
  request.machineDirectory = !settings.machine ? platform::DefaultMachineDirectory()
                             : *settings.machine == platform::kHostMachineName ? std::string()
                                                                               : *settings.machine;
  request.openMachine = [&settings](const std::vector<std::string>& runFiles, std::string& why,
                                    int& status) {
    return platform::OpenMachine(settings, why, FillDefaultMachine, &status, runFiles);
  };
  int status = kExitStatusMachine;
  std::unique_ptr<run::Session> session = run::Session::Open(request, status);
  if (!session) return status;

  // However the run ends (a board reset and input that ran out included), RunProgram returns
  // here and the machine is kept once.
  status = RunProgram(session->program(), request.argv0, args);
  if (!session->KeepMachine()) return kExitStatusMachine;
  return status;
}

}  // namespace vortline::driver

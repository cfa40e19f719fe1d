// The platform objects one run works over, opened in the order the run needs them, and the
// machine kept once when the run is over: the keyboard, the guard of the files nothing the run
// writes may replace, the log, the machine, the console over its screen memory and the program.
#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/settings/run_settings.h"
#include "run/program.h"

namespace vortline::run {

// Opens the run's machine: null with a one-line reason in `error`, and the exit status in
// `status`, when it cannot be used. `runFiles` are the files the run reads or writes, which no
// output of the machine (its bus trace) may replace.
using MachineOpener = std::function<std::unique_ptr<platform::Machine>(
    const std::vector<std::string>& runFiles, std::string& error, int& status)>;

struct SessionRequest {
  platform::RunSettings settings;
  std::string argv0;                    // the program as started; empty when not given
  std::string logPath;                  // the log of the console; empty for none
  std::vector<std::string> namedFiles;  // the files the command line names, as typed
  std::string machineDirectory;         // the directory of the machine; empty for the real PC
  MachineOpener openMachine;
};

class Session {
 public:
  // Opens everything the run needs, in order: the keyboard, the log (emptied, before the run
  // reads anything), the machine, the console and the program. Null after one line on standard
  // error, with the exit status in `status`, when one of them cannot be had; what was opened is
  // closed again then.
  static std::unique_ptr<Session> Open(const SessionRequest& request, int& status);

  Program& program() { return *program_; }

  // Writes the machine's lasting contents (flash and CMOS) back; false after reporting why not.
  bool KeepMachine();

 private:
  Session() = default;

  // Declared in the order of opening, so they close the other way round.
  std::unique_ptr<platform::Keyboard> keyboard_;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> log_{nullptr, std::fclose};
  std::unique_ptr<platform::Machine> machine_;
  std::unique_ptr<platform::Console> console_;
  std::unique_ptr<Program> program_;
};

}  // namespace vortline::run

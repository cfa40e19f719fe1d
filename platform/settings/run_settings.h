// The settings a run takes from its environment (the VORTLINE_* variables), read once at the
// start by ReadRunSettings and handed to the code that acts on them. Values are kept as the user
// gave them where their checking and its message belong to the code that uses them; a record
// made without the environment (a test's, a tool's own machine) has nothing set.
#pragma once

#include <optional>
#include <string>

namespace vortline::platform {

struct RunSettings {
  // VORTLINE_MACHINE: the machine directory, "host" for the real PC; unset, the default
  // machine. Set but empty is kept (and refused when the machine is opened).
  std::optional<std::string> machine{};
  // VORTLINE_TRACE: the bus trace file; empty, no trace.
  std::string trace{};
  // VORTLINE_TRACE_FULL: "1" every access, "0" or empty the compact trace.
  std::string traceFull{};
  // VORTLINE_LOG: the plain-text log of the console (--log names one instead).
  std::string log{};
  // VORTLINE_KEYS: the key script; set but empty is a script without keys.
  std::optional<std::string> keys{};
  // VORTLINE_CHARSET: "cp437" or "utf8"; empty, the locale decides.
  std::string charset{};
  // VORTLINE_DISPLAY: "window", "terminal" or "headless"; empty, the first one reachable.
  std::string display{};
  // VORTLINE_SNAPSHOTS: the directory of the frame snapshots; empty, none.
  std::string snapshots{};
  // VORTLINE_BACKUP=0 turns off the backup of the old ROM before an update.
  bool backup = true;
  // VORTLINE_RESTORE_ON_FAILURE=1: a command-line update whose write fails writes the backup
  // back at once.
  bool restoreOnFailure = false;
  // VORTLINE_RISK_BRICKED_BOARD=1: the real board's refusals become notes.
  bool riskBrickedBoard = false;
};

// The settings of this process's environment. The only reader of the VORTLINE_* variables.
RunSettings ReadRunSettings();

}  // namespace vortline::platform

// Where the program keeps its own files: the state directory, which holds the default machine
// and the backups of old ROMs.
#pragma once

#include <cstdlib>
#include <string>

namespace vortline::platform {

// The program's state directory: $XDG_STATE_HOME/vortline, else $HOME/.local/state/vortline.
// Empty when neither variable is set.
inline std::string StateDirectory() {
  if (const char* state = std::getenv("XDG_STATE_HOME"); state != nullptr && *state != '\0') {
    return std::string(state) + "/vortline";
  }
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    return std::string(home) + "/.local/state/vortline";
  }
  return {};
}

// Where backups of the old ROM go: the state directory's backups/. Empty without one.
inline std::string BackupsDirectory() {
  const std::string state = StateDirectory();
  return state.empty() ? state : state + "/backups";
}

}  // namespace vortline::platform

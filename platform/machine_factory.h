// Opening the machine a run works on. Today that is always a simulated PC kept in a machine
// directory: VORTLINE_MACHINE names it; unset, the default machine in the user's state directory
// ($XDG_STATE_HOME/vortline/machine, else ~/.local/state/vortline/machine) is created on first use.
#pragma once

#include <memory>
#include <string>

#include "platform/machine.h"

namespace vortline::platform {

// Returns null with a one-line reason naming the file and what is wrong when the machine
// directory cannot be used; nothing has been written then.
std::unique_ptr<Machine> OpenMachineFromEnvironment(std::string& error);

}  // namespace vortline::platform

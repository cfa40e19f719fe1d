// What a new default machine holds: a QUENDAL-family BIOS image in its SST 39SF020A, and the
// running BIOS segment that matches it (same board identity, tag and DMI descriptor, and a
// "$BFF" record whose hooks are real code), so that a first update on it goes the whole way.
#pragma once

#include <string>

#include "platform/simulated/machine_directory.h"

namespace vortline::driver {

// Fills the part contents and the running segment of `machine` (board and part are already
// chosen). False with a reason when the image cannot be built.
bool FillDefaultMachine(platform::MachineDescription& machine, std::string& error);

}  // namespace vortline::driver

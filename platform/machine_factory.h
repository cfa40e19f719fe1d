// Opening the machine a run works on: a simulated PC kept in a machine directory, or the real PC.
// VORTLINE_MACHINE names the directory; unset, the default machine in the user's state directory
// ($XDG_STATE_HOME/vortline/machine, else ~/.local/state/vortline/machine) is created on first use.
// VORTLINE_MACHINE=host is the real PC the program runs on (platform/host/), refused unless the
// kernel command line carries vortline.host=1; a machine directory called "host" is named
// ./host.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/settings/run_settings.h"
#include "platform/simulated/machine_directory.h"

namespace vortline::platform {

// The board and flash part of a new default machine.
inline constexpr const char* kDefaultBoardName = "intel-piix3";
inline constexpr const char* kDefaultPartName = "SST39SF020A";

// The VORTLINE_MACHINE value that selects the real PC.
inline constexpr const char* kHostMachineName = "host";

// Fills in what a new default machine holds (the sample BIOS image in its flash part, the
// running BIOS segment); the platform provides the board, part and directory.
using DefaultMachineFiller = std::function<bool(MachineDescription& machine, std::string& error)>;

// Returns null with a one-line reason naming the file and what is wrong when the machine
// directory cannot be used; nothing has been written then. The default machine is created on
// first use, with `fillDefault` giving its contents (an erased part when it is empty).
// The machine is the one `settings` names (VORTLINE_MACHINE). VORTLINE_TRACE names a file for
// the bus trace of foreign code, in its compact form unless VORTLINE_TRACE_FULL=1 asks for every
// access (0 or empty: the compact form; any other value is refused). A trace path that names one of
// `runFiles` (the files the run reads or writes) or a file of the machine directory, or that is not
// a plain file, is refused before anything is written (trace_file.h). An empty VORTLINE_MACHINE is
// refused: it names no directory. A real board refused by its checks (a portable computer, UEFI,
// SPI) sets `refusalStatus` to the refusal's own exit status; every other failure leaves it alone.
std::unique_ptr<Machine> OpenMachine(const RunSettings& settings, std::string& error,
                                     const DefaultMachineFiller& fillDefault = {},
                                     int* refusalStatus = nullptr,
                                     const std::vector<std::string>& runFiles = {});

// Loads a machine directory against the board and flash-part catalogues.
bool LoadCheckedMachineDirectory(const std::string& directory, MachineDescription& machine,
                                 std::string& error);

// The default machine: board intel-piix3 with an SST 39SF020A.
MachineDescription DefaultMachineDescription(const std::string& directory = {});

}  // namespace vortline::platform

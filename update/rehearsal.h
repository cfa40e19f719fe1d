// The rehearsal before a real board is written: the same update, with the same file, switches
// and modules, run first on the board's simulated twin (the simulated board of its chipset, the
// same part holding the old ROM, the running BIOS segment and CMOS copied over, the boot block
// writable, nothing kept on disk). Only when the twin's part was written and read back as the
// file does the real write begin; a failure there ends the run before anything real is erased.
// It checks the program, its modules and the file, not the board's jumpers or pins.
#pragma once

#include <string>
#include <vector>

#include "update/rom_backup.h"
#include "update/update_steps.h"

namespace vortline::update {

// The exit status of an update whose rehearsal on the simulated twin failed.
inline constexpr int kExitStatusRehearsal = 37;

// On the real board: the rehearsal of `update` (its file checked, its DMI data carried over, its
// backup taken), true when it passed or no twin can be built for the board (said in one line).
// False with the run's end recorded when it failed. On a simulated board: true, nothing done.
bool Rehearse(UpdateRun& update, const RomBackup& backup);

// For tests: faults the twin's part is built with (the machine directory's fault texts), so
// that a twin that refuses to program can be had.
void SetTwinFaultsForTesting(std::vector<std::string> faults);

}  // namespace vortline::update

// The explanation of a verification that failed only in the boot block. Such a part is usually
// fine: its boot block is protected, on the part (a boot-block lockout, which the part keeps for
// good) or by the board (RP# of a 28F..BX part below 12 V, usually set by a jumper), so the
// update wrote everything else and the boot block kept its old data. The report of the failure
// itself (its error number and text) stays as it is; this adds one line on standard error
// naming the part, the range, the protection and what the user can do.
#pragma once

#include <optional>
#include <string>

#include "update/regions.h"

namespace vortline::update {

struct UpdateRun;

// The line (after the program's name) for a failed verification of `part` by the module
// `partName` ("Winbond 29C020"), whose `highVoltage` flag marks a 12 V boot-block part, or
// nothing when some differing byte lies outside the boot block (or the boot block was not
// compared).
std::optional<std::string> ProtectedBootBlockNote(const VerifyDifference& difference,
                                                  const PartGeometry& part, uint32_t switches,
                                                  const std::string& partName, bool highVoltage);

// Writes that line on standard error for the update's last read-back, when it applies.
void ExplainProtectedBootBlock(const UpdateRun& update);

}  // namespace vortline::update

// Module detection as the run does it: the inputs it takes from the run state, and detection
// afresh with them (start-up, the Module menu after its edits, the Chipset list and the ITE8888
// transfers for the flash part alone).
#pragma once

#include "modules/detection.h"
#include "modules/invocation.h"
#include "run/program.h"

namespace vortline::run {

// The running BIOS's write-path hooks, when it has a "$BFF" record.
modules::BffHooks BiosHooks(const Program& program);

// What module detection takes from the run state: the probe switch, Image384K, the live switch
// word and the BIOS hooks.
modules::DetectionInputs DetectionInputsOf(const Program& program);

// No module selected any more (no reference into the collection is kept), then the bridges,
// the chipset module and the flash part detected. Stops after the bridges when the board went.
void Redetect(Program& program);

// The flash part alone, through the chipset module selected now (a chipset chosen by hand, an
// ITE8888 routing changed).
void RedetectFlash(Program& program);

}  // namespace vortline::run

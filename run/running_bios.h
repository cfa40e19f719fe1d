// What the run keeps of the running BIOS (the 64 KB at physical 0xF0000): its image family and
// the write-path hooks of its "$BFF" record, found once at set-up.
#pragma once

#include "run/program.h"

namespace vortline::run {

// Sets biosIsQuendal, and bffPresent with the hook offsets (0 without a record), from the
// running BIOS segment in the machine's low memory.
void ProbeRunningBios(Program& program);

}  // namespace vortline::run

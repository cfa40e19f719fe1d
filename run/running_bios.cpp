// The probes of the running BIOS.
#include "run/running_bios.h"

#include <cstdint>
#include <span>

#include "image/bios_file_check.h"
#include "image/running_bios.h"

namespace vortline::run {

void ProbeRunningBios(Program& program) {
  const std::span<const uint8_t> segment{
      program.machine.LowMemory() + image::kRunningBiosSegmentAddress,
      image::kRunningBiosSegmentBytes};
  RunState& run = program.run;
  run.biosIsQuendal = image::ClassifyBiosImage(segment) == image::BiosImageFamily::Quendal;
  // The hook offsets are kept for every opening and closing of the write path.
  image::BffRecord record;
  run.bffPresent = image::FindBffRecord(segment, record);
  run.bffEnableHookOffset = run.bffPresent ? record.EnableHookOffset() : 0;
  run.bffDisableHookOffset = run.bffPresent ? record.DisableHookOffset() : 0;
}

}  // namespace vortline::run

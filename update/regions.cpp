// VerifyFlash: the comparison of the read-back ROM with the file over the regions written.
#include "update/regions.h"

#include <algorithm>

#include "run/run_state.h"

namespace vortline::update {

bool VerifyFlash(std::span<const uint8_t> rom, std::span<const uint8_t> file,
                 const PartGeometry& part, uint32_t switches) {
  namespace fs = run::flash_switch;
  if (part.bootBlockBytes + part.nvramBytes > part.sizeBytes || rom.size() < part.sizeBytes ||
      file.size() < part.sizeBytes) {
    return false;
  }
  // The NVRAM test comes first at its position, so with both switches off the comparison ends
  // where the NVRAM block begins.
  auto same = [&](uint32_t from, uint32_t to) {
    return std::equal(rom.begin() + from, rom.begin() + to, file.begin() + from);
  };
  const bool nvram = (switches & fs::kFlashNvram) != 0;
  const bool boot = (switches & fs::kFlashBootBlock) != 0;
  if (!same(0, part.NvramStart())) return false;
  if (nvram && !same(part.NvramStart(), part.BootBlockStart())) return false;
  return !boot || same(part.BootBlockStart(), part.sizeBytes);
}

}  // namespace vortline::update

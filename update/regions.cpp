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

VerifyDifference FindVerifyDifference(std::span<const uint8_t> rom, std::span<const uint8_t> file,
                                      const PartGeometry& part, uint32_t switches) {
  namespace fs = run::flash_switch;
  VerifyDifference d;
  if (part.bootBlockBytes + part.nvramBytes > part.sizeBytes || rom.size() < part.sizeBytes ||
      file.size() < part.sizeBytes) {
    return d;
  }
  auto count = [&](uint32_t from, uint32_t to) {
    for (uint32_t i = from; i < to; ++i) {
      if (rom[i] == file[i]) continue;
      if (d.differing++ == 0) {
        d.firstOffset = i;
        d.fileByte = file[i];
        d.romByte = rom[i];
      }
    }
    d.compared += to - from;
  };
  count(0, part.NvramStart());
  if ((switches & fs::kFlashNvram) != 0) count(part.NvramStart(), part.BootBlockStart());
  if ((switches & fs::kFlashBootBlock) != 0) count(part.BootBlockStart(), part.sizeBytes);
  return d;
}

}  // namespace vortline::update

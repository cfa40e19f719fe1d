// The three regions of a flash part, counted from its lowest address: main area, NVRAM block
// directly below the boot block, boot block at the top; and the verification that compares
// exactly the regions the flash-part module was asked to write.
#pragma once

#include <cstdint>
#include <span>

#include "modules/collection_layout.h"

namespace vortline::update {

struct PartGeometry {
  uint32_t sizeBytes = 0;
  uint32_t bootBlockBytes = 0;
  uint32_t nvramBytes = 0;

  uint32_t NvramStart() const { return sizeBytes - bootBlockBytes - nvramBytes; }
  uint32_t BootBlockStart() const { return sizeBytes - bootBlockBytes; }
};

inline PartGeometry GeometryOf(const modules::ModuleHeader& flash) {
  return PartGeometry{flash.PartSizeBytes(), uint32_t{flash.BootBlockUnits()} * 8192,
                      uint32_t{flash.NvramUnits()} * 4096};
}

// Compares the read-back ROM with the file image over the part: the NVRAM block is skipped
// without FlashNvram, and the comparison stops at the boot block without FlashBootBlock. The
// first difference fails it. Both spans must hold at least the part's size.
bool VerifyFlash(std::span<const uint8_t> rom, std::span<const uint8_t> file,
                 const PartGeometry& part, uint32_t switches);

// Where a failed verification went wrong, over the same regions VerifyFlash compares: the first
// differing offset from the part's start, the file's and the part's byte there, and how many of
// the compared bytes differ. differing is 0 when the regions agree.
struct VerifyDifference {
  uint32_t firstOffset = 0;
  uint8_t fileByte = 0;
  uint8_t romByte = 0;
  uint32_t differing = 0;
  uint32_t compared = 0;
};
VerifyDifference FindVerifyDifference(std::span<const uint8_t> rom, std::span<const uint8_t> file,
                                      const PartGeometry& part, uint32_t switches);

}  // namespace vortline::update

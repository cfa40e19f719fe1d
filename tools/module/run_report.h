// What the run command says about an update: the regions of the part as the module's header
// divides it, the bytes that differ from what each region should hold afterwards, and the
// datasheet's typical time for the work the update did.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "modules/collection_layout.h"
#include "platform/sim/flash/catalogue.h"

namespace vortline::tools {

struct PartRegion {
  const char* name = "";
  uint32_t offset = 0;
  uint32_t sizeBytes = 0;
  bool written = false;  // the switches ask for it (the main area always)
};

// Main area, NVRAM block and boot block of a part of `partSizeBytes` with the geometry of the
// flash-part module `header`, and whether `switches` has the update write them.
std::vector<PartRegion> RegionsOf(const modules::ModuleHeader& header, uint32_t partSizeBytes,
                                  uint32_t switches);

struct RegionDifference {
  PartRegion region;
  uint32_t differing = 0;    // bytes not as they should be
  uint32_t firstOffset = 0;  // the first of them
  uint8_t found = 0;
  uint8_t expected = 0;
};

// Per region: the bytes of `after` that differ from `image` (a written region) or from `before`
// (a region the update keeps).
std::vector<RegionDifference> CompareRegions(const std::vector<PartRegion>& regions,
                                             std::span<const uint8_t> before,
                                             std::span<const uint8_t> image,
                                             std::span<const uint8_t> after);

// The datasheet's typical time for erasing and programming the written regions of `part`, with
// the line that says how it is made up.
struct TypicalTime {
  uint64_t us = 0;
  std::string basis;
};
TypicalTime DatasheetTypicalTime(const sim::FlashPartRow& part,
                                 const std::vector<PartRegion>& regions);

// A virtual time in the unit that reads best: "812 us", "3.250 ms", "2.107 s".
std::string FormatDuration(uint64_t ns);

}  // namespace vortline::tools

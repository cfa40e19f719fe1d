// What the run command says about an update: the regions of the part as the module's header
// divides it, the bytes that differ from what each region should hold afterwards, the
// datasheet's typical time for the work the update did, and the lines that print the module,
// the part, the progress and the protocol record.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "modules/collection_layout.h"
#include "platform/sim/flash/catalogue.h"
#include "tools/module/module_rig.h"

namespace vortline::sim {
class Bus;
}

namespace vortline::tools {

struct PartRegion {
  const char* name = "";
  uint32_t offset = 0;  // in the part
  uint32_t sizeBytes = 0;
  uint32_t imageOffset = 0;  // where the region's bytes are in the image
  bool written = false;      // the switches ask for it (the main area always)
};

// The regions of a part of `partSizeBytes` as the flash-part module `header` divides it: main
// area, NVRAM block and boot block, and whether `switches` has the update write them. A module
// for a smaller size (a 384 KB module on a 512 KB part) writes the top of the part, as it is
// placed below 4 GB; the part below it is a region the update keeps.
std::vector<PartRegion> RegionsOf(const modules::ModuleHeader& header, uint32_t partSizeBytes,
                                  uint32_t switches);
// The size of the image the module's update takes: its part size, at most the part's.
uint32_t ImageSizeFor(const modules::ModuleHeader& header, uint32_t partSizeBytes);
struct RegionDifference {
  PartRegion region;
  uint32_t differing = 0;    // bytes not as they should be
  uint32_t firstOffset = 0;  // the first of them
  uint8_t found = 0;
  uint8_t expected = 0;
  // Of a written region: differing bytes that read as the old contents AND the image, which is
  // what programming over a byte that was not erased leaves (programming only clears bits).
  uint32_t programmedUnerased = 0;
};

// Per region: the bytes of `after` that differ from `image` (a written region) or from `before`
// (a region the update keeps). `before` and `after` are the part's, `image` the module's.
std::vector<RegionDifference> CompareRegions(const std::vector<PartRegion>& regions,
                                             std::span<const uint8_t> before,
                                             std::span<const uint8_t> image,
                                             std::span<const uint8_t> after);

// The datasheet's typical time for erasing and programming the written regions of `part`, with
// the line that says how it is made up.
struct TypicalTime {
  uint64_t us = 0;
  uint64_t eraseUs = 0;
  uint64_t programUs = 0;
  std::string eraseBasis;    // how the erase figure is made up ("32 units x 18000 us")
  std::string programBasis;  // and the programming figure
};
TypicalTime DatasheetTypicalTime(const sim::FlashPartRow& part,
                                 const std::vector<PartRegion>& regions);

// The update's virtual time split into its erase and programming phases. The modules report
// progress as they program and erase a region before programming it, so the time before the
// first report of each written region is that region's erase; the rest is programming. Without
// progress reports there is no split (`split` false).
struct PhaseTimes {
  bool split = false;
  uint64_t eraseNs = 0;
  uint64_t programNs = 0;
};
PhaseTimes SplitPhases(const std::vector<ProgressReport>& reports,
                       const std::vector<PartRegion>& regions, uint64_t totalNs);

// The meaning of an update routine's status, in the words of the system's reaction.
std::string UpdateStatusMeaning(uint16_t ax);

// One line describing a catalogue part, and one describing a module from its header.
std::string PartLine(const sim::FlashPartRow& part);
std::string ModuleLine(const modules::ModuleHeader& header);

// The progress reports of an update: how many, the last, and at most 16 of them in order, and
// where progress went back.
void PrintProgress(const std::vector<ProgressReport>& reports);

// The entries of the strict-protocol record made while the write path was open for the update
// (at most 10 listed) and the count line; returns how many there were, leaving out those the
// author expects (an entry whose text holds one of `expected`).
uint64_t PrintWriteViolations(const sim::Bus& bus, const std::vector<std::string>& expected);

// A virtual time in the unit that reads best: "812 us", "3.250 ms", "2.107 s".
std::string FormatDuration(uint64_t ns);

}  // namespace vortline::tools

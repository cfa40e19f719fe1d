// The summary box the command-line update prints before it flashes: what will be written with
// which module, from which file, and the switches in force.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/console/console.h"

namespace vortline::run {

struct SummaryBox {
  std::string_view chipsetBrandName;  // the chipset module's brandName (first 14 shown)
  std::string_view flashCodeName;     // the flash-part module's codeName (first 14 shown)
  int flashSizeKb = 0;                // sizeUnits * 64
  std::string_view fileBaseName;      // BaseName of the BIOS file (first 14 shown)
  uint32_t loadedSizeBytes = 0;
  uint16_t checksum = 0;  // FileChecksum16 of the file
  uint32_t switches = 0;  // the live FlashSwitches word
};

// The thirteen lines of the box, each ending in a blank and a newline, in code page 437.
std::string FormatSummaryBox(const SummaryBox& box);

inline void PrintSummaryBox(platform::Console& console, const SummaryBox& box) {
  console.Printf("%s", FormatSummaryBox(box).c_str());
}

}  // namespace vortline::run

// The run command's figures of an update.
#include "tools/module/run_report.h"

#include <cinttypes>
#include <cstdio>

namespace vortline::tools {

uint32_t ImageSizeFor(const modules::ModuleHeader& header, uint32_t partSizeBytes) {
  const uint32_t moduleBytes = header.PartSizeBytes();
  return moduleBytes == 0 || moduleBytes > partSizeBytes ? partSizeBytes : moduleBytes;
}

std::vector<PartRegion> RegionsOf(const modules::ModuleHeader& header, uint32_t partSizeBytes,
                                  uint32_t switches) {
  const uint32_t size = ImageSizeFor(header, partSizeBytes);
  const uint32_t base = partSizeBytes - size;
  const uint32_t boot = std::min<uint32_t>(header.BootBlockUnits() * 8192u, size);
  const uint32_t nvram = std::min<uint32_t>(header.NvramUnits() * 4096u, size - boot);
  const uint32_t main = size - boot - nvram;
  return {{"below", 0, base, 0, false},
          {"main area", base, main, 0, true},
          {"NVRAM block", base + main, nvram, main, (switches & 2u) != 0},
          {"boot block", base + main + nvram, boot, main + nvram, (switches & 1u) != 0}};
}

std::vector<RegionDifference> CompareRegions(const std::vector<PartRegion>& regions,
                                             std::span<const uint8_t> before,
                                             std::span<const uint8_t> image,
                                             std::span<const uint8_t> after) {
  std::vector<RegionDifference> out;
  for (const PartRegion& r : regions) {
    RegionDifference d{r};
    for (uint32_t i = 0; i < r.sizeBytes && r.offset + i < after.size(); ++i) {
      const uint32_t at = r.offset + i;
      const uint8_t want = r.written ? image[r.imageOffset + i] : before[at];
      if (after[at] == want) continue;
      if (r.written && after[at] == (before[at] & want)) ++d.programmedUnerased;
      if (d.differing++ == 0) {
        d.firstOffset = at;
        d.found = after[at];
        d.expected = want;
      }
    }
    out.push_back(d);
  }
  return out;
}

TypicalTime DatasheetTypicalTime(const sim::FlashPartRow& part,
                                 const std::vector<PartRegion>& regions) {
  uint64_t bytes = 0, eraseUnits = 0;
  for (const PartRegion& r : regions) {
    if (!r.written || r.sizeBytes == 0) continue;
    bytes += r.sizeBytes;
    for (const sim::EraseUnit& u : sim::Units(part.sectors)) {
      if (u.offset < r.offset + r.sizeBytes && r.offset < u.offset + u.sizeBytes) ++eraseUnits;
    }
  }
  char basis[160];
  TypicalTime t;
  if (part.family == sim::FlashFamily::PageWrite && part.pageBytes != 0) {
    const uint64_t pages = bytes / part.pageBytes;
    t.us = pages * part.pageWrite.typicalUs;
    std::snprintf(basis, sizeof basis, "%" PRIu64 " page writes x %u us", pages,
                  part.pageWrite.typicalUs);
  } else {
    const uint32_t eraseUs =
        part.sectorErase.typicalUs != 0 ? part.sectorErase.typicalUs : part.blockErase.typicalUs;
    t.us = eraseUnits * eraseUs + bytes * part.byteProgram.typicalUs;
    std::snprintf(basis, sizeof basis,
                  "erase %" PRIu64 " units x %u us, program %" PRIu64 " bytes x %u us", eraseUnits,
                  eraseUs, bytes, part.byteProgram.typicalUs);
  }
  t.basis = basis;
  return t;
}

std::string FormatDuration(uint64_t ns) {
  char text[32];
  if (ns < 1000000) {
    std::snprintf(text, sizeof text, "%" PRIu64 " us", ns / 1000);
  } else if (ns < 1000000000) {
    std::snprintf(text, sizeof text, "%.3f ms", static_cast<double>(ns) / 1e6);
  } else {
    std::snprintf(text, sizeof text, "%.3f s", static_cast<double>(ns) / 1e9);
  }
  return text;
}

}  // namespace vortline::tools

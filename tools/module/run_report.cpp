// The run command's figures of an update.
#include "tools/module/run_report.h"

#include <cinttypes>
#include <cstdio>

#include "platform/sim/bus.h"
#include "run/messages.h"

namespace vortline::tools {
namespace {

// Turns an update's raw results into the figures and lines the run command reports. RegionsOf
// divides the part by the module's header, and that one list of regions then feeds the byte
// comparison, the datasheet estimate and the erase/program split, so the three agree on what was
// written. ImageSizeFor settles how much of the part the module covers before RegionsOf places
// anything. The remaining functions format or print, and no state is kept between calls.
constexpr size_t kListedViolations = 10;
constexpr size_t kListedProgressReports = 16;

}  // namespace

std::string UpdateStatusMeaning(uint16_t ax) {
  // The failures in the words the update shows for them.
  const auto quoted = [](run::ErrorCode code) {
    return std::string(" (\"") + run::ErrorText(code) + "\")";
  };
  switch (ax) {
    case 0:
      return "done";
    case 1:
      return "programming failed" + quoted(run::ErrorCode::FlashProgram);
    case 2:
      return "erasing failed" + quoted(run::ErrorCode::FlashErase);
    case 3:
      return "the boot block could not be erased (the update goes on without it)";
    default:
      return "unknown status, taken as programming failed";
  }
}

std::string PartLine(const sim::FlashPartRow& p) {
  char line[160];
  // Name, maker and family are printed by explicit length, so the text need not end in a zero
  // byte. A line longer than 159 characters is cut, not overrun.
  std::snprintf(line, sizeof line, "%.*s (%.*s, IDs 0x%02X 0x%02X, %u KB, %.*s)",
                static_cast<int>(p.name.size()), p.name.data(), static_cast<int>(p.maker.size()),
                p.maker.data(), p.manufacturerId, p.deviceId, p.sizeBytes / 1024,
                static_cast<int>(FamilyName(p.family).size()), FamilyName(p.family).data());
  return line;
}

std::string ModuleLine(const modules::ModuleHeader& h) {
  char line[200];
  // The same two ID fields hold PCI IDs for a chipset module and the part's ID bytes for a
  // flash-part module, hence the different widths.
  if (h.IsChipset()) {
    std::snprintf(line, sizeof line,
                  "chipset module \"%s\" \"%s\", %u bytes (host bridge %04X:%04X, south bridge "
                  "%04X:%04X)",
                  h.Brand().c_str(), h.Code().c_str(), h.moduleSize, h.vendorId, h.deviceId,
                  h.sbVendorId, h.sbDeviceId);
  } else {
    // The header counts in units: 64 KB for the size, 8 KB for the boot block, 4 KB for the NVRAM
    // block. A size of 8 units prints as 512 KB.
    std::snprintf(line, sizeof line,
                  "flash-part module \"%s\" \"%s\", %u bytes (IDs 0x%02X 0x%02X, %u KB, boot "
                  "block %u KB, NVRAM %u KB, %u V)",
                  h.Brand().c_str(), h.Code().c_str(), h.moduleSize, h.vendorId, h.deviceId,
                  h.SizeUnits() * 64u, h.BootBlockUnits() * 8u, h.NvramUnits() * 4u,
                  h.HighVoltage() != 0 ? 12u : 5u);
  }
  return line;
}

void PrintProgress(const std::vector<ProgressReport>& reports) {
  if (reports.empty()) {
    std::printf("progress  no reports\n");
    return;
  }
  // Rounded up so that the list stays within 16 lines: 40 reports give a step of 3 and 14 lines.
  // The last report can fall between steps, which is why the summary line prints it separately.
  const size_t step = (reports.size() + kListedProgressReports - 1) / kListedProgressReports;
  std::printf("progress  %zu report(s), the last 0x%X of 0x%X%s\n", reports.size(),
              reports.back().done, reports.back().total, step > 1 ? "; every few shown" : "");
  for (size_t i = 0; i < reports.size(); i += step) {
    std::printf("          0x%06X / 0x%06X\n", reports[i].done, reports[i].total);
  }
  // Looks at every report, not just those listed, and stops at the first step back. The number
  // printed counts from 1.
  for (size_t i = 1; i < reports.size(); ++i) {
    if (reports[i].done < reports[i - 1].done) {
      std::printf("          progress went back at report %zu: 0x%X after 0x%X\n", i + 1,
                  reports[i].done, reports[i - 1].done);
      break;
    }
  }
}

// The entries of the strict-protocol record made while the write path was open for the update;
// returns how many there were, leaving out those the author expects (an entry whose text holds
// one of `expected`: a command the module sends that this part does not know, and ignores).
uint64_t PrintWriteViolations(const sim::Bus& bus, const std::vector<std::string>& expected) {
  uint64_t count = 0, detection = 0, listed = 0;
  for (const sim::ProtocolViolation& v : bus.Violations()) {
    if (v.phase == sim::ProtocolPhase::Detection) ++detection;
    if (v.phase != sim::ProtocolPhase::WritePathOpen) continue;
    bool isExpected = false;
    for (const std::string& e : expected) isExpected |= v.what.find(e) != std::string::npos;
    // Expected entries are left out of the returned count but are still listed, marked, and use up
    // listing places.
    if (!isExpected) ++count;
    // The counter goes on past the limit so that the closing line can give the full number of
    // recorded entries.
    if (listed++ < kListedViolations) {
      std::printf("          %12" PRIu64 " ns  %s: %s%s\n", v.timeNs, v.device.c_str(),
                  v.what.c_str(), isExpected ? "  (expected)" : "");
    }
  }
  const uint64_t more = bus.SuppressedViolations(sim::ProtocolPhase::WritePathOpen);
  if (more != 0) count += more - 1;  // the entry that says so stands for one of them
  if (listed > kListedViolations) {
    std::printf("          ... %" PRIu64 " entries in all\n", listed);
  }
  std::printf("protocol  %" PRIu64
              " violation(s) while the write path was open for the update; "
              "%" PRIu64 " during identify\n",
              count, detection);
  return count;
}

uint32_t ImageSizeFor(const modules::ModuleHeader& header, uint32_t partSizeBytes) {
  const uint32_t moduleBytes = header.PartSizeBytes();
  // A header that gives no size, or one larger than the part, falls back to the part's size, so
  // the base computed in RegionsOf cannot go below zero.
  return moduleBytes == 0 || moduleBytes > partSizeBytes ? partSizeBytes : moduleBytes;
}

std::vector<PartRegion> RegionsOf(const modules::ModuleHeader& header, uint32_t partSizeBytes,
                                  uint32_t switches) {
  const uint32_t size = ImageSizeFor(header, partSizeBytes);
  const uint32_t base = partSizeBytes - size;
  // Boot block and NVRAM are clamped in turn to what is left, so the subtraction for the main area
  // cannot wrap. For a 384 KB module on a 512 KB part with a 16 KB boot block and 8 KB of NVRAM,
  // the base is 128 KB, the main area 360 KB, the NVRAM starts at 488 KB and the boot block at 496
  // KB.
  const uint32_t boot = std::min<uint32_t>(header.BootBlockUnits() * 8192u, size);
  const uint32_t nvram = std::min<uint32_t>(header.NvramUnits() * 4096u, size - boot);
  const uint32_t main = size - boot - nvram;
  return {{"part below", 0, base, 0, false},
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
    // Stops at the end of `after`, but `before` and `image` are indexed unchecked: `before` must
    // be as long as `after`, and `image` must cover the written regions.
    for (uint32_t i = 0; i < r.sizeBytes && r.offset + i < after.size(); ++i) {
      const uint32_t at = r.offset + i;
      const uint8_t want = r.written ? image[r.imageOffset + i] : before[at];
      if (after[at] == want) continue;
      // Old 0xF0 under a wanted 0x3C leaves 0x30. A byte that was never touched counts too when
      // its old bits are all set in the wanted value.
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
      // Both ranges exclude their end, so a unit that only touches the region's edge is not
      // counted, while one that overlaps it partly counts whole.
      if (u.offset < r.offset + r.sizeBytes && r.offset < u.offset + u.sizeBytes) ++eraseUnits;
    }
  }
  char basis[96];
  TypicalTime t;
  // The page size test also guards the division below.
  if (part.family == sim::FlashFamily::PageWrite && part.pageBytes != 0) {
    // The part erases a page as it writes it: no erase phase of its own.
    const uint64_t pages = bytes / part.pageBytes;
    t.programUs = pages * part.pageWrite.typicalUs;
    std::snprintf(basis, sizeof basis, "%" PRIu64 " page writes x %u us", pages,
                  part.pageWrite.typicalUs);
    t.programBasis = basis;
    t.eraseBasis = "none: pages erase as they are written";
  } else {
    // Parts without a sector erase time are reckoned with the block erase time.
    const uint32_t eraseUs =
        part.sectorErase.typicalUs != 0 ? part.sectorErase.typicalUs : part.blockErase.typicalUs;
    t.eraseUs = eraseUnits * eraseUs;
    t.programUs = bytes * part.byteProgram.typicalUs;
    // The buffer serves twice, so the erase text is copied into its string before the programming
    // text overwrites it.
    std::snprintf(basis, sizeof basis, "%" PRIu64 " units x %u us", eraseUnits, eraseUs);
    t.eraseBasis = basis;
    std::snprintf(basis, sizeof basis, "%" PRIu64 " bytes x %u us", bytes,
                  part.byteProgram.typicalUs);
    t.programBasis = basis;
  }
  t.us = t.eraseUs + t.programUs;
  return t;
}

PhaseTimes SplitPhases(const std::vector<ProgressReport>& reports,
                       const std::vector<PartRegion>& regions, uint64_t totalNs) {
  PhaseTimes p;
  if (reports.empty()) return p;
  p.split = true;
  for (const PartRegion& r : regions) {
    if (!r.written || r.sizeBytes == 0) continue;
    // The first report past the region's first byte, and the one before it.
    for (size_t i = 0; i < reports.size(); ++i) {
      // A report exactly at the region's offset still belongs to the region before. If reports
      // read 0x70000 at 5.0 s and 0x71000 at 5.3 s, a boot block at image offset 0x70000 gets 0.3
      // s of erase time.
      if (reports[i].done <= r.imageOffset) continue;
      const uint64_t before = i == 0 ? 0 : reports[i - 1].sinceStartNs;
      p.eraseNs += reports[i].sinceStartNs - before;
      break;
    }
  }
  // Capped so that the subtraction below cannot wrap.
  p.eraseNs = std::min(p.eraseNs, totalNs);
  p.programNs = totalNs - p.eraseNs;
  return p;
}

std::string FormatDuration(uint64_t ns) {
  char text[32];
  // Microseconds are cut, not rounded: 812900 ns gives "812 us", and anything under 1000 ns gives
  // "0 us".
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

// Where a module's regions lie in its part, what an update must leave there, and the progress
// reports it must make; random images and contents for the module tests.
#pragma once

#include <cstdint>
#include <random>
#include <vector>

#include "modules/collection_layout.h"
#include "tests/flash_modules/flash_rig.h"
#include "tests/support/module_cases.h"

namespace vortline::testing {

inline constexpr uint32_t kFlashBootBlock = 0x1;
inline constexpr uint32_t kFlashNvram = 0x2;

struct ModuleLayout {
  uint32_t partBytes = 0;  // the simulated part
  uint32_t base = 0;       // offset of the module's first byte in the part (384 KB modules)
  uint32_t sizeBytes = 0;  // the module's size, and its image's
  uint32_t mainEnd = 0;    // the NVRAM block starts here, module offsets
  uint32_t nvramEnd = 0;   // the boot block starts here
  uint32_t progressTotal = 0;
};

inline ModuleLayout LayoutOf(const modules::ModuleHeader& h, uint32_t partBytes) {
  ModuleLayout l;
  l.partBytes = partBytes;
  l.sizeBytes = h.PartSizeBytes();
  l.base = partBytes - l.sizeBytes;
  l.nvramEnd = l.sizeBytes - uint32_t{h.BootBlockUnits()} * 8192;
  l.mainEnd = l.nvramEnd - uint32_t{h.NvramUnits()} * 4096;
  // The 384 KB modules count against the 512 KB part they share their code with.
  l.progressTotal = h.SizeUnits() == 6 ? 0x80000 : l.sizeBytes;
  return l;
}

struct WrittenRegions {
  bool nvram = false;
  bool boot = false;
};

// Which regions an update with `switches` writes: the main area always, the NVRAM block with
// FlashNvram (family E: always), the boot block with FlashBootBlock.
inline WrittenRegions Written(const ModuleCase& c, uint32_t switches) {
  return {c.family == Family::E || (switches & kFlashNvram) != 0,
          (switches & kFlashBootBlock) != 0};
}

// The progress reports of a whole update: done after every byte (pages: after every page) of
// each written region, counting the regions passed over, against the module's total.
inline std::vector<uint32_t> ExpectedProgress(const ModuleCase& c, const ModuleLayout& l,
                                              WrittenRegions w) {
  const uint32_t step = c.pageBytes != 0 ? c.pageBytes : 1;
  std::vector<uint32_t> done;
  auto region = [&](uint32_t from, uint32_t to) {
    for (uint32_t d = from + step; d <= to; d += step) done.push_back(d);
  };
  region(0, l.mainEnd);
  if (w.nvram) region(l.mainEnd, l.nvramEnd);
  if (w.boot) region(l.nvramEnd, l.sizeBytes);
  return done;
}

// The part as an update must leave it: `image` in the written regions, `old` elsewhere.
inline std::vector<uint8_t> ExpectedContents(const ModuleLayout& l, const std::vector<uint8_t>& old,
                                             const std::vector<uint8_t>& image, WrittenRegions w) {
  std::vector<uint8_t> expected = old;
  auto copy = [&](uint32_t from, uint32_t to) {
    for (uint32_t o = from; o < to; ++o) expected[l.base + o] = image[o];
  };
  copy(0, l.mainEnd);
  if (w.nvram) copy(l.mainEnd, l.nvramEnd);
  if (w.boot) copy(l.nvramEnd, l.sizeBytes);
  return expected;
}

// Random bytes; with `noErased` no byte is 0xFF, so an erase that did not happen shows.
inline std::vector<uint8_t> RandomBytes(uint32_t size, uint32_t seed, bool noErased = false) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& b : bytes) {
    b = static_cast<uint8_t>(gen());
    if (noErased && b == 0xFF) b = 0x5A;
  }
  return bytes;
}

// The first offset where two byte strings differ, or -1.
inline int64_t FirstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    if (a[i] != b[i]) return static_cast<int64_t>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<int64_t>(n);
}

// The protocol violations but those of the commands the part is known not to have.
inline std::vector<sim::ProtocolViolation> Unexpected(
    const ModuleCase& c, const std::vector<sim::ProtocolViolation>& violations) {
  std::vector<sim::ProtocolViolation> left;
  const std::string known = c.unknownCommands;
  const std::string prefix = "out-of-sequence command ";
  for (const sim::ProtocolViolation& v : violations) {
    const bool ignored = v.what.rfind(prefix, 0) == 0 && v.what.size() >= prefix.size() + 4 &&
                         known.find(v.what.substr(prefix.size(), 4)) != std::string::npos;
    const bool early =
        c.idsBeforeThePause && v.what.find("ID-mode entry delay") != std::string::npos;
    if (!ignored && !early) left.push_back(v);
  }
  return left;
}

inline std::string ViolationText(const std::vector<sim::ProtocolViolation>& violations) {
  std::string text;
  for (size_t i = 0; i < violations.size() && i < 8; ++i) {
    text += "  " + violations[i].device + ": " + violations[i].what + "\n";
  }
  if (violations.size() > 8) text += "  ... " + std::to_string(violations.size()) + " in all\n";
  return text;
}

}  // namespace vortline::testing

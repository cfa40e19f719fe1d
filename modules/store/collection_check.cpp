// The whole-block check of an imported module collection.
#include "modules/store/collection_check.h"

#include <algorithm>
#include <cstring>

#include "platform/text/hex.h"

namespace vortline::modules {
namespace {

using text::Hex;

// What is wrong with the module at `offset` by itself, or "" when nothing is.
std::string ModuleProblem(CollectionBytes block, uint32_t offset) {
  const ModuleHeader h = ReadModuleHeader(block.data() + offset);
  if (h.moduleSize < kModuleHeaderSizeBytes) {
    return "its size " + std::to_string(h.moduleSize) + " is smaller than the 60-byte header";
  }
  if (offset + h.moduleSize > kCollectionSizeBytes) {
    return "its " + std::to_string(h.moduleSize) + " bytes run past the end of the block";
  }
  if (h.moduleKind > static_cast<uint16_t>(ModuleKind::FlashModule)) {
    return "its kind " + std::to_string(h.moduleKind) + " is neither chipset (0) nor flash (1)";
  }
  return EntryProblem(h);
}

}  // namespace

std::string EntryProblem(const ModuleHeader& h) {
  for (const uint32_t entry : {h.entryA, h.entryB}) {
    if (entry < kModuleHeaderSizeBytes || entry >= h.moduleSize) {
      return "its entry offset " + Hex(entry) + " lies outside its code (" +
             Hex(kModuleHeaderSizeBytes) + " to " + Hex(h.moduleSize - 1u) + ")";
    }
  }
  return {};
}

bool CheckCollectionBlock(CollectionBytes block, std::string& problem) {
  const std::array<uint8_t, 4> signature = CollectionSignature();
  if (!std::equal(signature.begin(), signature.end(), block.begin())) {
    problem = "the block does not begin with the collection signature";
    return false;
  }
  const CollectionHeader header = ReadCollectionHeader(block.data());
  if (header.moduleCount == 0) {
    const bool empty = header.chipsetCount == 0 && header.flashCount == 0 &&
                       std::all_of(block.begin() + kCollectionHeaderSizeBytes, block.end(),
                                   [](uint8_t b) { return b == 0; });
    if (!empty) problem = "the header counts no modules, but the block holds some";
    return empty;
  }
  unsigned modules = 0, chipsets = 0, flashes = 0;
  uint32_t offset = kCollectionHeaderSizeBytes;
  for (;;) {
    if (offset + kModuleHeaderSizeBytes > kCollectionSizeBytes) {
      problem = "the module chain runs past the end of the block without reaching its end";
      return false;
    }
    if (const std::string why = ModuleProblem(block, offset); !why.empty()) {
      problem = "module " + std::to_string(modules) + " at offset " + Hex(offset) + ": " + why;
      return false;
    }
    const ModuleHeader h = ReadModuleHeader(block.data() + offset);
    ++modules;
    ++(h.IsChipset() ? chipsets : flashes);
    if (h.link == 0) break;
    offset += h.moduleSize;
  }
  if (modules != header.moduleCount || chipsets != header.chipsetCount ||
      flashes != header.flashCount) {
    problem = "the header counts " + std::to_string(header.moduleCount) + " modules (" +
              std::to_string(header.chipsetCount) + " chipset, " +
              std::to_string(header.flashCount) + " flash), the chain holds " +
              std::to_string(modules) + " (" + std::to_string(chipsets) + " chipset, " +
              std::to_string(flashes) + " flash)";
    return false;
  }
  return true;
}

}  // namespace vortline::modules

// The collection walk, sizes, FindModule, the information report and the masked signatures.
#include "modules/collection.h"

#include <cstdio>

namespace vortline::modules {

void WalkCollection(CollectionBytes block, const std::function<bool(const WalkedModule&)>& visit) {
  uint32_t offset = kCollectionHeaderSizeBytes;
  while (offset + kModuleHeaderSizeBytes <= kCollectionSizeBytes) {
    WalkedModule m{offset, ReadModuleHeader(block.data() + offset)};
    if (!visit(m)) return;
    if (m.header.link == 0 || m.header.moduleSize < kModuleHeaderSizeBytes) return;
    offset += m.header.moduleSize;
  }
}

uint32_t CollectionSize(CollectionBytes block) {
  uint32_t total = 0;
  WalkCollection(block, [&](const WalkedModule& m) {
    total += m.header.moduleSize;
    return true;
  });
  return total;
}

int32_t CollectionFreeSpace(CollectionBytes block) {
  return static_cast<int32_t>(kCollectionSizeBytes) - static_cast<int32_t>(CollectionSize(block)) -
         static_cast<int32_t>(kCollectionHeaderSizeBytes);
}

std::optional<WalkedModule> FindModule(CollectionBytes block, uint16_t index) {
  std::optional<WalkedModule> found;
  unsigned i = 0;
  WalkCollection(block, [&](const WalkedModule& m) {
    if (i++ == index) {
      found = m;
      return false;
    }
    return true;
  });
  return found;
}

std::string ModuleInfoReport(CollectionBytes block) {
  const CollectionHeader h = ReadCollectionHeader(block.data());
  const uint32_t size = CollectionSize(block);
  const int32_t freeBytes = CollectionFreeSpace(block);
  char text[256];
  std::snprintf(text, sizeof text,
                "\nTotal Module(%-4d) = Chipset Module(%-4d) + Flash Module(%-4d)\n"
                "Total Module Size: %-5lX(%-5d) Bytes\n"
                "Free Module Buffer: %-5lX(%-5d) Bytes\n",
                int{h.moduleCount}, int{h.chipsetCount}, int{h.flashCount},
                static_cast<unsigned long>(size), static_cast<int>(size),
                static_cast<unsigned long>(static_cast<uint32_t>(freeBytes)),
                static_cast<int>(freeBytes));
  return text;
}

namespace {

// Masked forms of the signatures ("#FMF", "#FDB" as little-endian words XOR kSignatureMask).
constexpr uint32_t kSignatureMask = 0xA5C3E187u;
constexpr uint32_t kCollectionSignatureMasked = 0x464D4623u ^ kSignatureMask;
constexpr uint32_t kFontSignatureMasked = 0x42444623u ^ kSignatureMask;

std::array<uint8_t, 4> Unmask(uint32_t masked) {
  volatile uint32_t mask = kSignatureMask;  // read at run time: nothing folds the XOR away
  const uint32_t word = masked ^ mask;
  return {static_cast<uint8_t>(word), static_cast<uint8_t>(word >> 8),
          static_cast<uint8_t>(word >> 16), static_cast<uint8_t>(word >> 24)};
}

}  // namespace

std::array<uint8_t, 4> CollectionSignature() {
  return Unmask(kCollectionSignatureMasked);
}
std::array<uint8_t, 4> FontBlockSignature() {
  return Unmask(kFontSignatureMasked);
}

}  // namespace vortline::modules

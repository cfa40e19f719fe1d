// Byte layout of the module collection block and of the 60-byte module header, with plain
// readers and writers over those bytes. Header-only so the build-time packer shares it.
//
// All integers are little-endian and unaligned. The block is 35,056 bytes: a 240-byte
// collection header, then the modules back to back from offset 240, then free space.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>

namespace vortline::modules {

inline constexpr uint32_t kCollectionSizeBytes = 35056;
inline constexpr uint32_t kCollectionHeaderSizeBytes = 240;
inline constexpr uint32_t kModuleAreaSizeBytes = kCollectionSizeBytes - kCollectionHeaderSizeBytes;
inline constexpr uint32_t kModuleHeaderSizeBytes = 60;
inline constexpr uint32_t kModuleNameSizeBytes = 14;
inline constexpr uint32_t kStatusTextSizeBytes = 224;
inline constexpr uint32_t kFontBlockSizeBytes = 4096;
inline constexpr uint32_t kFontBlockHeaderSizeBytes = 16;

enum class ModuleKind : uint16_t { ChipsetModule = 0, FlashModule = 1 };

inline uint16_t LoadU16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | (p[1] << 8));
}
inline uint32_t LoadU32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
inline void StoreU16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}
inline void StoreU32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

// The switch word the program ships with (the header's savedSwitches until a user saves another):
// FlashBootBlock, FlashNvram, ClearCmosAfterFlash and KeepDmiData, and bits 8 and 9, which mean
// nothing to the driver but reach the modules with the rest of the word.
inline constexpr uint32_t kShippedFlashSwitches = 0x00000333;

// The collection header (offset 0 of the block).
struct CollectionHeader {
  std::array<uint8_t, 4> signature{};
  uint16_t moduleCount = 0;
  uint16_t flashCount = 0;
  uint16_t chipsetCount = 0;
  uint32_t savedSwitches = 0;
  uint16_t menuMask = 0;
  std::array<uint8_t, kStatusTextSizeBytes> statusText{};
};

namespace collection_offsets {
inline constexpr uint32_t kSignature = 0;
inline constexpr uint32_t kModuleCount = 4;
inline constexpr uint32_t kFlashCount = 6;
inline constexpr uint32_t kChipsetCount = 8;
inline constexpr uint32_t kSavedSwitches = 10;
inline constexpr uint32_t kMenuMask = 14;
inline constexpr uint32_t kStatusText = 16;
}  // namespace collection_offsets

inline CollectionHeader ReadCollectionHeader(const uint8_t* block) {
  namespace o = collection_offsets;
  CollectionHeader h;
  std::memcpy(h.signature.data(), block + o::kSignature, 4);
  h.moduleCount = LoadU16(block + o::kModuleCount);
  h.flashCount = LoadU16(block + o::kFlashCount);
  h.chipsetCount = LoadU16(block + o::kChipsetCount);
  h.savedSwitches = LoadU32(block + o::kSavedSwitches);
  h.menuMask = LoadU16(block + o::kMenuMask);
  std::memcpy(h.statusText.data(), block + o::kStatusText, kStatusTextSizeBytes);
  return h;
}

inline void WriteCollectionHeader(uint8_t* block, const CollectionHeader& h) {
  namespace o = collection_offsets;
  std::memcpy(block + o::kSignature, h.signature.data(), 4);
  StoreU16(block + o::kModuleCount, h.moduleCount);
  StoreU16(block + o::kFlashCount, h.flashCount);
  StoreU16(block + o::kChipsetCount, h.chipsetCount);
  StoreU32(block + o::kSavedSwitches, h.savedSwitches);
  StoreU16(block + o::kMenuMask, h.menuMask);
  std::memcpy(block + o::kStatusText, h.statusText.data(), kStatusTextSizeBytes);
}

// The module header (offset 0 of every module). Bytes 12-15 are the south bridge's identity
// in a chipset module and the geometry of the part in a flash-part module.
struct ModuleHeader {
  uint32_t link = 0;
  uint16_t moduleSize = 0;
  uint16_t moduleKind = 0;
  uint16_t vendorId = 0;
  uint16_t deviceId = 0;
  uint16_t sbVendorId = 0;
  uint16_t sbDeviceId = 0;
  uint32_t switches = 0;
  uint32_t serviceEntry = 0;
  uint32_t entryA = 0;
  uint32_t entryB = 0;
  std::array<char, kModuleNameSizeBytes> brandName{};
  std::array<char, kModuleNameSizeBytes> codeName{};

  bool IsChipset() const { return moduleKind == static_cast<uint16_t>(ModuleKind::ChipsetModule); }
  bool IsFlash() const { return moduleKind == static_cast<uint16_t>(ModuleKind::FlashModule); }
  // Flash-part geometry: boot block in 8 KB, NVRAM in 4 KB, the part in 64 KB units.
  uint8_t BootBlockUnits() const { return static_cast<uint8_t>(sbVendorId); }
  uint8_t NvramUnits() const { return static_cast<uint8_t>(sbVendorId >> 8); }
  uint8_t SizeUnits() const { return static_cast<uint8_t>(sbDeviceId); }
  uint8_t HighVoltage() const { return static_cast<uint8_t>(sbDeviceId >> 8); }
  uint32_t PartSizeBytes() const { return uint32_t{SizeUnits()} * 65536; }
  // Names as text, up to the first NUL (never past the field).
  std::string Brand() const {
    return std::string(brandName.data(), ::strnlen(brandName.data(), kModuleNameSizeBytes));
  }
  std::string Code() const {
    return std::string(codeName.data(), ::strnlen(codeName.data(), kModuleNameSizeBytes));
  }
};

namespace module_offsets {
inline constexpr uint32_t kLink = 0;
inline constexpr uint32_t kModuleSize = 4;
inline constexpr uint32_t kModuleKind = 6;
inline constexpr uint32_t kVendorId = 8;
inline constexpr uint32_t kDeviceId = 10;
inline constexpr uint32_t kSbVendorId = 12;
inline constexpr uint32_t kSbDeviceId = 14;
inline constexpr uint32_t kSwitches = 16;
inline constexpr uint32_t kServiceEntry = 20;
inline constexpr uint32_t kEntryA = 24;
inline constexpr uint32_t kEntryB = 28;
inline constexpr uint32_t kBrandName = 32;
inline constexpr uint32_t kCodeName = 46;
}  // namespace module_offsets

inline ModuleHeader ReadModuleHeader(const uint8_t* module) {
  namespace o = module_offsets;
  ModuleHeader h;
  h.link = LoadU32(module + o::kLink);
  h.moduleSize = LoadU16(module + o::kModuleSize);
  h.moduleKind = LoadU16(module + o::kModuleKind);
  h.vendorId = LoadU16(module + o::kVendorId);
  h.deviceId = LoadU16(module + o::kDeviceId);
  h.sbVendorId = LoadU16(module + o::kSbVendorId);
  h.sbDeviceId = LoadU16(module + o::kSbDeviceId);
  h.switches = LoadU32(module + o::kSwitches);
  h.serviceEntry = LoadU32(module + o::kServiceEntry);
  h.entryA = LoadU32(module + o::kEntryA);
  h.entryB = LoadU32(module + o::kEntryB);
  std::memcpy(h.brandName.data(), module + o::kBrandName, kModuleNameSizeBytes);
  std::memcpy(h.codeName.data(), module + o::kCodeName, kModuleNameSizeBytes);
  return h;
}

// The digest by which a module's code (every byte behind its header, as built) is recognised as
// built into the program: FNV-1a over the bytes, with their count.
inline uint64_t ModuleCodeDigest(std::span<const uint8_t> code) {
  uint64_t hash = 0xCBF29CE484222325ull;
  for (const uint8_t byte : code) hash = (hash ^ byte) * 0x100000001B3ull;
  return hash ^ (uint64_t{code.size()} << 48);
}

}  // namespace vortline::modules

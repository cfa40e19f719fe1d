// Probes of the running BIOS, all pure functions over its bytes (the 64 KB segment at physical
// 0xF0000, or any stretch of the low megabyte with its base address): the BIOS family, the
// "$BFF" record through which the BIOS offers its own flash write-path hooks, and the DMI
// descriptor reached through the DMI pointer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vortline::image {

inline constexpr uint32_t kRunningBiosSegmentAddress = 0xF0000;
inline constexpr size_t kBffRecordBytes = 20;

// The "$BFF" record as the program keeps it: the built-in copy ("$BFF" and 16 zero bytes) until
// one is found in the running BIOS. Whatever layout the BIOS used, the record holds the
// enable-hook offset at 8 and the disable-hook offset at 12 once FindBffRecord has copied it.
struct BffRecord {
  std::array<uint8_t, kBffRecordBytes> bytes{'$', 'B', 'F', 'F'};

  // Offsets from the running BIOS segment (physical 0xF0000) of the two hooks, 32-bit routines
  // called with no arguments around the chipset's own write-path control.
  uint32_t EnableHookOffset() const { return Le32(8); }
  uint32_t DisableHookOffset() const { return Le32(12); }

 private:
  uint32_t Le32(size_t at) const {
    return static_cast<uint32_t>(bytes[at]) | static_cast<uint32_t>(bytes[at + 1]) << 8 |
           static_cast<uint32_t>(bytes[at + 2]) << 16 | static_cast<uint32_t>(bytes[at + 3]) << 24;
  }
};

// Looks for "$BFF" at segment offsets below 0xFFFC. On a match copies the 20 bytes there over
// `record` (bytes past the segment's end read as 0) and returns true. Two layouts exist, told
// apart by the word at offset 6: 0xFFFF means the hook offsets are already at 8 and 12;
// anything else means they are at 4 and 8 and are moved to 8 and 12 (the word at 4 cleared).
// Without a match `record` is left as it was and the result is false.
bool FindBffRecord(std::span<const uint8_t> runningSegment, BffRecord& record);

// What start-up learns from the running BIOS segment.
struct RunningBiosProbe {
  bool biosIsQuendal = false;  // the segment classifies as the QUENDAL family
  bool bffPresent = false;     // a "$BFF" record was found
  BffRecord bff;               // the record found, or the built-in one
};

RunningBiosProbe ProbeRunningBios(std::span<const uint8_t> runningSegment);

// The DMI pointer: segment word at physical 0xFF772, offset word at 0xFF774. It leads to a
// 32-byte header whose word at 8 is the distance from the header to the descriptor.
inline constexpr uint32_t kDmiPointerAddress = 0xFF772;
inline constexpr size_t kDmiHeaderBytes = 32;
inline constexpr size_t kDmiDescriptorBytes = 20;

struct DmiDescriptor {
  uint32_t areaAddress = 0;  // physical address of the DMI data area in the flash ROM
  uint32_t lengthBytes = 0;  // bytes to carry over
};

// Follows the DMI pointer through `memory`, which holds the bytes from linear address
// `baseAddress` on (the running segment with 0xF0000, or the whole low megabyte with 0).
// Returns the descriptor when it is valid (address at 0xFFF00000 or above); nullopt when it is
// not, or when the pointer, the header or the descriptor are not wholly inside `memory`.
std::optional<DmiDescriptor> FindDmiDescriptor(std::span<const uint8_t> memory,
                                               uint32_t baseAddress = kRunningBiosSegmentAddress);

// Sum of the little-endian 16-bit words of `area` (a trailing odd byte counts as its low half),
// modulo 65536. A valid QUENDAL DMI area sums to 0.
uint16_t WordSum16(std::span<const uint8_t> area);

}  // namespace vortline::image

// Running-BIOS probes: family, "$BFF" record, DMI descriptor.
#include "image/running_bios.h"

#include "image/bios_file_check.h"
#include "image/byte_view.h"

namespace vortline::image {

bool FindBffRecord(std::span<const uint8_t> runningSegment, BffRecord& record) {
  const std::optional<size_t> at = FindFirst(runningSegment, "$BFF", 0xFFFC);
  if (!at) return false;
  CopyBytesAt(runningSegment, *at, record.bytes);
  if (Le16At(record.bytes, 6) != 0xFFFF) {
    const uint32_t enable = Le32At(runningSegment, *at + 4);
    const uint32_t disable = Le32At(runningSegment, *at + 8);
    for (size_t i = 0; i < 4; ++i) {
      record.bytes[4 + i] = 0;
      record.bytes[8 + i] = static_cast<uint8_t>(enable >> (8 * i));
      record.bytes[12 + i] = static_cast<uint8_t>(disable >> (8 * i));
    }
  }
  return true;
}

RunningBiosProbe ProbeRunningBios(std::span<const uint8_t> runningSegment) {
  RunningBiosProbe probe;
  probe.biosIsQuendal = ClassifyBiosImage(runningSegment) == BiosImageFamily::Quendal;
  probe.bffPresent = FindBffRecord(runningSegment, probe.bff);
  return probe;
}

std::optional<DmiDescriptor> FindDmiDescriptor(std::span<const uint8_t> memory,
                                               uint32_t baseAddress) {
  // Offset in `memory` of `size` bytes at linear `address`, when they are all there.
  const auto inside = [&](uint64_t address, size_t size) -> std::optional<size_t> {
    if (address < baseAddress) return std::nullopt;
    const uint64_t at = address - baseAddress;
    if (at > memory.size() || memory.size() - at < size) return std::nullopt;
    return static_cast<size_t>(at);
  };
  const auto pointer = inside(kDmiPointerAddress, 4);
  if (!pointer) return std::nullopt;
  const uint64_t header =
      static_cast<uint64_t>(Le16At(memory, *pointer)) * 16 + Le16At(memory, *pointer + 2);
  const auto headerAt = inside(header, kDmiHeaderBytes);
  if (!headerAt) return std::nullopt;
  const auto descriptorAt = inside(header + Le16At(memory, *headerAt + 8), kDmiDescriptorBytes);
  if (!descriptorAt) return std::nullopt;
  DmiDescriptor descriptor{Le32At(memory, *descriptorAt), Le32At(memory, *descriptorAt + 4)};
  if ((descriptor.areaAddress & 0xFFF00000U) != 0xFFF00000U) return std::nullopt;
  return descriptor;
}

uint16_t WordSum16(std::span<const uint8_t> area) {
  uint32_t sum = 0;
  for (size_t i = 0; i < area.size(); i += 2) sum += Le16At(area, i);
  return static_cast<uint16_t>(sum);
}

}  // namespace vortline::image

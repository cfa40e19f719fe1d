// Image layout signatures: identification record, module chain walk and extraction, Award records.
#include "image/image_layout.h"

#include <algorithm>
#include <cstring>

#include "image/byte_view.h"
#include "image/lzh_decoder.h"

namespace vortline::image {

std::optional<QuendalIdMatch> FindQuendalId(std::span<const uint8_t> image) {
  const std::optional<size_t> at = FindFirst(image, "QUENDALC", LimitBefore(image.size(), 8));
  if (!at) return std::nullopt;
  QuendalIdMatch match;
  match.position = *at;
  CopyBytesAt(image, *at, match.record.bytes);
  return match;
}

std::optional<size_t> FindQuendalSignature(std::span<const uint8_t> image) {
  return FindFirst(image, "QUENDALC", LimitBefore(image.size(), 16));
}

ImageModuleHeader ReadImageModuleHeader(std::span<const uint8_t> image, size_t at) {
  ImageModuleHeader h;
  h.nextOffset = Le16At(image, at);
  h.nextSegment = Le16At(image, at + 2);
  h.storedSizeBytes = Le16At(image, at + 4);
  h.type = ByteAt(image, at + 6);
  h.flags = ByteAt(image, at + 7);
  h.loadOffset = Le16At(image, at + 8);
  h.reserved = Le16At(image, at + 10);
  return h;
}

uint32_t RealModeImageBase(size_t imageSizeBytes) {
  // The two's complement of the size, as a 32-bit value.
  return (0U - static_cast<uint32_t>(imageSizeBytes)) & 0xF0000U;
}

std::optional<size_t> RealModeToImageOffset(size_t imageSizeBytes, uint16_t segment,
                                            uint16_t offset) {
  const uint32_t linear = static_cast<uint32_t>(segment) * 16 + offset;
  const uint32_t base = RealModeImageBase(imageSizeBytes);
  if (linear < base || linear - base >= imageSizeBytes) return std::nullopt;
  return linear - base;
}

std::optional<size_t> FindImageModule(std::span<const uint8_t> image, uint8_t type) {
  const std::optional<QuendalIdMatch> id = FindQuendalId(image);
  if (!id) return std::nullopt;
  std::optional<size_t> current = RealModeToImageOffset(
      image.size(), id->record.FirstModuleSegment(), id->record.FirstModuleOffset());
  // Each header leads to one next header, so a chain that does not end runs into a loop. Brent's
  // cycle search spots it once the walk has gone round the loop, having examined every header on
  // it: the result is the one an endless walk would give, in steps proportional to the chain.
  std::optional<size_t> marker = current;
  size_t power = 1;
  size_t steps = 0;
  while (current) {
    if (image.size() - *current < kImageModuleHeaderBytes) return std::nullopt;
    const ImageModuleHeader header = ReadImageModuleHeader(image, *current);
    if (header.type == type) return current;
    if (header.EndsChain()) return std::nullopt;
    current = RealModeToImageOffset(image.size(), header.nextSegment, header.nextOffset);
    if (current == marker) return std::nullopt;  // went round a loop
    if (++steps == power) {
      marker = current;
      power *= 2;
      steps = 0;
    }
  }
  return std::nullopt;
}

uint16_t ExtractImageModule(std::span<const uint8_t> image, uint8_t type,
                            std::span<uint8_t> destination) {
  const std::optional<size_t> at = FindImageModule(image, type);
  if (!at) return 0;
  const ImageModuleHeader header = ReadImageModuleHeader(image, *at);
  if (header.loadOffset > destination.size()) return 0;
  const std::span<uint8_t> room = destination.subspan(header.loadOffset);
  const std::span<const uint8_t> data = image.subspan(*at + kImageModuleHeaderBytes);
  if (!header.Stored()) {
    const std::optional<LzhBlockHeader> block = ReadLzhBlockHeader(data);
    if (!block || block->expandedSizeBytes > room.size()) return 0;
    return LzhDecode(room, data);
  }
  if (header.storedSizeBytes > data.size() || header.storedSizeBytes > room.size()) return 0;
  std::memcpy(room.data(), data.data(), header.storedSizeBytes);
  return header.storedSizeBytes;
}

std::optional<Bs1Record> FindBs1Record(std::span<const uint8_t> image) {
  const std::optional<size_t> at = FindFirst(image, "*BS1", LimitBefore(image.size(), 16));
  if (!at) return std::nullopt;
  return Bs1Record{*at, ByteAt(image, *at + 6)};
}

std::optional<BbssRecord> FindBbssRecord(std::span<const uint8_t> image) {
  const std::optional<size_t> at = FindFirst(image, "*BBSS*", LimitBefore(image.size(), 16));
  if (!at) return std::nullopt;
  return BbssRecord{*at, Le16At(image, *at + 18)};
}

}  // namespace vortline::image

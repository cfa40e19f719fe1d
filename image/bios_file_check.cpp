// BIOS file checks: family classification, size rule, tag and board-identity checks, byte sum.
#include "image/bios_file_check.h"

#include <algorithm>

#include "image/byte_view.h"

namespace vortline::image {

BiosImageFamily ClassifyBiosImage(std::span<const uint8_t> area) {
  const size_t limit = LimitBefore(area.size(), 16);
  for (size_t p = 0; p < limit; ++p) {
    // Each word fits: p + 7 <= size - 16 + 7.
    if (MatchesAt(area, p, "QUENDAL")) return BiosImageFamily::Quendal;
    if (MatchesAt(area, p, "Award")) return BiosImageFamily::Award;
    if (MatchesAt(area, p, "Phoenix")) return BiosImageFamily::Phoenix;
  }
  return BiosImageFamily::Unknown;
}

SizeRuleResult CheckFileSizeInteractive(uint32_t fileSizeBytes, uint32_t partSizeBytes) {
  if (fileSizeBytes > partSizeBytes) return SizeRuleResult::TooLarge;
  if (fileSizeBytes < partSizeBytes) return SizeRuleResult::TooSmall;
  return SizeRuleResult::Pass;
}

SizeRuleResult CheckFileSizeCommandLine(uint32_t fileSizeBytes, uint32_t partSizeBytes,
                                        bool iteTransfer) {
  const uint64_t file = fileSizeBytes;
  const uint64_t part = partSizeBytes;
  if (file == part) return SizeRuleResult::Pass;
  const bool twice = file == 2 * part;
  const bool half = 2 * file == part;
  if (iteTransfer && (twice || half)) return SizeRuleResult::Pass;
  if (twice) return SizeRuleResult::TooLarge;
  if (half) return SizeRuleResult::TooSmall;
  return SizeRuleResult::Incorrect;
}

std::optional<std::array<uint8_t, kTagBytes>> FindBiosTag(std::span<const uint8_t> area) {
  const auto searched = area.first(std::min(area.size(), kRunningBiosSegmentBytes));
  const std::optional<size_t> at = FindFirst(searched, "_TG_", kRunningBiosSegmentBytes - 4);
  if (!at) return std::nullopt;
  std::array<uint8_t, kTagBytes> tag{};
  CopyBytesAt(searched, *at + 4, tag);
  return tag;
}

bool CheckBiosTag(std::span<const uint8_t> runningSegment, std::span<const uint8_t> moduleBuffer) {
  const auto running = FindBiosTag(runningSegment);
  const auto module = FindBiosTag(moduleBuffer);
  return running && module && *running == *module;
}

bool CheckBoardId(std::span<const uint8_t> runningSegment, std::span<const uint8_t> fileImage) {
  if (runningSegment.size() < kRunningBoardIdOffset + kBoardIdBytes) return false;
  const auto running = runningSegment.subspan(kRunningBoardIdOffset, kBoardIdBytes);
  for (const size_t at : {kBoardIdOffset512K, kBoardIdOffset256K}) {
    if (fileImage.size() < at + kBoardIdBytes) continue;
    if (std::ranges::equal(running, fileImage.subspan(at, kBoardIdBytes))) return true;
  }
  return false;
}

uint16_t ByteSum16(std::span<const uint8_t> bytes) {
  uint32_t sum = 0;
  for (const uint8_t b : bytes) sum += b;
  return static_cast<uint16_t>(sum);
}

std::optional<uint16_t> FileChecksum16(std::FILE* file) {
  if (file == nullptr || std::fseek(file, 0, SEEK_SET) != 0) return std::nullopt;
  uint8_t buffer[16384];
  uint32_t sum = 0;
  for (;;) {
    const size_t got = std::fread(buffer, 1, sizeof buffer, file);
    sum += ByteSum16(std::span(buffer, got));
    if (got < sizeof buffer) break;
  }
  if (std::ferror(file)) return std::nullopt;
  return static_cast<uint16_t>(sum);
}

}  // namespace vortline::image

// Checks on a BIOS image file before it is written: the size rule against the flash part, the
// BIOS family of an image (by the first vendor word in it), the "_TG_" tag and board-identity
// checks against the running BIOS, and the 16-bit byte sum shown to the user.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>

namespace vortline::image {

enum class BiosImageFamily : uint8_t {
  Unknown = 0,  // none of the vendor words found
  Quendal = 1,  // "QUENDAL"
  Award = 2,    // "Award"
  Phoenix = 3,  // "Phoenix"
};

// The family of the first vendor word in `area`: start positions p < size - 16 in turn, and at
// each one "QUENDAL", then "Award", then "Phoenix". The last 16 bytes never start a word.
BiosImageFamily ClassifyBiosImage(std::span<const uint8_t> area);

// Outcome of the size rule; the error numbers are those the update reports.
enum class SizeRuleResult : uint8_t {
  Pass = 0,
  TooSmall = 6,   // "BIOS file size error. Please Download the 4MB BIOS file."
  TooLarge = 7,   // "BIOS file size error. Please Download the 2MB BIOS file."
  Incorrect = 8,  // "BIOS file is incorrect"
};

// Interactive update: the file must be exactly the part's size.
SizeRuleResult CheckFileSizeInteractive(uint32_t fileSizeBytes, uint32_t partSizeBytes);

// Command-line update: the part's size passes; with an ITE8888 transfer in the same run, half or
// twice the part's size passes too; otherwise twice is too large, half too small, anything else
// incorrect.
SizeRuleResult CheckFileSizeCommandLine(uint32_t fileSizeBytes, uint32_t partSizeBytes,
                                        bool iteTransfer);

inline constexpr size_t kRunningBiosSegmentBytes = 0x10000;
inline constexpr size_t kTagBytes = 16;  // the bytes that follow "_TG_"

// The 16 bytes after the first "_TG_" at a start position below 65536 - 4 in the first 64 KB of
// `area`; nullopt without a tag. Bytes past the end of the area read as 0.
std::optional<std::array<uint8_t, kTagBytes>> FindBiosTag(std::span<const uint8_t> area);

// True when the running BIOS segment and the expanded module buffer (the module of type 2 from
// the file) both hold a "_TG_" tag and the 16 bytes after it agree.
bool CheckBiosTag(std::span<const uint8_t> runningSegment, std::span<const uint8_t> moduleBuffer);

inline constexpr size_t kRunningBoardIdOffset = 0xECE0;  // physical 0xFECE0
inline constexpr size_t kBoardIdOffset512K = 0x7FFE8;    // 24 bytes before the end of 512 KB
inline constexpr size_t kBoardIdOffset256K = 0x3FFE8;    // 24 bytes before the end of 256 KB
inline constexpr size_t kBoardIdBytes = 8;

// True when the 8 bytes at offset 0xECE0 of the running segment equal those at file offset
// 0x7FFE8 or, failing that, at 0x3FFE8. `fileImage` is the loaded file only (its size is the
// file size): a position whose 8 bytes lie beyond the file is not compared, so a file shorter
// than 256 KB + 8 never matches and one shorter than 512 KB is compared at 0x3FFE8 alone.
bool CheckBoardId(std::span<const uint8_t> runningSegment, std::span<const uint8_t> fileImage);

// Sum of all bytes modulo 65536.
uint16_t ByteSum16(std::span<const uint8_t> bytes);

// The "Checksum" of the banner: the byte sum of the whole file, read again from its start to its
// end. nullopt when a read fails.
std::optional<uint16_t> FileChecksum16(std::FILE* file);

}  // namespace vortline::image

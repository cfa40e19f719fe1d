// Synthetic BIOS images and running-BIOS segments: the contents of a new default machine, and
// the images of tests, end-to-end runs and `vortline-machine create --bios`.
//
// An image is the raw contents of a flash part. A QUENDAL-family image holds a "QUENDALC"
// identification record, a chain of modules (stored and lh5-compressed, one of type 2 carrying a
// "_TG_" tag) and a checksummed DMI data area; Award-family images hold "*BS1" and "*BBSS*"
// records and a 4 KB DMI block; every image carries the 8-byte board identity where the checks
// look for it. A running segment is the 64 KB at physical 0xF0000: vendor word, "_TG_" tag,
// "$BFF" record of either layout with real x86 hook routines, board identity at 0xECE0 and the DMI
// pointer, header and descriptor.
//
// Compressed modules are compressed when the image is built, by our lh5 encoder
// (image/lzh_encoder.h); nothing outside the program runs.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vortline::image::synthetic {

enum class BiosFamily : uint8_t { Unknown, Quendal, Award, Phoenix };

// The two layouts of the "$BFF" record, told apart by the word at offset 6.
enum class BffLayout : uint8_t {
  None,        // no record
  OffsetsAt8,  // word at 6 = 0xFFFF; enable hook at 8, disable hook at 12
  OffsetsAt4,  // word at 6 != 0xFFFF; enable hook at 4, disable hook at 8
};

using BoardId = std::array<uint8_t, 8>;
using BiosTag = std::array<uint8_t, 16>;

inline constexpr BoardId kDefaultBoardId = {'V', 'T', 'L', '-', 'B', 'D', '0', '1'};
inline constexpr BiosTag kDefaultTag = {'V', 'O', 'R', 'T', 'L', 'I', 'N', 'E',
                                        '-', 'T', 'A', 'G', '-', '0', '0', '1'};

// Makes an id or a tag from text (cut or padded with blanks).
BoardId BoardIdFromText(std::string_view text);
BiosTag TagFromText(std::string_view text);

struct FixtureModule {
  uint8_t type = 0;
  bool compressed = false;
  uint16_t loadOffset = 0;
  std::vector<uint8_t> data;  // expanded contents
  // When set, the bytes stored for a compressed module instead of compressing `data` (a
  // hand-made or damaged LzhBlock).
  std::optional<std::vector<uint8_t>> blockOverride;
};

// The standard module chain: type 1 (lh5, 20 KB), type 3 (stored, 2 KB at load offset 0x100),
// type 2 (lh5, 12 KB, with "_TG_" and `tag` at offset 0x2400) last in the chain.
std::vector<FixtureModule> StandardModules(const BiosTag& tag = kDefaultTag);
inline constexpr size_t kStandardTagOffset = 0x2400;

struct BiosImageOptions {
  BiosFamily family = BiosFamily::Quendal;
  uint32_t sizeBytes = 0x80000;
  BoardId boardId = kDefaultBoardId;  // at 0x7FFE8 and 0x3FFE8, where inside the image
  BiosTag tag = kDefaultTag;          // goes into the standard type-2 module
  // When set, every byte the layout leaves free is pseudo-random from this seed instead of
  // erased (0xFF), so that a writer that skips blocks already holding their contents skips
  // nothing (the update benchmarks).
  std::optional<uint32_t> fillSeed;

  // QUENDAL family.
  std::array<uint8_t, 4> idCompareBytes = {'V', 'T', '0', '1'};
  uint32_t idRecordOffset = 0x100;
  uint32_t firstModuleOffset = 0x1000;
  std::optional<std::vector<FixtureModule>> modules;  // nullopt: StandardModules(tag)
  std::optional<uint32_t> dmiAreaOffset;              // nullopt: size - 0x6000 (0x4C000 in 384 KB)
  uint16_t dmiAreaUnits = 32;                         // area length in 16-byte units
  bool dmiChecksumValid = true;
  std::string dmiText = "VORTLINE FIXTURE BOARD SERIAL 0001";

  // Award family.
  bool withBs1 = true;
  uint8_t bs1Flags = 0;
  bool withBbss = true;
  uint16_t bbssDmiOffset = 0x1000;  // DMI block at 0x30000 + this
};

struct BuiltImage {
  std::vector<uint8_t> bytes;
  // Where things went (image offsets); 0 / empty where the family has none.
  size_t quendalIdOffset = 0;
  std::vector<size_t> moduleOffsets;  // in chain order
  size_t dmiAreaOffset = 0;
  size_t dmiAreaBytes = 0;
  size_t bs1Offset = 0;
  size_t bbssOffset = 0;
  size_t awardDmiBlockOffset = 0;
};

// Builds an image; nullopt (with a reason) when the options ask for one that cannot be made
// (smaller than 64 KB).
std::optional<BuiltImage> BuildBiosImage(const BiosImageOptions& options,
                                         std::string* error = nullptr);

// The module chain's real-mode pointer for an image offset, as the fixture writes it.
struct RealModePointer {
  uint16_t segment = 0;
  uint16_t offset = 0;
};
RealModePointer ImageOffsetToRealMode(uint32_t imageSizeBytes, uint32_t imageOffset);

inline constexpr uint32_t kDefaultHookCounterAddress = 0x4F0;  // BIOS inter-application area

struct RunningSegmentOptions {
  BiosFamily family = BiosFamily::Quendal;
  std::optional<BiosTag> tag = kDefaultTag;
  BoardId boardId = kDefaultBoardId;
  BffLayout bff = BffLayout::OffsetsAt8;
  // The enable hook adds 1 to the dword at this linear address and writes 0xB1 to port 0x80; the
  // disable hook adds 1 to the dword 4 bytes above and writes 0xB0 to port 0x80.
  uint32_t hookCounterAddress = kDefaultHookCounterAddress;
  bool withDmiPointer = true;
  uint32_t dmiAreaAddress = 0xFFFFA000;  // the default 512 KB image's DMI area
  uint32_t dmiLengthBytes = 32 * 16;
};

struct BuiltSegment {
  std::vector<uint8_t> bytes;  // 65,536
  size_t bffOffset = 0;
  uint32_t enableHookOffset = 0;
  uint32_t disableHookOffset = 0;
  size_t tagOffset = 0;
  size_t dmiHeaderOffset = 0;
  size_t dmiDescriptorOffset = 0;
};

BuiltSegment BuildRunningSegment(const RunningSegmentOptions& options);

// A segment that fits `image`: same family, board identity and tag, DMI descriptor aimed at the
// image's DMI area as it lies in the flash part (part size = image size).
RunningSegmentOptions SegmentOptionsFor(const BiosImageOptions& image);

// Physical address of an image offset when the image fills a part that ends at 0xFFFFFFFF.
inline uint32_t FlashAddressOf(uint32_t imageSizeBytes, uint32_t imageOffset) {
  return 0U - imageSizeBytes + imageOffset;
}

}  // namespace vortline::image::synthetic

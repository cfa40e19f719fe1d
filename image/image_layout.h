// Signature searches and records of BIOS images: the "QUENDALC" identification record and the
// module chain it leads to (with module extraction), and the "*BS1" and "*BBSS*" records of
// Award-family images.
//
// Every search compares bytes at each start position in turn, from 0 up to a stated bound, and
// takes the first match. Record bytes beyond the end of the image read as 0.
//
// Real-mode addresses: an image of S bytes sits in the real-mode address space so that it ends
// at 1 MB; the linear address of its first byte is (0x100000 - S) AND 0xF0000 (256 KB: 0xC0000,
// 512 KB: 0x80000, 1 MB: 0), and the record pointers are segment:offset pairs in that space.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vortline::image {

inline constexpr size_t kQuendalIdRecordBytes = 22;

// The 22 bytes from the first "QUENDALC" of a QUENDAL-family image.
struct QuendalIdRecord {
  std::array<uint8_t, kQuendalIdRecordBytes> bytes{};

  // Offset 8, 4 bytes: compared between ROM and file before DMI data is carried over.
  std::span<const uint8_t, 4> CompareBytes() const { return std::span(bytes).subspan<8, 4>(); }
  uint16_t FirstModuleOffset() const { return Le16(18); }
  uint16_t FirstModuleSegment() const { return Le16(20); }

 private:
  uint16_t Le16(size_t at) const { return static_cast<uint16_t>(bytes[at] | bytes[at + 1] << 8); }
};

struct QuendalIdMatch {
  size_t position = 0;
  QuendalIdRecord record;
};

// "QUENDALC" at start positions below size - 8; the record copied from there.
std::optional<QuendalIdMatch> FindQuendalId(std::span<const uint8_t> image);

// "QUENDALC" at start positions below size - 16; the position only.
std::optional<size_t> FindQuendalSignature(std::span<const uint8_t> image);

inline constexpr size_t kImageModuleHeaderBytes = 12;
inline constexpr uint8_t kModuleStoredFlag = 0x80;  // flags bit 7: data stored uncompressed

// The 12-byte header at the start of every module of a QUENDAL-family image; data follows.
struct ImageModuleHeader {
  uint16_t nextOffset = 0;  // next header, real-mode offset:segment; FFFF:FFFF ends the chain
  uint16_t nextSegment = 0;
  uint16_t storedSizeBytes = 0;  // data length when stored uncompressed
  uint8_t type = 0;
  uint8_t flags = 0;        // bit 7 set: stored; clear: the data is an LzhBlock
  uint16_t loadOffset = 0;  // where the expanded data starts in its destination
  uint16_t reserved = 0;

  bool Stored() const { return (flags & kModuleStoredFlag) != 0; }
  bool EndsChain() const { return nextOffset == 0xFFFF && nextSegment == 0xFFFF; }
};

ImageModuleHeader ReadImageModuleHeader(std::span<const uint8_t> image, size_t at);

// Linear address of the image's first byte in the real-mode address space.
uint32_t RealModeImageBase(size_t imageSizeBytes);

// The image offset of a real-mode segment:offset, or nullopt when it lies outside the image.
std::optional<size_t> RealModeToImageOffset(size_t imageSizeBytes, uint16_t segment,
                                            uint16_t offset);

// Walks the module chain from the identification record and returns the position of the first
// header of the wanted type (the header that ends the chain is examined too). A chain that
// leads outside the image (a header not wholly inside it) or that runs into a loop without the
// wanted type gives nullopt.
std::optional<size_t> FindImageModule(std::span<const uint8_t> image, uint8_t type);

// Places the module of the wanted type into `destination` at its load offset: expanded when it
// is compressed, copied when stored. Returns the module's length in 16 bits (the decoder's count,
// or the stored size), 0 when the module is absent. A module that does not fit between its load
// offset and the end of `destination`, or whose stored data runs past the end of the image,
// counts as absent and writes nothing.
uint16_t ExtractImageModule(std::span<const uint8_t> image, uint8_t type,
                            std::span<uint8_t> destination);

// "*BS1" record of an Award-family image; flags bit 0 set: "*BBSS*" is not used for DMI.
struct Bs1Record {
  size_t position = 0;
  uint8_t flags = 0;  // byte at offset 6
};

// "*BBSS*" record of an Award-family image.
struct BbssRecord {
  size_t position = 0;
  uint16_t dmiBlockOffset = 0;  // word at offset 18: the 4 KB DMI block, from image offset 0x30000
};

inline constexpr size_t kBbssDmiBase = 0x30000;

// "*BS1" / "*BBSS*" at start positions below size - 16.
std::optional<Bs1Record> FindBs1Record(std::span<const uint8_t> image);
std::optional<BbssRecord> FindBbssRecord(std::span<const uint8_t> image);

}  // namespace vortline::image

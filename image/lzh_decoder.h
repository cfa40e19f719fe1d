// Decoder for LzhBlock: data compressed with the static-Huffman LZ77 method lh5 (8 KB sliding
// dictionary, Huffman codes sent as code lengths per block), framed by an 8-byte header.
//
// LzhBlock layout, little-endian, no alignment:
//   0  4  packed size: the whole block in bytes, this header included
//   4  4  expanded size: the number of bytes the block expands to
//   8  .. the compressed bit stream (packed size - 8 bytes)
//
// There is no checksum and no method tag; callers know from context that the bytes are an
// LzhBlock. The decoder keeps its state and tables in static storage (it is not re-entrant) and
// allocates nothing. Bad input is never rejected and never makes the decoder read or write out
// of bounds: missing stream bytes read as zero bits, counts past the tables are read but
// dropped, a tree that needs more nodes than there are stops growing, and every decode returns
// after producing its bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

namespace vortline::image {

inline constexpr size_t kLzhHeaderBytes = 8;
inline constexpr uint32_t kLzhWindowBytes = 8192;

struct LzhBlockHeader {
  uint32_t packedSizeBytes = 0;
  uint32_t expandedSizeBytes = 0;
};

// The header of the block at the start of `block`; nullopt when fewer than 8 bytes are given.
std::optional<LzhBlockHeader> ReadLzhBlockHeader(std::span<const uint8_t> block);

// What one decode did, for callers that want more than the 16-bit count.
struct LzhDecodeStats {
  uint32_t bytesWritten = 0;     // bytes stored into the destination
  uint32_t streamBytesRead = 0;  // stream bytes taken from the block (header not counted)
};

// Expands the LzhBlock that starts at the first byte of `block` into `destination` and returns
// the number of bytes written modulo 65536 (an expansion of 65,536 bytes returns 0).
//
// `block` is every byte the caller can vouch for from the block's start; the stream is read up
// to the packed size or the end of `block`, whichever comes first, and zero bits after that. A
// packed size below 8 leaves no stream bytes at all. The expanded size is written whole when the
// destination has room for it; a smaller destination is filled and the decode stops there. A
// `block` shorter than the 8-byte header writes nothing and returns 0.
uint16_t LzhDecode(std::span<uint8_t> destination, std::span<const uint8_t> block,
                   LzhDecodeStats* stats = nullptr);

}  // namespace vortline::image

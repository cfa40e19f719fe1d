// Encoder for LzhBlock (see lzh_decoder.h for the layout): LZ77 over an 8 KB sliding window
// with a hash-chain match search and one step of lazy matching, then the lh5 block format —
// per block a 16-bit code count and three static Huffman tables sent as code lengths (the
// pre-tree, 19 symbols; the character/length codes, 510 symbols, sent through the pre-tree; the
// position codes, 14 symbols), every code at most 16 bits long.
//
// Deterministic: the same input always gives the same bytes. Used by the build (the font
// block), the fixtures and the default machine; the program itself only decodes.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace vortline::image {

// The bare lh5 bit stream of `data`, padded with zero bits to a whole byte.
std::vector<uint8_t> Lh5EncodeStream(std::span<const uint8_t> data);

// `data` compressed and framed as an LzhBlock: packed size (header included), expanded size,
// stream. `data` must be smaller than 4 GB (the header's fields are 32 bits).
std::vector<uint8_t> LzhEncode(std::span<const uint8_t> data);

// The Huffman code lengths the encoder gives symbols of these frequencies: at most 16 bits,
// a complete prefix code, all zero when fewer than two symbols occur (the one-symbol form).
// Exposed for tests.
std::vector<uint8_t> Lh5CodeLengths(std::span<const uint32_t> freq);

}  // namespace vortline::image

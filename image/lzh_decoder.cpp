// The lh5 block decoder: a 16-bit bit buffer fed most significant bit first, three Huffman
// tables built from code lengths (pre-tree, characters, positions) and an 8 KB window that is
// also the output chunk.
//
// Output is produced in chunks of at most 8192 bytes, each decoded into the window from index 0
// and then copied out. A match still running when a chunk is full stays pending and continues at
// the start of the next chunk; its source position refers to the previous chunk's bytes, which
// are still in the window because every chunk but the last is exactly the window's size.
//
// Malformed streams (the decoder checks nothing) are kept inside the tables:
//   - length counts and zero runs past a table's symbols are read from the stream and dropped;
//   - code lengths above 16 get no code;
//   - a short code running past the end of its table is cut at the table's end;
//   - a long code that needs a tree node when all 1019 are in use is not placed, and neither is
//     any later long code of that table;
//   - a tree walk that is still on a node once the bit buffer's 16 bits are used up yields
//     symbol 0.
// The tables are cleared at the start of every decode as well, so that what a malformed stream
// decodes to depends only on that stream and not on the block decoded before it.
#include "image/lzh_decoder.h"

#include <algorithm>
#include <cstring>

#include "image/lh5_format.h"

namespace vortline::image {
namespace {

using namespace lh5;

constexpr unsigned kWindowMask = kLzhWindowBytes - 1;
constexpr unsigned kCharTableBits = 12;
constexpr unsigned kPtTableBits = 8;
constexpr unsigned kCharTableSize = 1U << kCharTableBits;
constexpr unsigned kPtTableSize = 1U << kPtTableBits;
constexpr unsigned kChildNodes = 2 * kCharCodes - 1;

struct LzhDecoderState {
  uint16_t bitBuffer = 0;
  uint8_t inputByte = 0;
  unsigned inputBits = 0;  // bits of inputByte not yet moved into bitBuffer
  const uint8_t* input = nullptr;
  size_t remainingInput = 0;
  uint16_t blockRemaining = 0;
  unsigned pendingCount = 0;
  unsigned pendingPosition = 0;

  uint8_t window[kLzhWindowBytes] = {};
  uint8_t charLengths[kCharCodes] = {};
  uint8_t ptLengths[kPreTreeCodes] = {};  // pre-tree and position tree, never in use together
  uint16_t charTable[kCharTableSize] = {};
  uint16_t ptTable[kPtTableSize] = {};
  uint16_t left[kChildNodes] = {};
  uint16_t right[kChildNodes] = {};
};

LzhDecoderState state;

// Shifts k bits (0 to 20) out of the bit buffer and refills it from the stream.
inline void TakeBits(unsigned k) {
  LzhDecoderState& s = state;
  uint32_t buffer = static_cast<uint32_t>(s.bitBuffer) << k;
  while (k > s.inputBits) {
    k -= s.inputBits;
    buffer |= static_cast<uint32_t>(s.inputByte) << k;
    if (s.remainingInput != 0) {
      --s.remainingInput;
      s.inputByte = *s.input++;
    } else {
      s.inputByte = 0;
    }
    s.inputBits = 8;
  }
  s.inputBits -= k;
  buffer |= static_cast<uint32_t>(s.inputByte) >> s.inputBits;
  s.bitBuffer = static_cast<uint16_t>(buffer);
}

// The top k bits (0 to 16) of the bit buffer, then taken.
inline unsigned ReadBits(unsigned k) {
  if (k == 0) return 0;
  const unsigned value = static_cast<unsigned>(state.bitBuffer) >> (16 - k);
  TakeBits(k);
  return value;
}

// Continues a table lookup through the tree: `entry` >= `symbols` is a node, walked with the bit
// buffer's bits from `mask` downward (0 left, 1 right).
inline unsigned WalkTree(unsigned entry, unsigned symbols, unsigned mask) {
  while (entry >= symbols) {
    if (mask == 0) return 0;
    entry = (state.bitBuffer & mask) ? state.right[entry] : state.left[entry];
    mask >>= 1;
  }
  return entry;
}

// Canonical Huffman table from code lengths: codes of `tableBits` bits or fewer fill the direct
// table, longer ones continue as tree nodes numbered from `symbols` upward.
void BuildTable(unsigned symbols, const uint8_t* lengths, unsigned tableBits, uint16_t* table) {
  const unsigned tableSize = 1U << tableBits;
  uint16_t count[kMaxCodeBits + 1] = {};
  uint16_t weight[kMaxCodeBits + 1] = {};
  uint16_t start[kMaxCodeBits + 2] = {};
  for (unsigned i = 0; i < symbols; ++i) {
    if (lengths[i] >= 1 && lengths[i] <= kMaxCodeBits) ++count[lengths[i]];
  }
  for (unsigned i = 1; i <= kMaxCodeBits; ++i) {
    start[i + 1] = static_cast<uint16_t>(start[i] + (count[i] << (kMaxCodeBits - i)));
  }
  const unsigned jutBits = kMaxCodeBits - tableBits;
  for (unsigned i = 1; i <= tableBits; ++i) {
    start[i] = static_cast<uint16_t>(start[i] >> jutBits);
    weight[i] = static_cast<uint16_t>(1U << (tableBits - i));
  }
  for (unsigned i = tableBits + 1; i <= kMaxCodeBits; ++i) {
    weight[i] = static_cast<uint16_t>(1U << (kMaxCodeBits - i));
  }

  // Entries past the last short code are cleared first; a start that wrapped to 0 in 16 bits
  // (short codes filling or overfilling the table) clears nothing.
  const unsigned firstFree = start[tableBits + 1] >> jutBits;
  if (firstFree != 0) {
    std::fill(table + std::min(firstFree, tableSize), table + tableSize, uint16_t{0});
  }

  unsigned available = symbols;
  bool nodesExhausted = false;
  const unsigned mask = 1U << (15 - tableBits);
  for (unsigned symbol = 0; symbol < symbols; ++symbol) {
    const unsigned length = lengths[symbol];
    if (length == 0 || length > kMaxCodeBits) continue;
    uint16_t code = start[length];
    const uint16_t nextCode = static_cast<uint16_t>(code + weight[length]);
    if (length <= tableBits) {
      const unsigned end = std::min<unsigned>(nextCode, tableSize);
      for (unsigned i = code; i < end; ++i) table[i] = static_cast<uint16_t>(symbol);
    } else if (!nodesExhausted) {
      uint16_t* slot = &table[code >> jutBits];
      for (unsigned extra = length - tableBits; extra != 0; --extra) {
        if (*slot == 0) {
          if (available >= kChildNodes) {
            nodesExhausted = true;
            break;
          }
          state.left[available] = 0;
          state.right[available] = 0;
          *slot = static_cast<uint16_t>(available++);
        }
        slot = (code & mask) ? &state.right[*slot] : &state.left[*slot];
        code = static_cast<uint16_t>(code << 1);
      }
      if (!nodesExhausted) *slot = static_cast<uint16_t>(symbol);
    }
    start[length] = nextCode;
  }
}

// Code lengths of the pre-tree or the position tree.
void ReadPtLengths(unsigned symbols, unsigned countBits, unsigned specialIndex) {
  LzhDecoderState& s = state;
  const unsigned count = ReadBits(countBits);
  if (count == 0) {
    const unsigned symbol = ReadBits(countBits);
    std::fill(s.ptLengths, s.ptLengths + symbols, uint8_t{0});
    std::fill(s.ptTable, s.ptTable + kPtTableSize, static_cast<uint16_t>(symbol));
    return;
  }
  unsigned i = 0;
  while (i < count) {
    unsigned length = s.bitBuffer >> 13;
    if (length == 7) {
      for (unsigned bit = 1U << 12; (s.bitBuffer & bit) != 0; bit >>= 1) ++length;
    }
    TakeBits(length < 7 ? 3 : length - 3);
    if (i < symbols) s.ptLengths[i] = static_cast<uint8_t>(length);
    ++i;
    if (i == specialIndex) {
      for (unsigned zeros = ReadBits(2); zeros != 0; --zeros, ++i) {
        if (i < symbols) s.ptLengths[i] = 0;
      }
    }
  }
  for (; i < symbols; ++i) s.ptLengths[i] = 0;
  BuildTable(symbols, s.ptLengths, kPtTableBits, s.ptTable);
}

// Code lengths of the character tree, themselves coded with the pre-tree.
void ReadCharLengths() {
  LzhDecoderState& s = state;
  const unsigned count = ReadBits(kCharCountBits);
  if (count == 0) {
    const unsigned symbol = ReadBits(kCharCountBits);
    std::fill(s.charLengths, s.charLengths + kCharCodes, uint8_t{0});
    std::fill(s.charTable, s.charTable + kCharTableSize, static_cast<uint16_t>(symbol));
    return;
  }
  unsigned i = 0;
  while (i < count) {
    const unsigned p = WalkTree(s.ptTable[s.bitBuffer >> 8], kPreTreeCodes, 1U << 7);
    TakeBits(s.ptLengths[p]);
    if (p <= 2) {
      const unsigned zeros = p == 0 ? 1 : p == 1 ? ReadBits(4) + 3 : ReadBits(kCharCountBits) + 20;
      if (i < kCharCodes) {
        std::fill(s.charLengths + i, s.charLengths + std::min(i + zeros, kCharCodes), uint8_t{0});
      }
      i += zeros;
    } else {
      if (i < kCharCodes) s.charLengths[i] = static_cast<uint8_t>(p - 2);
      ++i;
    }
  }
  if (i < kCharCodes) std::fill(s.charLengths + i, s.charLengths + kCharCodes, uint8_t{0});
  BuildTable(kCharCodes, s.charLengths, kCharTableBits, s.charTable);
}

inline unsigned DecodeChar() {
  LzhDecoderState& s = state;
  if (s.blockRemaining == 0) {
    s.blockRemaining = static_cast<uint16_t>(ReadBits(kBlockSizeBits));
    ReadPtLengths(kPreTreeCodes, kPreTreeCountBits, kPreTreeSpecialIndex);
    ReadCharLengths();
    ReadPtLengths(kPositionCodes, kPositionCountBits, kNoSpecialIndex);
  }
  --s.blockRemaining;
  const unsigned c = WalkTree(s.charTable[s.bitBuffer >> 4], kCharCodes, 1U << 3);
  TakeBits(s.charLengths[c]);
  return c;
}

inline unsigned DecodePosition() {
  LzhDecoderState& s = state;
  const unsigned j = WalkTree(s.ptTable[s.bitBuffer >> 8], kPositionCodes, 1U << 7);
  TakeBits(s.ptLengths[j]);
  if (j == 0) return 0;
  return (1U << (j - 1)) + ReadBits(j - 1);
}

// Decodes n bytes (1 to 8192) into the window from index 0.
void DecodeChunk(unsigned n) {
  LzhDecoderState& s = state;
  uint8_t* const window = s.window;
  unsigned r = 0;
  // Copies the pending match into the window; false when the chunk filled up first.
  const auto copyMatch = [&]() {
    unsigned count = s.pendingCount;
    unsigned from = s.pendingPosition;
    const unsigned room = n - r;
    const unsigned run = count < room ? count : room;
    // Source and destination stay apart and inside the window: copy in one go.
    if (from + run <= kLzhWindowBytes && (from + run <= r || from >= r + run)) {
      std::memcpy(window + r, window + from, run);
      r += run;
      from = (from + run) & kWindowMask;
      count -= run;
    } else {
      for (unsigned k = 0; k < run; ++k) {
        window[r++] = window[from];
        from = (from + 1) & kWindowMask;
      }
      count -= run;
    }
    s.pendingCount = count;
    s.pendingPosition = from;
    return count == 0;
  };

  if (s.pendingCount != 0 && !copyMatch()) return;
  while (r < n) {
    const unsigned c = DecodeChar();
    if (c < 256) {
      window[r++] = static_cast<uint8_t>(c);
      continue;
    }
    s.pendingCount = c - (256 - kMatchThreshold);
    s.pendingPosition = (r - DecodePosition() - 1) & kWindowMask;
    if (!copyMatch()) return;
  }
}

}  // namespace

std::optional<LzhBlockHeader> ReadLzhBlockHeader(std::span<const uint8_t> block) {
  if (block.size() < kLzhHeaderBytes) return std::nullopt;
  const auto le32 = [&](size_t at) {
    return static_cast<uint32_t>(block[at]) | static_cast<uint32_t>(block[at + 1]) << 8 |
           static_cast<uint32_t>(block[at + 2]) << 16 | static_cast<uint32_t>(block[at + 3]) << 24;
  };
  return LzhBlockHeader{le32(0), le32(4)};
}

uint16_t LzhDecode(std::span<uint8_t> destination, std::span<const uint8_t> block,
                   LzhDecodeStats* stats) {
  if (stats != nullptr) *stats = {};
  const std::optional<LzhBlockHeader> header = ReadLzhBlockHeader(block);
  if (!header) return 0;

  state = LzhDecoderState{};
  const size_t streamBytes = header->packedSizeBytes < kLzhHeaderBytes
                                 ? 0
                                 : std::min<size_t>(header->packedSizeBytes - kLzhHeaderBytes,
                                                    block.size() - kLzhHeaderBytes);
  state.input = block.data() + kLzhHeaderBytes;
  state.remainingInput = streamBytes;
  TakeBits(16);

  uint8_t* out = destination.data();
  size_t left = std::min<size_t>(header->expandedSizeBytes, destination.size());
  const uint32_t total = static_cast<uint32_t>(left);
  while (left != 0) {
    const unsigned n = static_cast<unsigned>(std::min<size_t>(left, kLzhWindowBytes));
    DecodeChunk(n);
    std::memcpy(out, state.window, n);
    out += n;
    left -= n;
  }
  if (stats != nullptr) {
    stats->bytesWritten = total;
    stats->streamBytesRead = static_cast<uint32_t>(streamBytes - state.remainingInput);
  }
  return static_cast<uint16_t>(total);
}

}  // namespace vortline::image

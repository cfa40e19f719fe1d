// The lh5 encoder. Two stages per block: the match finder turns input into tokens (a literal
// byte, or a match of 3 to 256 bytes at a distance of 1 to 8,191), then the block writer counts
// the tokens' symbols, makes length-limited Huffman codes for them and writes the block.
//
// Match finding: a hash of the next three bytes heads a chain of earlier positions with the
// same hash (newest first); up to kMaxChainSteps of them are compared. One step of lazy
// matching: a match is put off by one byte when the match starting at the next byte is longer.
//
// Huffman code lengths: the Huffman tree's depths, clipped to 16 bits and brought back to a
// complete prefix code by moving leaves down a level (lengths then go to symbols in order of
// falling frequency). A table with a single used symbol is sent in the format's one-symbol form
// (count 0 and the symbol), whose codes take no bits.
#include "image/lzh_encoder.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <queue>

#include "image/lh5_format.h"

namespace vortline::image {
namespace {

using namespace lh5;

// One short of the window: the decoder could reach 8,192 back, other lh5 decoders not always.
constexpr size_t kMaxDistance = (size_t{1} << kWindowBits) - 1;
constexpr unsigned kMinMatch = kMatchThreshold;

// Codes per Huffman block (the format allows 65,535). Smaller blocks follow changes in the data
// at the cost of more tables: a run of kMaxBlockTokens codes is split in halves, and the halves
// again, down to kMinBlockTokens, wherever the halves cost fewer bits than the whole.
constexpr size_t kMaxBlockTokens = 16384;
constexpr size_t kMinBlockTokens = 2048;

constexpr unsigned kHashBits = 15;
constexpr size_t kHashSize = size_t{1} << kHashBits;
constexpr unsigned kMaxChainSteps = 256;
constexpr unsigned kLazyBelow = 64;  // matches this long are taken at once

struct Token {
  uint16_t code = 0;      // < 256: literal; else match length + 253
  uint16_t distance = 0;  // for a match: distance - 1 (the decoder's position value)
};

// Writes bits most significant first; a counting writer only adds up how many it was given.
class BitWriter {
 public:
  explicit BitWriter(bool countOnly = false) : countOnly_(countOnly) {}
  size_t bits() const { return counted_; }
  void Put(uint32_t value, unsigned bits) {
    counted_ += bits;
    if (bits == 0 || countOnly_) return;
    acc_ = (acc_ << bits) | (value & ((uint64_t{1} << bits) - 1));
    used_ += bits;
    while (used_ >= 8) {
      used_ -= 8;
      out_.push_back(static_cast<uint8_t>(acc_ >> used_));
    }
  }
  std::vector<uint8_t> Finish() {
    if (used_ > 0) Put(0, 8 - used_);
    return std::move(out_);
  }

 private:
  bool countOnly_ = false;
  size_t counted_ = 0;
  std::vector<uint8_t> out_;
  uint64_t acc_ = 0;
  unsigned used_ = 0;
};

// The match finder over the whole input: positions are input offsets.
class MatchFinder {
 public:
  explicit MatchFinder(std::span<const uint8_t> data)
      : data_(data), head_(kHashSize, -1), prev_(size_t{1} << kWindowBits, -1) {}

  struct Match {
    unsigned length = 0;
    size_t distance = 0;
  };

  // The longest match for `pos` among earlier positions (length 0 when under kMinMatch).
  Match Find(size_t pos) const {
    Match best;
    const size_t avail = data_.size() - pos;
    if (avail < kMinMatch) return best;
    const unsigned limit = static_cast<unsigned>(std::min<size_t>(kMaxMatch, avail));
    const uint8_t* here = data_.data() + pos;
    int64_t cand = head_[Hash(pos)];
    for (unsigned steps = 0; cand >= 0 && steps < kMaxChainSteps; ++steps) {
      const size_t c = static_cast<size_t>(cand);
      if (pos - c > kMaxDistance) break;
      const uint8_t* there = data_.data() + c;
      // Only a candidate that beats the best so far at its last byte can be longer.
      if (there[best.length] == here[best.length] && there[0] == here[0]) {
        unsigned n = 0;
        while (n < limit && there[n] == here[n]) ++n;
        if (n > best.length) {
          best = {n, pos - c};
          if (n == limit) break;
        }
      }
      const int64_t next = prev_[c & kWindowMask];
      if (next >= cand) break;  // overwritten by a newer position: the chain ends here
      cand = next;
    }
    if (best.length < kMinMatch) best.length = 0;
    return best;
  }

  // Adds `pos` to its chain (positions need three bytes to hash).
  void Insert(size_t pos) {
    if (data_.size() - pos < kMinMatch) return;
    const size_t h = Hash(pos);
    prev_[pos & kWindowMask] = head_[h];
    head_[h] = static_cast<int64_t>(pos);
  }

 private:
  static constexpr size_t kWindowMask = (size_t{1} << kWindowBits) - 1;
  size_t Hash(size_t pos) const {
    const uint8_t* p = data_.data() + pos;
    const uint32_t v = uint32_t{p[0]} << 16 | uint32_t{p[1]} << 8 | p[2];
    return (v * 2654435761U) >> (32 - kHashBits);
  }

  std::span<const uint8_t> data_;
  std::vector<int64_t> head_;
  std::vector<int64_t> prev_;
};

// The position symbol of a position value: its bit length.
unsigned PositionSymbol(unsigned value) {
  unsigned j = 0;
  while (value >> j) ++j;
  return j;
}

}  // namespace

std::vector<uint8_t> Lh5CodeLengths(std::span<const uint32_t> freq) {
  const size_t n = freq.size();
  std::vector<uint8_t> lengths(n, 0);
  std::vector<unsigned> used;
  for (unsigned s = 0; s < n; ++s) {
    if (freq[s] != 0) used.push_back(s);
  }
  if (used.size() < 2) return lengths;

  // Huffman tree: leaves 0..n-1, inner nodes from n; parent links give each leaf's depth.
  std::vector<int> parent(2 * n, -1);
  using Item = std::pair<uint64_t, unsigned>;  // weight, node (lower node first on ties)
  std::priority_queue<Item, std::vector<Item>, std::greater<>> queue;
  for (unsigned s : used) queue.push({freq[s], s});
  unsigned next = static_cast<unsigned>(n);
  while (queue.size() > 1) {
    const Item a = queue.top();
    queue.pop();
    const Item b = queue.top();
    queue.pop();
    parent[a.second] = static_cast<int>(next);
    parent[b.second] = static_cast<int>(next);
    queue.push({a.first + b.first, next++});
  }
  std::array<unsigned, kMaxCodeBits + 1> count{};
  for (unsigned s : used) {
    unsigned depth = 0;
    for (int p = parent[s]; p >= 0; p = parent[static_cast<unsigned>(p)]) ++depth;
    ++count[std::min(depth, kMaxCodeBits)];
  }
  // Clipping made the code over-full; each step takes one leaf off the deepest level and
  // splits a shallower leaf into two one level down, which lowers the Kraft sum by one unit.
  uint32_t kraft = 0;
  for (unsigned i = 1; i <= kMaxCodeBits; ++i) kraft += count[i] << (kMaxCodeBits - i);
  while (kraft != (1U << kMaxCodeBits)) {
    --count[kMaxCodeBits];
    for (unsigned i = kMaxCodeBits - 1; i >= 1; --i) {
      if (count[i] != 0) {
        --count[i];
        count[i + 1] += 2;
        break;
      }
    }
    --kraft;
  }
  std::stable_sort(used.begin(), used.end(),
                   [&](unsigned a, unsigned b) { return freq[a] > freq[b]; });
  size_t k = 0;
  for (unsigned len = 1; len <= kMaxCodeBits; ++len) {
    for (unsigned c = 0; c < count[len]; ++c) lengths[used[k++]] = static_cast<uint8_t>(len);
  }
  return lengths;
}

namespace {

// Canonical codes for the lengths, as the decoder assigns them: by length, then by symbol.
std::vector<uint16_t> CanonicalCodes(const std::vector<uint8_t>& lengths) {
  std::array<uint32_t, kMaxCodeBits + 2> start{};
  std::array<unsigned, kMaxCodeBits + 1> count{};
  for (uint8_t len : lengths) {
    if (len != 0) ++count[len];
  }
  for (unsigned i = 1; i <= kMaxCodeBits; ++i) start[i + 1] = (start[i] + count[i]) << 1;
  std::vector<uint16_t> codes(lengths.size(), 0);
  for (size_t s = 0; s < lengths.size(); ++s) {
    if (lengths[s] != 0) codes[s] = static_cast<uint16_t>(start[lengths[s]]++);
  }
  return codes;
}

// A Huffman table ready to write: lengths, codes, and the symbol of a one-symbol table.
struct Table {
  std::vector<uint8_t> lengths;
  std::vector<uint16_t> codes;
  unsigned single = 0;
  bool isSingle = false;

  void Put(BitWriter& out, unsigned symbol) const {
    if (!isSingle) out.Put(codes[symbol], lengths[symbol]);
  }
};

Table MakeTable(std::span<const uint32_t> freq) {
  Table t;
  t.lengths = Lh5CodeLengths(freq);
  t.codes = CanonicalCodes(t.lengths);
  if (std::all_of(t.lengths.begin(), t.lengths.end(), [](uint8_t l) { return l == 0; })) {
    t.isSingle = true;
    for (unsigned s = 0; s < freq.size(); ++s) {
      if (freq[s] != 0) t.single = s;
    }
  }
  return t;
}

// Number of lengths to send: up to the last non-zero one.
size_t SentLengths(const std::vector<uint8_t>& lengths) {
  size_t n = lengths.size();
  while (n > 0 && lengths[n - 1] == 0) --n;
  return n;
}

// Pre-tree or position lengths: a count, then 3 bits per length (7 and above as 7 followed by
// one 1 bit per further unit and a 0); after index `special`, a 2-bit count of zeros skipped.
void PutSmallLengths(BitWriter& out, const Table& t, unsigned countBits, unsigned special) {
  if (t.isSingle) {
    out.Put(0, countBits);
    out.Put(t.single, countBits);
    return;
  }
  const size_t n = SentLengths(t.lengths);
  out.Put(static_cast<uint32_t>(n), countBits);
  for (size_t i = 0; i < n;) {
    const unsigned len = t.lengths[i++];
    if (len < 7) {
      out.Put(len, 3);
    } else {
      out.Put((1U << (len - 3)) - 2, len - 3);  // 111, then len - 7 ones, then 0
    }
    if (i == special) {
      size_t zeros = 0;
      while (zeros < 3 && i + zeros < n && t.lengths[i + zeros] == 0) ++zeros;
      out.Put(static_cast<uint32_t>(zeros), 2);
      i += zeros;
    }
  }
}

// The character lengths as pre-tree symbols: 0 one zero, 1 a run of 3-18 zeros (4 bits),
// 2 a run of 20 and more (9 bits), 3 + k-1 a length k. `extra` holds each symbol's extra bits.
struct PreTreeSymbol {
  uint8_t symbol = 0;
  uint16_t extra = 0;
};
std::vector<PreTreeSymbol> CharLengthSymbols(const std::vector<uint8_t>& lengths) {
  std::vector<PreTreeSymbol> out;
  const size_t n = SentLengths(lengths);
  for (size_t i = 0; i < n;) {
    if (lengths[i] != 0) {
      out.push_back({static_cast<uint8_t>(lengths[i] + 2), 0});
      ++i;
      continue;
    }
    size_t run = 0;
    while (i + run < n && lengths[i + run] == 0) ++run;
    i += run;
    if (run <= 2) {
      for (size_t k = 0; k < run; ++k) out.push_back({0, 0});
    } else if (run <= 18) {
      out.push_back({1, static_cast<uint16_t>(run - 3)});
    } else if (run == 19) {
      out.push_back({0, 0});
      out.push_back({1, 15});
    } else {
      out.push_back({2, static_cast<uint16_t>(run - 20)});
    }
  }
  return out;
}

void WriteBlock(BitWriter& out, std::span<const Token> tokens) {
  std::array<uint32_t, kCharCodes> charFreq{};
  std::array<uint32_t, kPositionCodes> posFreq{};
  for (const Token& t : tokens) {
    ++charFreq[t.code];
    if (t.code >= 256) ++posFreq[PositionSymbol(t.distance)];
  }
  const Table chars = MakeTable(charFreq);
  const Table positions = MakeTable(posFreq);

  out.Put(static_cast<uint32_t>(tokens.size()), kBlockSizeBits);
  if (chars.isSingle) {
    // No character lengths to send, so the pre-tree is empty: its one-symbol form, symbol 0.
    out.Put(0, kPreTreeCountBits);
    out.Put(0, kPreTreeCountBits);
    out.Put(0, kCharCountBits);
    out.Put(chars.single, kCharCountBits);
  } else {
    const std::vector<PreTreeSymbol> symbols = CharLengthSymbols(chars.lengths);
    std::array<uint32_t, kPreTreeCodes> preFreq{};
    for (const PreTreeSymbol& s : symbols) ++preFreq[s.symbol];
    const Table pre = MakeTable(preFreq);
    PutSmallLengths(out, pre, kPreTreeCountBits, kPreTreeSpecialIndex);
    out.Put(static_cast<uint32_t>(SentLengths(chars.lengths)), kCharCountBits);
    for (const PreTreeSymbol& s : symbols) {
      pre.Put(out, s.symbol);
      if (s.symbol == 1) out.Put(s.extra, 4);
      if (s.symbol == 2) out.Put(s.extra, 9);
    }
  }
  PutSmallLengths(out, positions, kPositionCountBits, kNoSpecialIndex);

  for (const Token& t : tokens) {
    chars.Put(out, t.code);
    if (t.code < 256) continue;
    const unsigned j = PositionSymbol(t.distance);
    positions.Put(out, j);
    if (j > 1) out.Put(t.distance - (1U << (j - 1)), j - 1);
  }
}

size_t BlockBits(std::span<const Token> tokens) {
  BitWriter counter(true);
  WriteBlock(counter, tokens);
  return counter.bits();
}

// Writes `tokens` (which cost `wholeBits` as one block) as one block or as the blocks of its
// halves, whichever is smaller.
void WriteBlocks(BitWriter& out, std::span<const Token> tokens, size_t wholeBits) {
  if (tokens.size() >= 2 * kMinBlockTokens) {
    const auto left = tokens.first(tokens.size() / 2);
    const auto right = tokens.subspan(tokens.size() / 2);
    const size_t leftBits = BlockBits(left), rightBits = BlockBits(right);
    if (leftBits + rightBits < wholeBits) {
      WriteBlocks(out, left, leftBits);
      WriteBlocks(out, right, rightBits);
      return;
    }
  }
  WriteBlock(out, tokens);
}

void WriteRun(BitWriter& out, const std::vector<Token>& tokens) {
  WriteBlocks(out, tokens, BlockBits(tokens));
}

}  // namespace

std::vector<uint8_t> Lh5EncodeStream(std::span<const uint8_t> data) {
  BitWriter out;
  MatchFinder finder(data);
  std::vector<Token> tokens;
  tokens.reserve(kMaxBlockTokens);
  const auto emit = [&](Token t) {
    tokens.push_back(t);
    if (tokens.size() == kMaxBlockTokens) {
      WriteRun(out, tokens);
      tokens.clear();
    }
  };
  const auto match = [&](const MatchFinder::Match& m) {
    emit({static_cast<uint16_t>(m.length + 253), static_cast<uint16_t>(m.distance - 1)});
  };

  size_t pos = 0;
  MatchFinder::Match current = finder.Find(0);
  while (pos < data.size()) {
    if (current.length == 0) {
      emit({data[pos], 0});
      finder.Insert(pos++);
      if (pos < data.size()) current = finder.Find(pos);
      continue;
    }
    finder.Insert(pos);
    if (current.length < kLazyBelow && pos + 1 < data.size()) {
      const MatchFinder::Match next = finder.Find(pos + 1);
      if (next.length > current.length) {
        emit({data[pos], 0});
        ++pos;
        current = next;
        continue;
      }
    }
    match(current);
    for (size_t k = 1; k < current.length; ++k) finder.Insert(pos + k);
    pos += current.length;
    if (pos < data.size()) current = finder.Find(pos);
  }
  if (!tokens.empty()) WriteRun(out, tokens);
  return out.Finish();
}

std::vector<uint8_t> LzhEncode(std::span<const uint8_t> data) {
  const std::vector<uint8_t> stream = Lh5EncodeStream(data);
  std::vector<uint8_t> block(8);
  const auto packed = static_cast<uint32_t>(stream.size() + 8);
  const auto expanded = static_cast<uint32_t>(data.size());
  for (unsigned k = 0; k < 4; ++k) {
    block[k] = static_cast<uint8_t>(packed >> (8 * k));
    block[4 + k] = static_cast<uint8_t>(expanded >> (8 * k));
  }
  block.insert(block.end(), stream.begin(), stream.end());
  return block;
}

}  // namespace vortline::image

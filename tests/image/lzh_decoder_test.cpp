// The lh5 block decoder against data compressed by jlha-utils and against Debian's lhasa, on
// hand-made streams for its edge cases, and on malformed blocks. (What our own encoder writes is
// decoded in lzh_encoder_test.cpp.)
#include "image/lzh_decoder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tests/image/jlha_reference.h"
#include "tests/image/lh5_corpus.h"
#include "tests/image/lhasa_reference.h"

namespace vortline::image {
namespace {

using testing::FrameLzhBlock;

struct CorpusEntry {
  std::string name;
  std::vector<uint8_t> data;
  std::vector<uint8_t> block;
};

// Compressed once for the suite by one run of lha. Every input here is one that lha compresses
// (it stores what lh5 would not shrink, such as empty, one-byte or random inputs).
class LzhCorpusTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    corpus_ = new std::vector<CorpusEntry>{
        {"8192 text", testing::Lh5Text(8192), {}},
        {"8193 text", testing::Lh5Text(8193), {}},
        {"65536 text", testing::Lh5Text(65536), {}},
        {"text 200K", testing::Lh5Text(200000), {}},
        {"binary 100K", testing::Lh5Binary(100000), {}},
        {"repetitive 300K", testing::Lh5Repetitive(300000), {}},
        {"zeros 65536", std::vector<uint8_t>(65536, 0), {}},
        {"mixed 1M", testing::Lh5Mixed(0x100000), {}},
    };
    std::vector<std::span<const uint8_t>> inputs;
    for (const CorpusEntry& e : *corpus_) inputs.push_back(e.data);
    auto results = testing::JlhaCompressAll(inputs, &error_);
    if (!results) return;
    for (size_t k = 0; k < corpus_->size(); ++k) {
      if (!(*results)[k]) {
        error_ = "lha stored " + (*corpus_)[k].name + " instead of compressing it";
        return;
      }
      (*corpus_)[k].block = *(*results)[k];
    }
  }
  static void TearDownTestSuite() {
    delete corpus_;
    corpus_ = nullptr;
  }
  void SetUp() override { ASSERT_TRUE(error_.empty()) << "jlha compression failed: " << error_; }

  static std::vector<CorpusEntry>* corpus_;
  static std::string error_;
};
std::vector<CorpusEntry>* LzhCorpusTest::corpus_ = nullptr;
std::string LzhCorpusTest::error_;

TEST_F(LzhCorpusTest, ReproducesCompressedDataAndAgreesWithLhasa) {
  for (const CorpusEntry& e : *corpus_) {
    SCOPED_TRACE(e.name);
    const auto header = ReadLzhBlockHeader(e.block);
    ASSERT_TRUE(header);
    ASSERT_EQ(header->expandedSizeBytes, e.data.size());

    std::vector<uint8_t> out(e.data.size() + 16, 0xEE);
    LzhDecodeStats stats;
    const uint16_t count = LzhDecode(std::span(out).first(e.data.size()), e.block, &stats);
    EXPECT_EQ(count, static_cast<uint16_t>(e.data.size()));
    EXPECT_EQ(stats.bytesWritten, e.data.size());
    EXPECT_EQ(stats.streamBytesRead, e.block.size() - kLzhHeaderBytes);
    EXPECT_TRUE(std::equal(e.data.begin(), e.data.end(), out.begin()));
    EXPECT_EQ(out[e.data.size()], 0xEE);

    const auto reference =
        testing::LhasaLh5::Decode(std::span(e.block).subspan(kLzhHeaderBytes), e.data.size());
    ASSERT_TRUE(reference);
    EXPECT_TRUE(std::equal(reference->begin(), reference->end(), out.begin()) &&
                reference->size() == e.data.size());
  }
}

TEST_F(LzhCorpusTest, SixtyFourKilobytesReturnCountZero) {
  const CorpusEntry& e = (*corpus_)[2];
  ASSERT_EQ(e.data.size(), 65536u);
  std::vector<uint8_t> out(65536);
  EXPECT_EQ(LzhDecode(out, e.block), 0);
  EXPECT_EQ(out, e.data);
}

TEST_F(LzhCorpusTest, DecodeDependsOnlyOnItsOwnBlock) {
  const CorpusEntry& small = (*corpus_)[1];
  std::vector<uint8_t> first(small.data.size()), again(small.data.size());
  LzhDecode(first, small.block);
  std::vector<uint8_t> big(corpus_->back().data.size());
  LzhDecode(big, corpus_->back().block);
  LzhDecode(again, small.block);
  EXPECT_EQ(first, again);
}

// Writes bits most significant first, as the decoder reads them.
class BitWriter {
 public:
  void Put(uint32_t value, unsigned bits) {
    for (unsigned k = bits; k-- > 0;) {
      current_ = static_cast<uint8_t>(current_ << 1 | ((value >> k) & 1));
      if (++used_ == 8) Flush();
    }
  }
  std::vector<uint8_t> Finish() {
    while (used_ != 0) Put(0, 1);
    return bytes_;
  }

 private:
  void Flush() {
    bytes_.push_back(current_);
    current_ = 0;
    used_ = 0;
  }
  std::vector<uint8_t> bytes_;
  uint8_t current_ = 0;
  unsigned used_ = 0;
};

TEST(LzhDecoderEdges, SingleSymbolCharacterTableTakesNoBitsPerCode) {
  BitWriter w;
  w.Put(20000, 16);  // codes in the block
  w.Put(0, 5);       // pre-tree: count 0, one symbol
  w.Put(0, 5);
  w.Put(0, 9);  // characters: count 0, every code is 'A'
  w.Put('A', 9);
  w.Put(0, 4);  // positions: count 0, symbol 0
  w.Put(0, 4);
  const auto block = FrameLzhBlock(w.Finish(), 20000);
  std::vector<uint8_t> out(20000);
  LzhDecodeStats stats;
  EXPECT_EQ(LzhDecode(out, block, &stats), 20000);
  EXPECT_EQ(out, std::vector<uint8_t>(20000, 'A'));
  EXPECT_EQ(stats.streamBytesRead, block.size() - kLzhHeaderBytes);
}

// "abc", then matches of 256 bytes from 3 back: the match that starts at 7939 ends past the first
// 8 KB chunk and has to continue in the next one with the same source position.
std::vector<uint8_t> AbcMatchStream(unsigned matches) {
  BitWriter w;
  w.Put(3 + matches, 16);
  // Pre-tree: lengths [0, 0, 1, (2-bit zero run 0), 0, 1] -> symbol 2 = "0", symbol 4 = "1".
  w.Put(5, 5);
  w.Put(0, 3);
  w.Put(0, 3);
  w.Put(1, 3);
  w.Put(0, 2);
  w.Put(0, 3);
  w.Put(1, 3);
  // Character lengths: 97 zeros, 2, 2, 2 ('a', 'b', 'c'), 409 zeros, 2 (code 509: length 256).
  w.Put(510, 9);
  w.Put(0, 1);
  w.Put(97 - 20, 9);
  for (int k = 0; k < 3; ++k) w.Put(1, 1);
  w.Put(0, 1);
  w.Put(409 - 20, 9);
  w.Put(1, 1);
  // Positions: count 0, every position symbol is 2 (distance 2 + one more bit).
  w.Put(0, 4);
  w.Put(2, 4);
  w.Put(0b00, 2);  // 'a'
  w.Put(0b01, 2);  // 'b'
  w.Put(0b10, 2);  // 'c'
  for (unsigned k = 0; k < matches; ++k) {
    w.Put(0b11, 2);  // match of 256
    w.Put(0, 1);     // position 2 + 0: copy from r - 3
  }
  return w.Finish();
}

TEST(LzhDecoderEdges, MatchContinuesAcrossChunkBoundary) {
  const unsigned matches = 33;
  const uint32_t size = 3 + 256 * matches;
  const auto stream = AbcMatchStream(matches);
  const auto block = FrameLzhBlock(stream, size);
  std::vector<uint8_t> out(size);
  EXPECT_EQ(LzhDecode(out, block), size);
  for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(out[i], "abc"[i % 3]) << "at " << i;
  const auto reference = testing::LhasaLh5::Decode(stream, size);
  ASSERT_TRUE(reference);
  EXPECT_EQ(*reference, out);
}

TEST(LzhDecoderEdges, ChunkSizes) {
  // 8192 is one chunk, 8193 two; the stream is the same, only the expanded size differs.
  for (const uint32_t size : {0u, 1u, 8191u, 8192u, 8193u, 16384u}) {
    const auto block = FrameLzhBlock(AbcMatchStream(70), size);
    std::vector<uint8_t> out(size + 1, 0xEE);
    EXPECT_EQ(LzhDecode(std::span(out).first(size), block), size);
    for (uint32_t i = 0; i < size; ++i) ASSERT_EQ(out[i], "abc"[i % 3]) << size << " at " << i;
    EXPECT_EQ(out[size], 0xEE);
  }
}

struct MalformedCase {
  const char* name;
  std::vector<uint8_t> block;
  size_t destinationBytes;
  uint16_t expectedCount;
};

std::vector<uint8_t> Header(uint32_t packed, uint32_t expanded, std::vector<uint8_t> stream) {
  std::vector<uint8_t> b(8);
  for (int k = 0; k < 4; ++k) {
    b[k] = static_cast<uint8_t>(packed >> (8 * k));
    b[4 + k] = static_cast<uint8_t>(expanded >> (8 * k));
  }
  b.insert(b.end(), stream.begin(), stream.end());
  return b;
}

// Counts past the tables: pre-tree count 31, character count 511 with long zero runs, position
// count 15, lengths of 20 bits; then random codes.
std::vector<uint8_t> OversizedCounts() {
  BitWriter w;
  w.Put(0xFFFF, 16);
  w.Put(31, 5);
  for (int k = 0; k < 31; ++k) {
    if (k % 2) {
      w.Put(0b111, 3);  // length 7 + 13 more one bits: 20
      w.Put(0x3FFE, 14);
    } else {
      w.Put(3, 3);
    }
  }
  w.Put(511, 9);
  std::minstd_rand rng(5);
  for (int k = 0; k < 4000; ++k) w.Put(static_cast<uint32_t>(rng()), 8);
  return w.Finish();
}

TEST(LzhDecoderMalformed, StaysInBoundsAndReturns) {
  std::vector<MalformedCase> cases = {
      {"header cut short", {0x10, 0, 0, 0, 0x20, 0, 0}, 64, 0},
      {"packed size 0", Header(0, 3000, {0xFF, 0xFF, 0xFF}), 3000, 3000},
      {"packed size 7", Header(7, 100, {1, 2, 3, 4}), 100, 100},
      {"packed size past the block", Header(0x7FFFFFFF, 9000, {0x12, 0x34}), 9000, 9000},
      {"destination smaller than expanded", Header(12, 0xFFFFFFFF, {0, 0, 0, 0}), 5000, 5000},
      {"oversized counts", Header(0, 0, {}), 70000, 70000 - 65536},
  };
  const auto counts = OversizedCounts();
  cases.back().block = Header(static_cast<uint32_t>(counts.size() + 8), 70000, counts);
  std::minstd_rand rng(9);
  for (int k = 0; k < 40; ++k) {
    std::vector<uint8_t> garbage(1 + rng() % 3000);
    for (uint8_t& b : garbage) b = static_cast<uint8_t>(rng());
    const uint32_t expanded = static_cast<uint32_t>(rng() % 40000);
    cases.push_back({"random stream",
                     Header(static_cast<uint32_t>(garbage.size() + 8), expanded, garbage), expanded,
                     static_cast<uint16_t>(expanded)});
  }
  for (const MalformedCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> out(c.destinationBytes + 64, 0xEE);
    const uint16_t count = LzhDecode(std::span(out).first(c.destinationBytes), c.block);
    EXPECT_EQ(count, c.expectedCount);
    for (size_t i = c.destinationBytes; i < out.size(); ++i) ASSERT_EQ(out[i], 0xEE);
    // The same block decodes the same way again.
    std::vector<uint8_t> again(c.destinationBytes + 64, 0xEE);
    LzhDecode(std::span(again).first(c.destinationBytes), c.block);
    EXPECT_EQ(out, again);
  }
}

}  // namespace
}  // namespace vortline::image

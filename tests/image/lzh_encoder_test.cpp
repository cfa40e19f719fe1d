// The lh5 encoder: every block it writes decodes back to its input through our decoder and
// through Debian's lhasa, over text, firmware-like, structured, repetitive and incompressible
// data from 0 bytes to 1 MB; the output is deterministic and actually compresses.
#include "image/lzh_encoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "image/lzh_decoder.h"
#include "tests/image/lh5_corpus.h"
#include "tests/image/lhasa_reference.h"

namespace vortline::image {
namespace {

struct EncoderCase {
  std::string name;
  std::vector<uint8_t> data;
  double maxRatio;  // packed / expanded must stay at or below this (streams of a few bytes: any)
};

// Literal frequencies that grow like the Fibonacci numbers, shuffled: a skewed alphabet.
std::vector<uint8_t> SkewedLiterals() {
  std::vector<uint8_t> out;
  uint32_t a = 1, b = 1;
  for (uint8_t symbol = 0; symbol < 24; ++symbol) {
    for (uint32_t k = 0; k < a; ++k) out.push_back(symbol);
    const uint32_t c = a + b;
    a = b;
    b = c;
  }
  std::mt19937 rng(23);
  std::shuffle(out.begin(), out.end(), rng);
  return out;
}

std::vector<uint8_t> EveryByteOnce() {
  std::vector<uint8_t> out(256);
  for (size_t i = 0; i < out.size(); ++i) out[i] = static_cast<uint8_t>(i);
  return out;
}

const std::vector<EncoderCase>& Cases() {
  static const std::vector<EncoderCase> cases = {
      {"empty", {}, 100},
      {"one byte", {0x5A}, 100},
      {"three equal bytes", {7, 7, 7}, 100},
      {"every byte once", EveryByteOnce(), 1.2},
      {"text 8191", testing::Lh5Text(8191), 0.45},
      {"text 8192", testing::Lh5Text(8192), 0.45},
      {"text 8193", testing::Lh5Text(8193), 0.45},
      {"text 200K", testing::Lh5Text(200000), 0.40},
      {"firmware 256K", testing::Lh5Firmware(0x40000), 0.75},
      {"binary 100K", testing::Lh5Binary(100000), 0.60},
      {"repetitive 300K", testing::Lh5Repetitive(300000), 0.01},
      {"zeros 65536", std::vector<uint8_t>(65536, 0), 0.01},
      {"incompressible 40K", testing::Lh5Random(40000, 3), 1.02},
      {"incompressible 8193", testing::Lh5Random(8193, 4), 1.02},
      {"skewed literals", SkewedLiterals(), 0.80},
      {"mixed 1M", testing::Lh5Mixed(0x100000), 0.60},
  };
  return cases;
}

TEST(LzhEncoder, EveryBlockDecodesBackThroughBothDecoders) {
  for (const EncoderCase& c : Cases()) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> block = LzhEncode(c.data);
    const auto header = ReadLzhBlockHeader(block);
    ASSERT_TRUE(header);
    EXPECT_EQ(header->packedSizeBytes, block.size());
    EXPECT_EQ(header->expandedSizeBytes, c.data.size());
    if (c.data.size() >= 256) {
      EXPECT_LE(static_cast<double>(block.size()), c.maxRatio * static_cast<double>(c.data.size()));
    }

    std::vector<uint8_t> out(c.data.size() + 16, 0xEE);
    LzhDecodeStats stats;
    const uint16_t count = LzhDecode(std::span(out).first(c.data.size()), block, &stats);
    EXPECT_EQ(count, static_cast<uint16_t>(c.data.size()));
    EXPECT_TRUE(std::equal(c.data.begin(), c.data.end(), out.begin())) << "our decoder differs";
    EXPECT_EQ(out[c.data.size()], 0xEE);
    // The decoder takes every stream byte the encoder wrote (it reads 16 bits ahead).
    if (!c.data.empty()) {
      EXPECT_EQ(stats.streamBytesRead, block.size() - kLzhHeaderBytes);
    }

    const auto reference =
        testing::LhasaLh5::Decode(std::span(block).subspan(kLzhHeaderBytes), c.data.size());
    ASSERT_TRUE(reference);
    EXPECT_TRUE(*reference == c.data) << "lhasa decodes something else";
  }
}

TEST(LzhEncoder, SameInputSameBytesAndStreamMatchesBlock) {
  const auto data = testing::Lh5Firmware(50000, 9);
  const auto block = LzhEncode(data);
  EXPECT_EQ(LzhEncode(data), block);
  const auto stream = Lh5EncodeStream(data);
  ASSERT_EQ(stream.size() + kLzhHeaderBytes, block.size());
  EXPECT_TRUE(std::equal(stream.begin(), stream.end(), block.begin() + kLzhHeaderBytes));
}

TEST(LzhEncoder, MatchesReachAcrossTheWholeWindowAndNoFurther) {
  // A 2 KB random piece repeated at distances 8,191 (reachable) and 8,193 (not): the first copy
  // shrinks to a few matches, the second must be sent as literals again.
  const auto piece = testing::Lh5Random(2048, 31);
  const auto filler = [](size_t n, uint32_t seed) { return testing::Lh5Random(n, seed); };
  std::vector<uint8_t> near = piece, far = piece;
  const auto gapNear = filler(8191 - 2048, 1), gapFar = filler(8193 - 2048, 1);
  near.insert(near.end(), gapNear.begin(), gapNear.end());
  near.insert(near.end(), piece.begin(), piece.end());
  far.insert(far.end(), gapFar.begin(), gapFar.end());
  far.insert(far.end(), piece.begin(), piece.end());
  const auto nearBlock = LzhEncode(near), farBlock = LzhEncode(far);
  EXPECT_LT(nearBlock.size() + 1800, farBlock.size());
  for (const auto* data : {&near, &far}) {
    const auto& block = data == &near ? nearBlock : farBlock;
    std::vector<uint8_t> out(data->size());
    LzhDecode(out, block);
    EXPECT_EQ(out, *data);
    EXPECT_EQ(testing::LhasaLh5::Decode(std::span(block).subspan(kLzhHeaderBytes), data->size()),
              *data);
  }
}

TEST(LzhEncoder, BlocksFollowAChangeInTheData) {
  // Text, then noise: the run of codes that holds both is split where its halves cost less,
  // so the whole costs little more than the two parts compressed on their own (one block
  // over both would cost about 1 KB more).
  const auto text = testing::Lh5Text(32768);
  const auto noise = testing::Lh5Random(32768, 8);
  auto both = text;
  both.insert(both.end(), noise.begin(), noise.end());
  EXPECT_LE(LzhEncode(both).size(), LzhEncode(text).size() + LzhEncode(noise).size() + 400);
}

TEST(LzhEncoder, CodeLengthsStayWithinSixteenBitsAndFormACompleteCode) {
  // Fibonacci frequencies make a Huffman tree as deep as there are symbols.
  std::vector<uint32_t> fibonacci(40);
  fibonacci[0] = fibonacci[1] = 1;
  for (size_t k = 2; k < fibonacci.size(); ++k) fibonacci[k] = fibonacci[k - 1] + fibonacci[k - 2];
  std::vector<uint32_t> sparse(510, 0);  // a few used among many unused
  sparse[3] = 5;
  sparse[300] = 1;
  sparse[509] = 1;
  std::vector<uint32_t> flat(510, 9);
  struct Case {
    const char* name;
    std::vector<uint32_t> freq;
    unsigned expectedLongest;
  };
  for (const Case& c : {Case{"fibonacci", fibonacci, 16}, Case{"sparse", sparse, 2},
                        Case{"flat 510", flat, 9}, Case{"two", {0, 4, 0, 1}, 1}}) {
    SCOPED_TRACE(c.name);
    const auto lengths = Lh5CodeLengths(c.freq);
    ASSERT_EQ(lengths.size(), c.freq.size());
    uint64_t kraft = 0;
    unsigned longest = 0;
    for (size_t s = 0; s < lengths.size(); ++s) {
      EXPECT_EQ(lengths[s] == 0, c.freq[s] == 0) << "symbol " << s;
      if (lengths[s] != 0) kraft += uint64_t{1} << (16 - lengths[s]);
      longest = std::max<unsigned>(longest, lengths[s]);
      for (size_t t = 0; t < lengths.size(); ++t) {
        if (c.freq[t] > c.freq[s] && c.freq[s] != 0) {
          EXPECT_LE(lengths[t], lengths[s]);
        }
      }
    }
    EXPECT_EQ(kraft, uint64_t{1} << 16);
    EXPECT_EQ(longest, c.expectedLongest);
  }
  EXPECT_EQ(Lh5CodeLengths(std::vector<uint32_t>{0, 7, 0}), (std::vector<uint8_t>{0, 0, 0}));
}

}  // namespace
}  // namespace vortline::image

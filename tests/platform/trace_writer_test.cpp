// The compact bus trace: polls and loops fold, every distinct command byte stays on its line.
#include "platform/sim/trace_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace vortline::sim {
namespace {

// Feeds a trace writer invented bus accesses and checks the text it produces, in full and in
// compact form. A small recorder supplies the clock and an in-memory stream, and reading the text
// back flushes whatever the writer still holds. The compact tests pull in two directions: polls
// and loops must shrink to a few lines, while a new command or identifier byte must stay visible.
// This base is added to each memory offset, so offset 0x5555 is traced as FFFC5555.
constexpr uint32_t kBase = 0xFFFC0000;

// A trace writer into memory, fed with accesses one microsecond apart.
class Recorded {
 public:
  explicit Recorded(bool compact) {
    // The stream allocates the buffer and updates text_ and size_ only on a flush or close.
    file_ = open_memstream(&text_, &size_);
    writer_.SetCompact(compact);
    writer_.SetFile(file_);
  }
  ~Recorded() {
    // Closing comes first because the stream may still write to the buffer; after that the buffer
    // is the caller's to free.
    std::fclose(file_);
    std::free(text_);
  }
  void Write(uint32_t offset, uint8_t value) {
    // The clock moves before the access is recorded, so the first one is stamped 1000 ns, not 0.
    writer_.Access(now_ += 1000, AccessKind::MemoryWrite, kBase + offset, 1, value);
  }
  void Read(uint32_t offset, uint8_t value) {
    writer_.Access(now_ += 1000, AccessKind::MemoryRead, kBase + offset, 1, value);
  }
  void In(uint16_t port, uint8_t value) {
    writer_.Access(now_ += 1000, AccessKind::PortIn, port, 1, value);
  }
  // A JEDEC byte program polled on DQ6 for `pairs` read pairs, as a J4 module sends it.
  void Program(uint32_t offset, uint8_t data, int pairs) {
    Write(0x5555, 0xAA);
    Write(0x2AAA, 0x55);
    Write(0x5555, 0xA0);
    Write(offset, data);
    for (int i = 0; i < pairs; ++i) {
      In(0x61, static_cast<uint8_t>(i & 1 ? 0x10 : 0x00));
      Read(offset, 0x40);
      Read(offset, 0x00);
    }
  }
  void Note(const std::string& line) { writer_.Note(line); }
  std::string Text() {
    // The writer goes first so that a fold still being counted gets its line; fflush then brings
    // text_ and size_ up to date.
    writer_.Flush();
    std::fflush(file_);
    return std::string(text_, size_);
  }
  size_t Lines() {
    const std::string t = Text();
    return static_cast<size_t>(std::count(t.begin(), t.end(), '\n'));
  }

 private:
  TraceWriter writer_;
  std::FILE* file_ = nullptr;
  char* text_ = nullptr;
  size_t size_ = 0;
  uint64_t now_ = 0;
};

bool Has(const std::string& text, const std::string& fragment) {
  return text.find(fragment) != std::string::npos;
}

TEST(TraceWriter, FullFormWritesEveryAccess) {
  Recorded r(/*compact=*/false);
  for (int i = 0; i < 100; ++i) r.Read(0, 0xFF);
  EXPECT_EQ(r.Lines(), 100u);
  EXPECT_TRUE(Has(r.Text(), "        1000 ns  rd 8 mem  FFFC0000 = FF\n"));
}

TEST(TraceWriter, APollIsOneLineWithItsCountSpanAndLastValue) {
  Recorded r(/*compact=*/true);
  r.Write(0x1000, 0x30);
  // These 500 reads and the final 0xFF make x501. The write took 1000 ns, so the reads run from
  // 2000 to 502000, a span of 500000.
  for (int i = 0; i < 500; ++i) r.Read(0x1000, i % 2 ? 0x00 : 0x40);
  r.Read(0x1000, 0xFF);
  const std::string t = r.Text();
  EXPECT_TRUE(Has(t, "wr 8 mem  FFFC1000 = 30\n")) << t;
  EXPECT_TRUE(Has(t, "        2000 ns  rd 8 mem  FFFC1000 = 40..FF  x501 over 500000 ns\n")) << t;
  EXPECT_EQ(r.Lines(), 2u) << t;
}

TEST(TraceWriter, AProgramLoopIsItsFirstByteAndOneRepeatLine) {
  Recorded r(/*compact=*/true);
  // The poll takes three to five pairs: inner loops of different lengths still fold.
  for (uint32_t i = 0; i < 4096; ++i) r.Program(i, static_cast<uint8_t>(i * 7), 3 + i % 3);
  const std::string t = r.Text();
  // The loop makes 65,533 accesses: four writes per byte, plus three reads for each of 16,383
  // pairs.
  EXPECT_LT(r.Lines(), 20u) << t;
  EXPECT_TRUE(Has(t, "wr 8 mem  FFFC5555 = A0\n")) << t;
  EXPECT_TRUE(Has(t, "wr 8 mem  FFFC0000 = 00\n")) << t;
  EXPECT_TRUE(Has(t, "more time(s)")) << t;
  EXPECT_TRUE(Has(t, "moving through the addresses")) << t;
}

TEST(TraceWriter, ADifferentCommandInsideALoopKeepsItsLine) {
  Recorded r(/*compact=*/true);
  auto erase = [&](uint32_t offset, uint8_t command) {
    for (int b : {0xAA, 0x55, 0x80, 0xAA, 0x55}) {
      // 0x55 goes to 0x2AAA and the other prefix bytes to 0x5555.
      r.Write(b == 0x55 ? 0x2AAA : 0x5555, static_cast<uint8_t>(b));
    }
    r.Write(offset, command);
    for (int i = 0; i < 50; ++i) r.Read(offset, i % 2 ? 0x00 : 0x40);
  };
  for (uint32_t s = 0; s < 16; ++s) erase(s * 0x1000, 0x30);
  erase(0x5555, 0x10);  // chip erase at the command address: must not read as another sector
  // Same addresses, prefix and polling as the first sixteen; only the command value differs, so
  // folding has to compare it.
  for (uint32_t s = 0; s < 16; ++s) erase(s * 0x1000, 0x50);
  const std::string t = r.Text();
  EXPECT_TRUE(Has(t, "wr 8 mem  FFFC0000 = 30\n")) << t;
  EXPECT_TRUE(Has(t, "wr 8 mem  FFFC5555 = 10\n")) << t;
  EXPECT_TRUE(Has(t, "= 50\n")) << t;
  EXPECT_LT(r.Lines(), 60u) << t;
}

TEST(TraceWriter, BothIdentifierBytesStayOnTheirOwnLines) {
  Recorded r(/*compact=*/true);
  r.Write(0x5555, 0xAA);
  r.Write(0x2AAA, 0x55);
  r.Write(0x5555, 0x90);
  r.Read(0, 0xDA);
  r.Read(1, 0xC1);
  r.Read(2, 0xFE);
  const std::string t = r.Text();
  EXPECT_TRUE(Has(t, "rd 8 mem  FFFC0000 = DA\n")) << t;
  EXPECT_TRUE(Has(t, "rd 8 mem  FFFC0001 = C1\n")) << t;
  EXPECT_TRUE(Has(t, "rd 8 mem  FFFC0002 = FE\n")) << t;
}

TEST(TraceWriter, ACompareLoopFoldsButAShortReadSequenceDoesNot) {
  Recorded r(/*compact=*/true);
  // The addresses step by one while the values vary. The first read keeps its line and the other
  // 127 become the repeat line, hence two lines.
  for (uint32_t i = 0; i < 128; ++i) r.Read(0x1000 + i, static_cast<uint8_t>(i * 7));
  std::string t = r.Text();
  EXPECT_TRUE(Has(t, "rd 8 mem  FFFC1000 = 00\n")) << t;
  EXPECT_TRUE(Has(t, "127 more time(s)")) << t;
  EXPECT_EQ(r.Lines(), 2u) << t;
  Recorded s(/*compact=*/true);
  for (uint32_t i = 0; i < 5; ++i) s.Read(0x2000 + i, static_cast<uint8_t>(0x30 + i));
  t = s.Text();
  EXPECT_EQ(s.Lines(), 5u) << t;
  EXPECT_TRUE(Has(t, "rd 8 mem  FFFC2004 = 34\n")) << t;
}

TEST(TraceWriter, ANoteComesAfterEverythingBeforeIt) {
  Recorded r(/*compact=*/true);
  for (int i = 0; i < 10; ++i) r.Read(0, 0xFF);
  r.Note("VIOLATION here");
  r.Read(0, 0xFF);
  const std::string t = r.Text();
  ASSERT_NE(t.find("x10"), std::string::npos) << t;
  EXPECT_LT(t.find("x10"), t.find("VIOLATION here")) << t;
  // The folded line has its count after FF, so "= FF" directly before a line end matches only the
  // single read made after the note. That read must not join the ten before it.
  EXPECT_LT(t.find("VIOLATION here"), t.rfind("= FF\n")) << t;
}

}  // namespace
}  // namespace vortline::sim

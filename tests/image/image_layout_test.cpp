// Identification record, module chain walks and extraction, and the Award records, on fixture
// images and on hand-made chains.
#include "image/image_layout.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "image/bios_file_check.h"
#include "tools/fixtures/bios_fixture.h"

namespace vortline::image {
namespace {

using fixtures::BiosImageOptions;
using fixtures::BuildBiosImage;
using fixtures::FixtureModule;

fixtures::BuiltImage Build(const BiosImageOptions& options) {
  std::string error;
  auto built = BuildBiosImage(options, &error);
  EXPECT_TRUE(built) << error;
  return built ? std::move(*built) : fixtures::BuiltImage{};
}

TEST(QuendalId, FoundWithItsRecord) {
  const auto image = Build({});
  const auto id = FindQuendalId(image.bytes);
  ASSERT_TRUE(id);
  EXPECT_EQ(id->position, image.quendalIdOffset);
  EXPECT_EQ(id->record.FirstModuleSegment(), 0x8000);
  EXPECT_EQ(id->record.FirstModuleOffset(), 0x1000);
  EXPECT_EQ(std::memcmp(id->record.CompareBytes().data(), "VT01", 4), 0);
  EXPECT_EQ(FindQuendalSignature(image.bytes), image.quendalIdOffset);
}

TEST(QuendalId, SearchBounds) {
  // "QUENDALC" starting in the last 8 bytes is not found by FindQuendalId, in the last 16 not by
  // FindQuendalSignature; a record cut by the end reads as zeros past it.
  const size_t size = 4096;
  for (const size_t at : {size - 17, size - 16, size - 9, size - 8}) {
    std::vector<uint8_t> image(size, 0x11);
    std::memcpy(&image[at], "QUENDALC", 8);
    const auto id = FindQuendalId(image);
    EXPECT_EQ(id.has_value(), at < size - 8) << at;
    EXPECT_EQ(FindQuendalSignature(image).has_value(), at < size - 16) << at;
    if (id) {
      EXPECT_EQ(id->position, at);
      EXPECT_EQ(id->record.bytes[size - 1 - at], 0x11);
      if (at + kQuendalIdRecordBytes > size) {
        EXPECT_EQ(id->record.bytes[21], 0);
      }
    }
  }
}

TEST(ImageModules, StandardChainFindsEachTypeIncludingTheLast) {
  const auto image = Build({});
  ASSERT_EQ(image.moduleOffsets.size(), 3u);
  EXPECT_EQ(FindImageModule(image.bytes, 1), image.moduleOffsets[0]);
  EXPECT_EQ(FindImageModule(image.bytes, 3), image.moduleOffsets[1]);
  EXPECT_EQ(FindImageModule(image.bytes, 2), image.moduleOffsets[2]);  // next = FFFF:FFFF
  EXPECT_FALSE(FindImageModule(image.bytes, 4));
  EXPECT_TRUE(ReadImageModuleHeader(image.bytes, image.moduleOffsets[2]).EndsChain());
}

TEST(ImageModules, ExtractStoredAndCompressed) {
  const auto modules = fixtures::StandardModules();
  for (const uint32_t size : {0x20000u, 0x40000u, 0x60000u, 0x80000u, 0x100000u}) {
    SCOPED_TRACE(size);
    BiosImageOptions options;
    options.sizeBytes = size;
    const auto image = Build(options);
    for (const FixtureModule& m : modules) {
      std::vector<uint8_t> low(0x10000, 0xEE);
      const uint16_t length = ExtractImageModule(image.bytes, m.type, low);
      EXPECT_EQ(length, m.data.size()) << "type " << int{m.type};
      EXPECT_TRUE(std::equal(m.data.begin(), m.data.end(), low.begin() + m.loadOffset));
      EXPECT_EQ(low[m.loadOffset + m.data.size()], 0xEE);
      if (m.loadOffset > 0) {
        EXPECT_EQ(low[m.loadOffset - 1], 0xEE);
      }
    }
  }
}

TEST(ImageModules, StoredLengthIsTheStoredSizeCompressedIsTheDecodersCount) {
  // A stored module's header size wins over its data; a compressed one's length is what the
  // block expands to, whatever the header's stored size says.
  std::vector<FixtureModule> modules = {
      {5, false, 0, std::vector<uint8_t>(300, 0x42), std::nullopt},
      {6, true, 0, std::vector<uint8_t>(0x3000, 0x24), std::nullopt},
  };
  BiosImageOptions options;
  options.modules = modules;
  auto image = Build(options);
  std::vector<uint8_t> low(0x10000);
  EXPECT_EQ(ExtractImageModule(image.bytes, 5, low), 300);
  EXPECT_EQ(ExtractImageModule(image.bytes, 6, low), 0x3000);
  // The header's stored size of the compressed module is ignored.
  image.bytes[image.moduleOffsets[1] + 4] = 0x34;
  EXPECT_EQ(ExtractImageModule(image.bytes, 6, low), 0x3000);
}

TEST(ImageModules, ExpandedMultipleOfSixtyFourKilobytesReadsAsAbsent) {
  BiosImageOptions options;
  options.modules =
      std::vector<FixtureModule>{{2, true, 0, std::vector<uint8_t>(0x10000, 0x5A), std::nullopt}};
  const auto image = Build(options);
  std::vector<uint8_t> low(0x10000);
  EXPECT_EQ(ExtractImageModule(image.bytes, 2, low), 0);
  EXPECT_EQ(low, std::vector<uint8_t>(0x10000, 0x5A));  // written whole, counted as 0
}

TEST(ImageModules, ModuleThatDoesNotFitItsDestinationIsAbsentAndWritesNothing) {
  BiosImageOptions options;
  options.modules = std::vector<FixtureModule>{
      {2, true, 0x100, std::vector<uint8_t>(0x10000 - 0x80, 0x5A), std::nullopt},
      {3, false, 0xFF00, std::vector<uint8_t>(0x101, 0x33), std::nullopt},
      {4, false, 0xFF00, std::vector<uint8_t>(0x100, 0x44), std::nullopt}};
  const auto image = Build(options);
  std::vector<uint8_t> low(0x10000, 0xEE);
  EXPECT_EQ(ExtractImageModule(image.bytes, 2, low), 0);
  EXPECT_EQ(ExtractImageModule(image.bytes, 3, low), 0);
  EXPECT_EQ(low, std::vector<uint8_t>(0x10000, 0xEE));
  EXPECT_EQ(ExtractImageModule(image.bytes, 4, low), 0x100);  // ends exactly at 64 KB
  EXPECT_EQ(low[0xFFFF], 0x44);
}

// A 256 KB image (base 0xC0000) with hand-made headers.
struct HandChain {
  std::vector<uint8_t> image = std::vector<uint8_t>(0x40000, 0);
  HandChain(uint16_t firstSegment, uint16_t firstOffset) {
    std::memcpy(&image[0x40], "QUENDALC", 8);
    Put16(0x40 + 18, firstOffset);
    Put16(0x40 + 20, firstSegment);
  }
  void Put16(size_t at, uint16_t v) {
    image[at] = static_cast<uint8_t>(v);
    image[at + 1] = static_cast<uint8_t>(v >> 8);
  }
  void Header(size_t at, uint16_t nextSegment, uint16_t nextOffset, uint8_t type) {
    Put16(at, nextOffset);
    Put16(at + 2, nextSegment);
    Put16(at + 4, 4);
    image[at + 6] = type;
    image[at + 7] = 0x80;
  }
};

TEST(ImageModules, WalkEndsOnLoopsAndWildPointers) {
  {  // A loop of two headers without the wanted type.
    HandChain c(0xC000, 0x1000);
    c.Header(0x1000, 0xC000, 0x2000, 1);
    c.Header(0x2000, 0xC000, 0x1000, 3);
    EXPECT_FALSE(FindImageModule(c.image, 2));
    EXPECT_EQ(FindImageModule(c.image, 3), 0x2000u);
  }
  {  // A lead-in of four headers into a loop of six; the last header of the loop has type 7.
    HandChain c(0xC000, 0x1000);
    for (unsigned k = 0; k < 10; ++k) {
      const unsigned next = k == 9 ? 0x1000 + 4 * 0x100 : 0x1000 + (k + 1) * 0x100;
      c.Header(0x1000 + k * 0x100, 0xC000, static_cast<uint16_t>(next), k == 9 ? 7 : 1);
    }
    EXPECT_EQ(FindImageModule(c.image, 7), 0x1900u);
    EXPECT_FALSE(FindImageModule(c.image, 2));
  }
  {  // A header that points at itself.
    HandChain c(0xC000, 0x1000);
    c.Header(0x1000, 0xC000, 0x1000, 1);
    EXPECT_FALSE(FindImageModule(c.image, 2));
  }
  {  // Pointers below the image, past its end, and a header cut by the end.
    HandChain below(0xB000, 0xFFF0);  // 0xBFFF0 is below the base 0xC0000
    EXPECT_FALSE(FindImageModule(below.image, 1));
    HandChain past(0xC000, 0x1000);
    past.Header(0x1000, 0xFFFF, 0x0010, 1);  // 0x100000: one past the image
    EXPECT_FALSE(FindImageModule(past.image, 2));
    HandChain cut(0xFFFF, 0x0000);           // 0xFFFF0: header needs 12 bytes, 16 remain
    cut.Header(0x3FFF0, 0xFFFF, 0x0008, 1);  // -> 0xFFFF8: 8 bytes remain
    EXPECT_EQ(FindImageModule(cut.image, 1), 0x3FFF0u);
    EXPECT_FALSE(FindImageModule(cut.image, 2));
  }
  {  // Stored data running past the end of the image.
    HandChain c(0xFFFF, 0x0000);
    c.Header(0x3FFF0, 0xFFFF, 0xFFFF, 2);
    c.Put16(0x3FFF0 + 4, 8);
    std::vector<uint8_t> low(0x10000);
    EXPECT_EQ(ExtractImageModule(c.image, 2, low), 0);
    c.Put16(0x3FFF0 + 4, 4);
    EXPECT_EQ(ExtractImageModule(c.image, 2, low), 4);
  }
  EXPECT_FALSE(FindImageModule(std::vector<uint8_t>(0x1000, 0), 1));  // no record at all
}

TEST(ImageModules, RealModeBase) {
  EXPECT_EQ(RealModeImageBase(0x20000), 0xE0000u);
  EXPECT_EQ(RealModeImageBase(0x40000), 0xC0000u);
  EXPECT_EQ(RealModeImageBase(0x60000), 0xA0000u);
  EXPECT_EQ(RealModeImageBase(0x80000), 0x80000u);
  EXPECT_EQ(RealModeImageBase(0x100000), 0u);
}

TEST(AwardRecords, FoundWithTheirFields) {
  BiosImageOptions options;
  options.family = fixtures::BiosFamily::Award;
  options.sizeBytes = 0x40000;
  options.bs1Flags = 0x01;
  options.bbssDmiOffset = 0x2000;
  const auto image = Build(options);
  EXPECT_EQ(ClassifyBiosImage(image.bytes), BiosImageFamily::Award);
  const auto bs1 = FindBs1Record(image.bytes);
  ASSERT_TRUE(bs1);
  EXPECT_EQ(bs1->position, image.bs1Offset);
  EXPECT_EQ(bs1->flags, 0x01);
  const auto bbss = FindBbssRecord(image.bytes);
  ASSERT_TRUE(bbss);
  EXPECT_EQ(bbss->position, image.bbssOffset);
  EXPECT_EQ(kBbssDmiBase + bbss->dmiBlockOffset, image.awardDmiBlockOffset);
  EXPECT_FALSE(FindQuendalId(image.bytes));
}

TEST(AwardRecords, SearchBoundIsSixteenBytesBeforeTheEnd) {
  for (const size_t at : {4096 - 17, 4096 - 16}) {
    std::vector<uint8_t> image(4096, 0);
    std::memcpy(&image[at], "*BBSS*", 6);
    std::memcpy(&image[at - 100], "*BS1", 4);
    std::memcpy(&image[at + 10], "*BS1", 4);
    EXPECT_EQ(FindBbssRecord(image).has_value(), at == 4096 - 17);
    ASSERT_TRUE(FindBs1Record(image));
    EXPECT_EQ(FindBs1Record(image)->position, at - 100);
  }
  std::vector<uint8_t> image(4096, 0);
  std::memcpy(&image[4096 - 19], "*BBSS*", 6);
  image[4095] = 0x34;  // the word at 18: its high byte lies past the end
  EXPECT_EQ(FindBbssRecord(image)->dmiBlockOffset, 0x0034);
}

}  // namespace
}  // namespace vortline::image

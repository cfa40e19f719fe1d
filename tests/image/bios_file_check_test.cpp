// Family classification, the size rules, the tag and board-identity checks and the byte sum.
#include "image/bios_file_check.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace vortline::image {
namespace {

std::vector<uint8_t> WithWords(size_t size, std::vector<std::pair<size_t, std::string>> words) {
  std::vector<uint8_t> area(size, 0xFF);
  for (const auto& [at, word] : words) std::memcpy(&area[at], word.data(), word.size());
  return area;
}

TEST(ClassifyBiosImage, FirstVendorWordDecides) {
  struct Case {
    const char* name;
    std::vector<uint8_t> area;
    BiosImageFamily expected;
  };
  const Case cases[] = {
      {"none", WithWords(4096, {}), BiosImageFamily::Unknown},
      {"quendal", WithWords(4096, {{100, "QUENDAL"}}), BiosImageFamily::Quendal},
      {"award before quendal", WithWords(4096, {{50, "Award"}, {60, "QUENDAL"}}),
       BiosImageFamily::Award},
      {"phoenix before award", WithWords(4096, {{10, "Phoenix"}, {600, "Award"}}),
       BiosImageFamily::Phoenix},
      {"word at size - 17 is seen", WithWords(4096, {{4096 - 17, "Award"}}),
       BiosImageFamily::Award},
      {"word in the last 16 bytes is not", WithWords(4096, {{4096 - 16, "QUENDAL"}}),
       BiosImageFamily::Unknown},
      {"case matters", WithWords(4096, {{5, "AWARD"}, {20, "phoenix"}}), BiosImageFamily::Unknown},
      {"shorter than 16 bytes", WithWords(12, {{0, "Award"}}), BiosImageFamily::Unknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyBiosImage(c.area), c.expected) << c.name;
  }
}

TEST(SizeRule, Interactive) {
  const uint32_t part = 0x80000;
  EXPECT_EQ(CheckFileSizeInteractive(part, part), SizeRuleResult::Pass);
  EXPECT_EQ(CheckFileSizeInteractive(part + 1, part), SizeRuleResult::TooLarge);
  EXPECT_EQ(CheckFileSizeInteractive(2 * part, part), SizeRuleResult::TooLarge);
  EXPECT_EQ(CheckFileSizeInteractive(part / 2, part), SizeRuleResult::TooSmall);
  EXPECT_EQ(CheckFileSizeInteractive(0, part), SizeRuleResult::TooSmall);
}

TEST(SizeRule, CommandLine) {
  const uint32_t part = 0x40000;
  struct Case {
    uint32_t file;
    bool ite;
    SizeRuleResult expected;
  };
  const Case cases[] = {
      {part, false, SizeRuleResult::Pass},
      {part, true, SizeRuleResult::Pass},
      {2 * part, false, SizeRuleResult::TooLarge},
      {part / 2, false, SizeRuleResult::TooSmall},
      {2 * part, true, SizeRuleResult::Pass},
      {part / 2, true, SizeRuleResult::Pass},
      {part + 0x10000, false, SizeRuleResult::Incorrect},
      {part + 0x10000, true, SizeRuleResult::Incorrect},
      {4 * part, true, SizeRuleResult::Incorrect},
      {0, false, SizeRuleResult::Incorrect},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CheckFileSizeCommandLine(c.file, part, c.ite), c.expected)
        << c.file << (c.ite ? " with" : " without") << " ITE8888 transfer";
  }
  // Twice a 2 GB part does not wrap around to pass.
  EXPECT_EQ(CheckFileSizeCommandLine(0, 0x80000000U, false), SizeRuleResult::Incorrect);
}

std::vector<uint8_t> Segment() {
  return std::vector<uint8_t>(0x10000, 0xFF);
}

void PutTag(std::vector<uint8_t>& area, size_t at, const std::string& tag16) {
  std::memcpy(&area[at], "_TG_", 4);
  std::memcpy(&area[at + 4], tag16.data(), 16);
}

TEST(CheckBiosTag, ComparesTheSixteenBytesAfterTheFirstTag) {
  auto running = Segment();
  auto module = Segment();
  PutTag(running, 0x200, "BOARD-0001-REV-A");
  PutTag(module, 0x2400, "BOARD-0001-REV-A");
  EXPECT_TRUE(CheckBiosTag(running, module));

  PutTag(module, 0x100, "BOARD-0002-REV-A");  // an earlier tag in the module decides
  EXPECT_FALSE(CheckBiosTag(running, module));
}

TEST(CheckBiosTag, MissingTagFails) {
  auto running = Segment();
  auto module = Segment();
  EXPECT_FALSE(CheckBiosTag(running, module));
  PutTag(running, 0x200, "BOARD-0001-REV-A");
  EXPECT_FALSE(CheckBiosTag(running, module));
  EXPECT_FALSE(CheckBiosTag(module, running));
}

TEST(CheckBiosTag, TagOnlyInTheModuleBeyondSixtyFourKilobytesIsNotSeen) {
  auto running = Segment();
  PutTag(running, 0x200, "BOARD-0001-REV-A");
  std::vector<uint8_t> module(0x20000, 0);
  PutTag(module, 0x10000, "BOARD-0001-REV-A");
  EXPECT_FALSE(CheckBiosTag(running, module));
  // A tag starting at 65536 - 5 is still searched; its bytes past 64 KB read as 0.
  std::vector<uint8_t> edge(0x10000, 0);
  std::memcpy(&edge[0x10000 - 5], "_TG_", 4);
  auto expected = FindBiosTag(edge);
  ASSERT_TRUE(expected);
  EXPECT_EQ((*expected)[0], 0);
  std::memcpy(&edge[0x10000 - 4], "_TG_", 4);  // 65536 - 4 is past the bound
  std::memset(&edge[0x10000 - 5], 0, 1);
  EXPECT_FALSE(FindBiosTag(edge));
}

TEST(CheckBoardId, EitherPositionMatches) {
  auto running = Segment();
  const uint8_t id[8] = {'B', 'O', 'A', 'R', 'D', '-', '0', '7'};
  std::memcpy(&running[kRunningBoardIdOffset], id, 8);

  std::vector<uint8_t> file512(0x80000, 0xFF);
  EXPECT_FALSE(CheckBoardId(running, file512));
  std::memcpy(&file512[kBoardIdOffset512K], id, 8);
  EXPECT_TRUE(CheckBoardId(running, file512));

  std::vector<uint8_t> file512Low(0x80000, 0xFF);
  std::memcpy(&file512Low[kBoardIdOffset256K], id, 8);
  EXPECT_TRUE(CheckBoardId(running, file512Low));

  std::vector<uint8_t> file256(0x40000, 0xFF);
  std::memcpy(&file256[kBoardIdOffset256K], id, 8);
  EXPECT_TRUE(CheckBoardId(running, file256));

  // A 128 KB file has neither position inside it.
  EXPECT_FALSE(CheckBoardId(running, std::vector<uint8_t>(0x20000, 0xFF)));
  // The 8 bytes at 0x3FFE8 of a 1 MB image count as well.
  std::vector<uint8_t> file1m(0x100000, 0);
  std::memcpy(&file1m[kBoardIdOffset256K], id, 8);
  EXPECT_TRUE(CheckBoardId(running, file1m));
  file1m[kBoardIdOffset256K + 7] = '8';
  EXPECT_FALSE(CheckBoardId(running, file1m));
}

TEST(ByteSums, FileChecksumReadsTheWholeFileFromTheStart) {
  std::vector<uint8_t> bytes(70000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 7 + 3);
  uint32_t sum = 0;
  for (const uint8_t b : bytes) sum += b;
  EXPECT_EQ(ByteSum16(bytes), static_cast<uint16_t>(sum));

  std::FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);  // position is now at the end
  EXPECT_EQ(FileChecksum16(f), static_cast<uint16_t>(sum));
  std::fclose(f);
  EXPECT_FALSE(FileChecksum16(nullptr));
}

}  // namespace
}  // namespace vortline::image

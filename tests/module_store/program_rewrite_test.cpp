// The program-file rewrites over a made-up program file (bytes, the collection block, the font
// block, more bytes with a second pair of signatures): what lands where, what stays, and that
// every refusal and every failed step leaves the file byte for byte as it was.
#include "modules/store/program_rewrite.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "tests/module_store/store_fixture.h"

namespace vortline::modules {
namespace {

using test::Block;
using test::Bytes;
using test::ScratchDirectory;

constexpr size_t kPrefixBytes = 5000;
constexpr size_t kCollectionAt = kPrefixBytes;
constexpr size_t kFontAt = kCollectionAt + kCollectionSizeBytes;
constexpr size_t kSuffixAt = kFontAt + kFontBlockSizeBytes;

using Font = std::array<uint8_t, kFontBlockSizeBytes>;

Font MakeFont(uint8_t seed) {
  Font font{};
  std::memcpy(font.data(), "#FDB", 4);
  for (size_t i = kFontBlockHeaderSizeBytes; i < 2000; ++i)
    font[i] = static_cast<uint8_t>(i + seed);
  return font;
}

// Code-like bytes, then the two blocks, then more bytes holding later copies of both signatures:
// only the first ones are the blocks.
Bytes MakeProgram(const Block& block, const Font& font) {
  Bytes bytes(kPrefixBytes, 0);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<uint8_t>(i * 13 % 251);
  bytes.insert(bytes.end(), block.begin(), block.end());
  bytes.insert(bytes.end(), font.begin(), font.end());
  Bytes suffix(3000, 0xCC);
  std::memcpy(suffix.data() + 100, "#FMF", 4);
  std::memcpy(suffix.data() + 200, "#FDB", 4);
  bytes.insert(bytes.end(), suffix.begin(), suffix.end());
  return bytes;
}

class ProgramRewriteTest : public ::testing::Test {
 protected:
  ProgramRewriteTest()
      : block_(test::BuiltinCollection()),
        loaded_(block_),
        font_(MakeFont(1)),
        program_(dir_.File("vortline")),
        original_(MakeProgram(block_, font_)) {
    test::WriteBytes(program_, original_);
    ::chmod(program_.c_str(), 0751);
  }

  Bytes Program() const { return test::ReadBytes(program_); }
  mode_t Mode() const {
    struct stat status {};
    ::stat(program_.c_str(), &status);
    return status.st_mode & 07777;
  }
  // The file is as the test made it, and nothing but it is in the directory.
  void ExpectUntouched() const {
    EXPECT_TRUE(Program() == original_);
    EXPECT_EQ(Mode(), 0751u);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"vortline"});
  }

  ScratchDirectory dir_;
  Block block_;
  LoadedCollection loaded_;  // what the file holds at the start
  Font font_;
  std::string program_;
  Bytes original_;
};

TEST_F(ProgramRewriteTest, SaveWholeReplacesTheFirstBlockAndKeepsTheRest) {
  CollectionHeader header = ReadCollectionHeader(block_.data());
  header.savedSwitches = 0x41;
  block_[20000] ^= 0xFF;
  WriteCollectionHeader(block_.data(), header);

  ASSERT_TRUE(SaveCollection(block_, SaveMode::SaveWhole, program_, loaded_).Done());
  Bytes expected = original_;
  std::copy(block_.begin(), block_.end(), expected.begin() + kCollectionAt);
  EXPECT_TRUE(Program() == expected);
  EXPECT_EQ(Mode(), 0751u);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"vortline"});
}

TEST_F(ProgramRewriteTest, SaveHeaderWritesExactlyTheHeaderBytes) {
  for (uint32_t i = 4; i < kCollectionHeaderSizeBytes; ++i) block_[i] ^= 0x5A;
  block_[kCollectionHeaderSizeBytes] ^= 0xFF;  // a module byte: not the header's to write

  ASSERT_TRUE(SaveCollection(block_, SaveMode::SaveHeader, program_, loaded_).Done());
  const Bytes saved = Program();
  ASSERT_EQ(saved.size(), original_.size());
  std::vector<size_t> changed;
  for (size_t i = 0; i < saved.size(); ++i) {
    if (saved[i] != original_[i]) changed.push_back(i);
  }
  ASSERT_EQ(changed.size(), kCollectionHeaderSizeBytes - 4);  // the signature is the same
  EXPECT_EQ(changed.front(), kCollectionAt + 4);
  EXPECT_EQ(changed.back(), kCollectionAt + kCollectionHeaderSizeBytes - 1);
}

TEST_F(ProgramRewriteTest, SaveFontBlockReplacesTheFirstFontBlock) {
  const Font font = MakeFont(77);
  ASSERT_TRUE(SaveFontBlock(font, program_).Done());
  Bytes expected = original_;
  std::copy(font.begin(), font.end(), expected.begin() + kFontAt);
  EXPECT_TRUE(Program() == expected);
}

TEST_F(ProgramRewriteTest, ALinkedProgramIsReplacedBehindItsLink) {
  const std::string link = dir_.File("link");
  ASSERT_EQ(::symlink("vortline", link.c_str()), 0);
  block_[300] ^= 0xFF;
  ASSERT_TRUE(SaveCollection(block_, SaveMode::SaveWhole, link, loaded_).Done());
  struct stat status {};
  ASSERT_EQ(::lstat(link.c_str(), &status), 0);
  EXPECT_TRUE(S_ISLNK(status.st_mode));
  EXPECT_EQ(Program()[kCollectionAt + 300], block_[300]);
}

// Program files the rewrite must refuse, each left as it was.
TEST_F(ProgramRewriteTest, RefusedProgramFilesStayAsTheyWere) {
  const auto without = [](Bytes bytes, size_t at) {
    bytes[at] = '%';
    return bytes;
  };
  struct Case {
    const char* name;
    Bytes contents;
  };
  const Case cases[] = {
      {"no collection signature anywhere",
       without(without(original_, kCollectionAt), kSuffixAt + 100)},
      {"collection signature too near the end",
       [&] {
         Bytes b(original_.begin(), original_.begin() + kCollectionAt);
         b.insert(b.end(), block_.begin(), block_.begin() + 1000);
         return b;
       }()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::WriteBytes(program_, c.contents);
    const StoreResult result = SaveCollection(block_, SaveMode::SaveWhole, program_, loaded_);
    EXPECT_EQ(result.status, StoreStatus::ProgramFile);
    EXPECT_EQ(StoreErrorNumber(result.status), 15);
    EXPECT_FALSE(result.detail.empty());
    EXPECT_TRUE(Program() == c.contents);
    EXPECT_EQ(dir_.Names(), std::vector<std::string>{"vortline"});
  }
  test::WriteBytes(program_, without(original_, kFontAt));
  EXPECT_EQ(SaveFontBlock(font_, program_).status, StoreStatus::ProgramFile);
}

TEST_F(ProgramRewriteTest, AProgramFileLongerThanTheLimitIsRefused) {
  ASSERT_EQ(::truncate(program_.c_str(), static_cast<off_t>(kProgramFileLimitBytes + 1)), 0);
  const Bytes head = test::ReadBytes(program_);
  EXPECT_EQ(SaveCollection(block_, SaveMode::SaveWhole, program_, loaded_).status,
            StoreStatus::ProgramFile);
  EXPECT_EQ(std::filesystem::file_size(program_), kProgramFileLimitBytes + 1);
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"vortline"});
}

TEST_F(ProgramRewriteTest, AMissingProgramFileIsReported) {
  const StoreResult result =
      SaveCollection(block_, SaveMode::SaveHeader, dir_.File("gone"), loaded_);
  EXPECT_EQ(result.status, StoreStatus::ProgramFile);
  EXPECT_NE(result.detail.find("gone"), std::string::npos);
}

// Failures after the new file exists: a full disk half way, a flush that fails, a rename that
// cannot be done. The old file stays whole and the new one goes.
int gWriteCalls = 0;
ssize_t WriteThenDiskFull(int fd, const void* data, size_t size) {
  if (gWriteCalls++ > 0) {
    errno = ENOSPC;
    return -1;
  }
  return ::write(fd, data, size / 2);
}
int FailingFsync(int) {
  errno = EIO;
  return -1;
}
int FailingRename(const char*, const char*) {
  errno = EXDEV;
  return -1;
}

TEST_F(ProgramRewriteTest, AFailedStepLeavesTheProgramFileWhole) {
  struct Case {
    const char* name;
    ProgramFileIo io;
    const char* reason;
  };
  ProgramFileIo diskFull, badFlush, badRename;
  diskFull.write = WriteThenDiskFull;
  badFlush.fsync = FailingFsync;
  badRename.rename = FailingRename;
  const Case cases[] = {{"disk full", diskFull, "No space left"},
                        {"flush", badFlush, "Input/output error"},
                        {"rename", badRename, "cross-device"}};
  block_[1234] ^= 0xFF;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    gWriteCalls = 0;
    const StoreResult result = SaveCollection(block_, SaveMode::SaveWhole, program_, loaded_, c.io);
    EXPECT_EQ(result.status, StoreStatus::ProgramFile);
    EXPECT_NE(result.detail.find(c.reason), std::string::npos) << result.detail;
    ExpectUntouched();
  }
}

TEST_F(ProgramRewriteTest, ImportTakesTheWholeBlockOfTheOtherFile) {
  // Another sound block: other saved switches, another status text, other code bytes.
  Block other = test::BuiltinCollection();
  CollectionHeader header = ReadCollectionHeader(other.data());
  header.savedSwitches = 0x7F;
  header.statusText[0] = 'X';
  WriteCollectionHeader(other.data(), header);
  other[30000] ^= 0xAB;
  const std::string source = dir_.File("other");
  test::WriteBytes(source, MakeProgram(other, MakeFont(9)));

  Block memory = block_;
  ASSERT_TRUE(ImportCollection(memory, source, program_, loaded_).Done());
  EXPECT_TRUE(memory == other);
  Bytes expected = original_;
  std::copy(other.begin(), other.end(), expected.begin() + kCollectionAt);
  EXPECT_TRUE(Program() == expected);  // the font block is not part of an import
}

TEST_F(ProgramRewriteTest, RefusedOrFailedImportsChangeNothing) {
  const std::string source = dir_.File("other");
  const Bytes sound = MakeProgram(test::BuiltinCollection(), font_);
  Bytes noSignature = sound;
  noSignature[kCollectionAt] = '%';
  noSignature[kSuffixAt + 100] = '%';
  const Bytes cutShort(sound.begin(), sound.begin() + kCollectionAt + kCollectionSizeBytes - 1);
  Bytes damaged = sound;
  StoreU16(damaged.data() + kCollectionAt + collection_offsets::kModuleCount, 133);
  struct Case {
    const char* name;
    const Bytes* contents;  // nothing: the source does not exist
    bool programWithoutBlock;
    StoreStatus status;
    uint8_t errorNumber;
  };
  const Case cases[] = {
      {"source missing", nullptr, false, StoreStatus::FileNotFound, 3},
      {"source without collection", &noSignature, false, StoreStatus::NotFlashUtility, 24},
      {"source block cut short", &cutShort, false, StoreStatus::NotFlashUtility, 24},
      {"source block damaged", &damaged, false, StoreStatus::NotFlashUtility, 24},
      {"program file without collection", &sound, true, StoreStatus::ProgramFile, 15},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove(source);
    if (c.contents != nullptr) test::WriteBytes(source, *c.contents);
    Bytes program = original_;
    if (c.programWithoutBlock) program[kCollectionAt] = program[kSuffixAt + 100] = '%';
    test::WriteBytes(program_, program);

    Block memory = block_;
    memory[5000] ^= 0xFF;  // the source's block differs from memory in this byte
    const Block before = memory;
    const StoreResult result = ImportCollection(memory, source, program_, loaded_);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(StoreErrorNumber(result.status), c.errorNumber);
    EXPECT_TRUE(memory == before);
    EXPECT_TRUE(Program() == program);
  }
}

// Two sessions read the same collection; the first one saves (whole). The second one's save,
// whole or header only, then finds another block in the file and writes nothing: neither the
// first one's chain undone nor a header over a chain it does not belong to. A session that
// read the new block saves as before, and a session's own save is what it expects next.
TEST_F(ProgramRewriteTest, ASaveAfterAnotherSessionsSaveIsRefused) {
  Block first = block_;
  first[20000] ^= 0xFF;
  CollectionHeader header = ReadCollectionHeader(first.data());
  header.moduleCount = static_cast<uint16_t>(header.moduleCount - 1);
  WriteCollectionHeader(first.data(), header);
  LoadedCollection firstLoaded(block_);
  ASSERT_TRUE(SaveCollection(first, SaveMode::SaveWhole, program_, firstLoaded).Done());
  const Bytes afterFirst = Program();

  for (const SaveMode mode : {SaveMode::SaveWhole, SaveMode::SaveHeader}) {
    SCOPED_TRACE(mode == SaveMode::SaveWhole ? "whole" : "header");
    Block second = block_;
    second[4] ^= 0x01;
    second[30000] ^= 0x01;
    const StoreResult refused = SaveCollection(second, mode, program_, loaded_);
    EXPECT_EQ(refused.status, StoreStatus::CollectionChanged);
    EXPECT_EQ(StoreErrorNumber(refused.status), 15);
    EXPECT_NE(refused.detail.find("another session"), std::string::npos) << refused.detail;
    EXPECT_TRUE(Program() == afterFirst);
    EXPECT_TRUE(loaded_.Bytes()[20000] == block_[20000]) << "the refusal moved what it expects";
  }
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"vortline"});

  // The first session saves again, header and then whole: each of its saves is what it finds.
  first[5] ^= 0x01;
  ASSERT_TRUE(SaveCollection(first, SaveMode::SaveHeader, program_, firstLoaded).Done());
  first[25000] ^= 0x01;
  ASSERT_TRUE(SaveCollection(first, SaveMode::SaveWhole, program_, firstLoaded).Done());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), Program().begin() + kCollectionAt));

  // An import is a whole save too.
  const std::string source = dir_.File("other");
  test::WriteBytes(source, original_);
  Block memory = block_;
  EXPECT_EQ(ImportCollection(memory, source, program_, loaded_).status,
            StoreStatus::CollectionChanged);
  EXPECT_TRUE(memory == block_);
}

// Several programs save the collection they all read at once: the directory's lock lets them
// through one by one, so exactly one finds the block it read and the others are refused; the
// file holds that one's block whole.
TEST_F(ProgramRewriteTest, ConcurrentSavesLeaveOneWholeBlock) {
  constexpr int kSavers = 4;
  std::vector<pid_t> savers;
  for (int i = 0; i < kSavers; ++i) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      Block mine = block_;
      std::fill(mine.begin() + 10000, mine.begin() + 30000, static_cast<uint8_t>(i + 1));
      const StoreResult r = SaveCollection(mine, SaveMode::SaveWhole, program_, loaded_);
      ::_exit(r.Done() ? 0 : r.status == StoreStatus::CollectionChanged ? 1 : 2);
    }
    savers.push_back(child);
  }
  int saved = 0, refused = 0;
  for (const pid_t child : savers) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), 2) << "a save failed for another reason";
    saved += WEXITSTATUS(status) == 0;
    refused += WEXITSTATUS(status) == 1;
  }
  EXPECT_EQ(saved, 1);
  EXPECT_EQ(refused, kSavers - 1);
  const Bytes file = Program();
  const uint8_t winner = file[kCollectionAt + 10000];
  EXPECT_TRUE(std::all_of(file.begin() + kCollectionAt + 10000,
                          file.begin() + kCollectionAt + 30000,
                          [&](uint8_t b) { return b == winner; }));
  EXPECT_EQ(dir_.Names(), std::vector<std::string>{"vortline"});
}

// A rewrite that finds the directory locked by another one past its wait writes nothing.
TEST_F(ProgramRewriteTest, ALockedDirectoryIsRefusedAfterTheWait) {
  const int held = ::open(dir_.path().c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  ProgramFileIo noWait;
  noWait.lockWaitMs = 0;
  block_[300] ^= 0xFF;
  const StoreResult result = SaveCollection(block_, SaveMode::SaveWhole, program_, loaded_, noWait);
  EXPECT_EQ(result.status, StoreStatus::ProgramFile);
  EXPECT_NE(result.detail.find("being rewritten by another program"), std::string::npos)
      << result.detail;
  EXPECT_EQ(SaveFontBlock(MakeFont(5), program_, noWait).status, StoreStatus::ProgramFile);
  ::close(held);
  ExpectUntouched();
  EXPECT_TRUE(SaveCollection(block_, SaveMode::SaveWhole, program_, loaded_, noWait).Done());
}

// The new files of rewrites killed before their rename go at the next rewrite; other names,
// and anything under such a name that is not a plain file, stay.
TEST_F(ProgramRewriteTest, LeftoversOfKilledRewritesAreRemoved) {
  for (const char* name : {".vortline.Ab12Cd", ".vortline.ZZZZZZ"}) {
    test::WriteBytes(dir_.File(name), Bytes(100, 1));
  }
  for (const char* name :
       {".vortline.lock", ".vortline.Ab12Cde", ".other.Ab12Cd", "vortline.Ab12Cd"}) {
    test::WriteBytes(dir_.File(name), Bytes(10, 2));
  }
  ASSERT_EQ(::mkdir(dir_.File(".vortline.dir123").c_str(), 0755), 0);
  ASSERT_TRUE(SaveFontBlock(MakeFont(3), program_).Done());
  std::vector<std::string> names = dir_.Names();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names,
            (std::vector<std::string>{".other.Ab12Cd", ".vortline.Ab12Cde", ".vortline.dir123",
                                      ".vortline.lock", "vortline", "vortline.Ab12Cd"}));
}

TEST_F(ProgramRewriteTest, FontDataGoesBehindTheHeaderUpToItsLimit) {
  Font memory = font_;
  const Bytes data(kFontDataLimitBytes, 0x3C);
  ASSERT_TRUE(ReplaceFontData(memory, data, program_).Done());
  EXPECT_EQ(std::memcmp(memory.data(), font_.data(), kFontBlockHeaderSizeBytes), 0);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), memory.begin() + kFontBlockHeaderSizeBytes));
  const Bytes saved = Program();
  EXPECT_TRUE(std::equal(memory.begin(), memory.end(), saved.begin() + kFontAt));

  // Shorter data replaces only its own length; the rest of the old data stays.
  const Font longer = memory;
  ASSERT_TRUE(ReplaceFontData(memory, Bytes(10, 0x11), program_).Done());
  EXPECT_EQ(memory[kFontBlockHeaderSizeBytes + 9], 0x11);
  EXPECT_EQ(memory[kFontBlockHeaderSizeBytes + 10], longer[kFontBlockHeaderSizeBytes + 10]);
}

TEST_F(ProgramRewriteTest, FontDataThatDoesNotFitOrCannotBeSavedChangesNothing) {
  Font memory = font_;
  const StoreResult tooLarge = ReplaceFontData(memory, Bytes(kFontDataLimitBytes + 1, 1), program_);
  EXPECT_EQ(tooLarge.status, StoreStatus::FontTooLarge);
  EXPECT_TRUE(memory == font_);
  ExpectUntouched();

  ProgramFileIo diskFull;
  diskFull.write = WriteThenDiskFull;
  gWriteCalls = 0;
  EXPECT_EQ(ReplaceFontData(memory, Bytes(100, 1), program_, diskFull).status,
            StoreStatus::ProgramFile);
  EXPECT_TRUE(memory == font_);
  ExpectUntouched();
}

}  // namespace
}  // namespace vortline::modules

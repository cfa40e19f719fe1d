// Insert, delete and export over a copy of the built-in collection: where modules land, how the
// links and counts follow, and that every refusal leaves block and header as they were.
#include "modules/store/module_edits.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/module_store/store_fixture.h"

namespace vortline::modules {
namespace {

using test::Block;
using test::Bytes;
using test::ModuleFile;
using test::ReadChain;
using test::ScratchDirectory;

constexpr uint16_t kBuiltinModules = 55;

class ModuleEditsTest : public ::testing::Test {
 protected:
  ModuleEditsTest()
      : block_(test::BuiltinCollection()), header_(ReadCollectionHeader(block_.data())) {}

  std::string Put(const std::string& name, const Bytes& bytes) {
    const std::string path = dir_.File(name);
    test::WriteBytes(path, bytes);
    return path;
  }
  uint32_t Free() const { return static_cast<uint32_t>(CollectionFreeSpace(block_)); }

  ScratchDirectory dir_;
  Block block_;
  CollectionHeader header_;
};

TEST_F(ModuleEditsTest, BuiltinStoreIsWhatTheTestsExpect) {
  ASSERT_EQ(header_.moduleCount, kBuiltinModules);
  ASSERT_GE(Free(), 1600u);  // room for the modules the inserts below add
  test::ExpectPackedChain(block_);
}

// Inserting at every kind of position: the new module stands at its index, the others keep their
// order and bytes, the chain stays packed and linked, and the count of its kind goes up.
TEST_F(ModuleEditsTest, InsertPutsTheModuleAtItsIndexAndMovesTheRest) {
  struct Case {
    uint16_t index;
    uint16_t kind;
  };
  for (const Case c : {Case{0, 1}, Case{3, 0}, Case{30, 1}, Case{kBuiltinModules, 1}}) {
    SCOPED_TRACE(::testing::Message() << "index " << c.index);
    Block block = test::BuiltinCollection();
    CollectionHeader header = ReadCollectionHeader(block.data());
    const test::Chain before = ReadChain(block);
    const Bytes file = ModuleFile(300, c.kind, static_cast<uint8_t>(c.index));

    ASSERT_TRUE(InsertModule(block, header, c.index, Put("new.mod", file)).Done());

    test::Chain expected = before;
    expected.modules.insert(expected.modules.begin() + c.index, test::AsStored(file));
    EXPECT_EQ(ReadChain(block).modules, expected.modules);
    test::ExpectPackedChain(block);
    EXPECT_EQ(header.moduleCount, kBuiltinModules + 1);
    EXPECT_EQ(header.chipsetCount, 6 + (c.kind == 0 ? 1 : 0));
    EXPECT_EQ(header.flashCount, 49 + (c.kind == 1 ? 1 : 0));
    // The block's own header is the caller's to write.
    EXPECT_EQ(ReadCollectionHeader(block.data()).moduleCount, kBuiltinModules);
  }
}

TEST_F(ModuleEditsTest, InsertAtIndexZeroMovesAllModulesBehindTheNewOne) {
  const Block before = block_;
  const uint16_t size = 1600;
  ASSERT_TRUE(InsertModule(block_, header_, 0, Put("a.mod", ModuleFile(size, 1, 9))).Done());

  const ModuleHeader first = ReadModuleHeader(block_.data() + kCollectionHeaderSizeBytes);
  EXPECT_EQ(first.link, kCollectionHeaderSizeBytes);
  EXPECT_EQ(first.moduleSize, size);
  const uint32_t oldEnd = kCollectionSizeBytes - static_cast<uint32_t>(CollectionFreeSpace(before));
  // Everything behind the new module is the old chain, byte for byte, apart from the links.
  const test::Chain chain = ReadChain(block_);
  ASSERT_EQ(chain.modules.size(), kBuiltinModules + 1u);
  EXPECT_EQ(chain.offsets[1], kCollectionHeaderSizeBytes + size);
  EXPECT_EQ(chain.links.back(), 0u);  // the old last module is still the last
  EXPECT_EQ(chain.offsets.back() + chain.modules.back().size(), oldEnd + size);
}

TEST_F(ModuleEditsTest, AppendLinksThePreviousLastAndMovesNothing) {
  const Block before = block_;
  const test::Chain chainBefore = ReadChain(before);
  const uint32_t lastOffset = chainBefore.offsets.back();
  const uint32_t end = kCollectionSizeBytes - Free();
  ASSERT_TRUE(
      InsertModule(block_, header_, kBuiltinModules, Put("a.mod", ModuleFile(100, 1, 1))).Done());

  EXPECT_EQ(ReadModuleHeader(block_.data() + lastOffset).link, lastOffset);
  EXPECT_EQ(ReadModuleHeader(block_.data() + end).link, 0u);
  // No byte before the new module changed but the old last module's link.
  for (uint32_t i = 0; i < end; ++i) {
    if (i >= lastOffset && i < lastOffset + 4) continue;
    ASSERT_EQ(block_[i], before[i]) << "offset " << i;
  }
}

TEST_F(ModuleEditsTest, InsertFillsTheCollectionToTheLastByte) {
  const auto room = static_cast<uint16_t>(Free());
  ASSERT_TRUE(InsertModule(block_, header_, 10, Put("a.mod", ModuleFile(room, 1, 2))).Done());
  EXPECT_EQ(Free(), 0u);
  test::ExpectPackedChain(block_);
}

// Every refusal of an insert, each from an otherwise sound starting point; none of them may touch
// the block or the caller's header.
TEST_F(ModuleEditsTest, InsertRefusalsChangeNothing) {
  const auto withMark = [](Bytes file, const char* mark) {
    std::memcpy(file.data(), mark, 4);
    return file;
  };
  const auto withKind = [](Bytes file, uint16_t kind) {
    StoreU16(file.data() + module_offsets::kModuleKind, kind);
    return file;
  };
  const auto withEntries = [](Bytes file, uint32_t a, uint32_t b) {
    StoreU32(file.data() + module_offsets::kEntryA, a);
    StoreU32(file.data() + module_offsets::kEntryB, b);
    return file;
  };
  const auto longer = [](Bytes file, size_t extra) {
    file.resize(file.size() + extra, 0x90);
    return file;
  };
  const auto room = static_cast<uint16_t>(Free());
  // A file as long as the low 16 bits of its size say, but 64 KB longer.
  Bytes wrapped = longer(ModuleFile(100, 1, 3), 0x10000);
  struct Case {
    const char* name;
    Bytes file;
    uint16_t index;
    StoreStatus status;
    uint8_t errorNumber;
  };
  const Case cases[] = {
      {"collection mark", withMark(ModuleFile(200, 1, 1), "#FMF"), 0, StoreStatus::ModuleFormat,
       13},
      {"one byte too long", longer(ModuleFile(200, 1, 1), 1), 0, StoreStatus::ModuleSize, 12},
      {"one byte too short",
       [] {
         Bytes f = ModuleFile(200, 1, 1);
         f.pop_back();
         return f;
       }(),
       0, StoreStatus::ModuleSize, 12},
      {"size wraps at 64 KB", wrapped, 0, StoreStatus::ModuleSize, 12},
      {"kind 2", withKind(ModuleFile(200, 1, 1), 2), 0, StoreStatus::ModuleId, 14},
      {"size below the header", ModuleFile(59, 1, 1), 0, StoreStatus::ModuleTooSmall, 12},
      {"empty file", Bytes{}, 0, StoreStatus::ModuleFormat, 13},
      // Entry offsets outside the module's code: detection would run the next header.
      {"header only", ModuleFile(60, 1, 1), 0, StoreStatus::ModuleFormat, 13},
      {"entryB at its end", withEntries(ModuleFile(200, 1, 1), 60, 200), 0,
       StoreStatus::ModuleFormat, 13},
      {"entryA in the header", withEntries(ModuleFile(200, 0, 1), 12, 60), 0,
       StoreStatus::ModuleFormat, 13},
      {"one byte more than is free", ModuleFile(static_cast<uint16_t>(room + 1), 1, 1), 0,
       StoreStatus::CollectionFull, 12},
      {"index past the chain", ModuleFile(200, 1, 1), kBuiltinModules + 1,
       StoreStatus::NoSuchModule, 14},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Block before = block_;
    CollectionHeader header = header_;
    const StoreResult result = InsertModule(block_, header, c.index, Put("bad.mod", c.file));
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(StoreErrorNumber(result.status), c.errorNumber);
    EXPECT_TRUE(block_ == before);
    EXPECT_EQ(header.moduleCount, header_.moduleCount);
    EXPECT_EQ(header.flashCount, header_.flashCount);
  }
  CollectionHeader header = header_;
  EXPECT_EQ(InsertModule(block_, header, 0, dir_.File("missing.mod")).status,
            StoreStatus::FileNotFound);
}

TEST_F(ModuleEditsTest, InsertAndDeleteRefuseAChainThatLeavesTheBlock) {
  // The last module claims more bytes than the block has behind it.
  const uint32_t last = ReadChain(block_).offsets.back();
  StoreU16(block_.data() + last + module_offsets::kModuleSize, 0xF000);
  const Block before = block_;
  CollectionHeader header = header_;
  EXPECT_EQ(InsertModule(block_, header, 0, Put("a.mod", ModuleFile(100, 1, 1))).status,
            StoreStatus::CollectionDamaged);
  EXPECT_EQ(DeleteModule(block_, header, 0).status, StoreStatus::CollectionDamaged);
  EXPECT_TRUE(block_ == before);
  EXPECT_EQ(header.moduleCount, header_.moduleCount);
}

TEST_F(ModuleEditsTest, DeleteClosesTheGapAndCountsTheKind) {
  struct Case {
    uint16_t index;
    int chipsets, flashes;
  };
  for (const Case c : {Case{0, 5, 49}, Case{20, 6, 48}, Case{kBuiltinModules - 1, 6, 48}}) {
    SCOPED_TRACE(::testing::Message() << "index " << c.index);
    Block block = test::BuiltinCollection();
    CollectionHeader header = ReadCollectionHeader(block.data());
    test::Chain expected = ReadChain(block);
    expected.modules.erase(expected.modules.begin() + c.index);

    ASSERT_TRUE(DeleteModule(block, header, c.index).Done());
    EXPECT_EQ(ReadChain(block).modules, expected.modules);
    test::ExpectPackedChain(block);
    EXPECT_EQ(header.moduleCount, kBuiltinModules - 1);
    EXPECT_EQ(header.chipsetCount, c.chipsets);
    EXPECT_EQ(header.flashCount, c.flashes);
  }
}

TEST_F(ModuleEditsTest, DeleteLastGivesThePreviousModuleLinkZero) {
  const test::Chain before = ReadChain(block_);
  const uint32_t previous = before.offsets[kBuiltinModules - 2];
  const uint32_t freeBefore = Free();
  ASSERT_TRUE(DeleteModule(block_, header_, kBuiltinModules - 1).Done());
  EXPECT_EQ(ReadModuleHeader(block_.data() + previous).link, 0u);
  EXPECT_EQ(Free(), freeBefore + before.modules.back().size());
}

TEST_F(ModuleEditsTest, DeleteRefusesAnIndexWithoutModule) {
  const Block before = block_;
  EXPECT_EQ(DeleteModule(block_, header_, kBuiltinModules).status, StoreStatus::NoSuchModule);
  EXPECT_TRUE(block_ == before);
  EXPECT_EQ(header_.moduleCount, kBuiltinModules);
}

// Down to an empty collection and back: an empty collection is zeros behind its header, and the
// first module inserted into it starts at offset 240 with link 0.
TEST_F(ModuleEditsTest, DeletingEveryModuleLeavesAnEmptyCollectionThatTakesInserts) {
  while (header_.moduleCount > 0) ASSERT_TRUE(DeleteModule(block_, header_, 0).Done());
  EXPECT_EQ(header_.chipsetCount, 0);
  EXPECT_EQ(header_.flashCount, 0);
  EXPECT_EQ(CollectionSize(block_), 0u);

  const Bytes file = ModuleFile(120, 0, 4);
  ASSERT_TRUE(InsertModule(block_, header_, 0, Put("a.mod", file)).Done());
  const test::Chain chain = ReadChain(block_);
  ASSERT_EQ(chain.modules.size(), 1u);
  EXPECT_EQ(chain.offsets[0], kCollectionHeaderSizeBytes);
  EXPECT_EQ(chain.links[0], 0u);
  EXPECT_EQ(chain.modules[0], test::AsStored(file));
  EXPECT_EQ(header_.chipsetCount, 1);
}

// An exported module is the module with the file mark for its link, and inserting it where it
// was taken from gives back the very same block.
TEST_F(ModuleEditsTest, ExportThenDeleteThenInsertRestoresTheBlock) {
  for (const uint16_t index : {uint16_t{0}, uint16_t{26}, uint16_t{kBuiltinModules - 1}}) {
    SCOPED_TRACE(::testing::Message() << "index " << index);
    const Block original = test::BuiltinCollection();
    Block block = original;
    CollectionHeader header = ReadCollectionHeader(block.data());
    const std::string path = dir_.File("out.mod");

    ASSERT_TRUE(ExtractModule(block, header, index, path).Done());
    EXPECT_TRUE(block == original);
    const Bytes file = test::ReadBytes(path);
    const std::optional<WalkedModule> m = FindModule(original, index);
    ASSERT_TRUE(m.has_value());
    ASSERT_EQ(file.size(), m->header.moduleSize);
    EXPECT_EQ(std::memcmp(file.data(), "$FMF", 4), 0);
    EXPECT_TRUE(std::equal(file.begin() + 4, file.end(), original.begin() + m->offset + 4));

    ASSERT_TRUE(DeleteModule(block, header, index).Done());
    ASSERT_TRUE(InsertModule(block, header, index, path).Done());
    // Bytes past the chain end keep what the delete left there, so compare the chain and header.
    EXPECT_EQ(ReadChain(block).modules, ReadChain(original).modules);
    test::ExpectPackedChain(block);
    EXPECT_EQ(header.moduleCount, kBuiltinModules);
    EXPECT_EQ(header.chipsetCount, 6);
    EXPECT_EQ(header.flashCount, 49);
  }
}

TEST_F(ModuleEditsTest, ExportRefusals) {
  EXPECT_EQ(ExtractModule(block_, header_, kBuiltinModules, dir_.File("x.mod")).status,
            StoreStatus::NoSuchModule);
  const StoreResult noDirectory = ExtractModule(block_, header_, 0, dir_.File("none/x.mod"));
  EXPECT_EQ(noDirectory.status, StoreStatus::FileCreation);
  EXPECT_EQ(StoreErrorNumber(noDirectory.status), 2);
  EXPECT_TRUE(dir_.Names().empty());
}

TEST_F(ModuleEditsTest, ExportTargetExistsForAnyExistingFile) {
  EXPECT_FALSE(ExportTargetExists(dir_.File("x.mod")));
  test::WriteBytes(dir_.File("x.mod"), {});
  ::chmod(dir_.File("x.mod").c_str(), 0444);
  EXPECT_TRUE(ExportTargetExists(dir_.File("x.mod")));
}

}  // namespace
}  // namespace vortline::modules

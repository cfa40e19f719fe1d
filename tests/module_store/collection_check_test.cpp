// The whole-block check of an imported collection, on the built-in block and on that block
// damaged one way at a time: each damage is refused with a line saying where and what.
#include "modules/store/collection_check.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "tests/module_store/store_fixture.h"

namespace vortline::modules {
namespace {

namespace mo = module_offsets;
namespace co = collection_offsets;
using test::Block;

// Offset of the module at chain position `index` of the built-in block.
uint32_t ModuleOffset(const Block& block, uint16_t index) {
  return FindModule(block, index)->offset;
}

TEST(CollectionCheck, TheBuiltInBlockAndAnEmptyOnePass) {
  std::string problem;
  const Block builtin = test::BuiltinCollection();
  EXPECT_TRUE(CheckCollectionBlock(builtin, problem)) << problem;

  Block empty{};
  std::copy_n(builtin.begin(), 4, empty.begin());
  EXPECT_TRUE(CheckCollectionBlock(empty, problem)) << problem;
}

struct Damage {
  const char* name;
  std::function<void(Block&)> apply;
  const char* says;
};

TEST(CollectionCheck, EachDamageIsRefusedWithWhereAndWhat) {
  const Block builtin = test::BuiltinCollection();
  const uint16_t count = ReadCollectionHeader(builtin.data()).moduleCount;
  const uint32_t third = ModuleOffset(builtin, 3);
  const uint32_t last = ModuleOffset(builtin, static_cast<uint16_t>(count - 1));
  const auto u16 = [](Block& b, uint32_t at, uint16_t v) { StoreU16(b.data() + at, v); };
  const auto u32 = [](Block& b, uint32_t at, uint32_t v) { StoreU32(b.data() + at, v); };
  const uint16_t thirdSize = LoadU16(builtin.data() + third + mo::kModuleSize);
  const Damage damages[] = {
      {"no signature", [](Block& b) { b[0] = '%'; }, "collection signature"},
      {"a module count of 133", [&](Block& b) { u16(b, co::kModuleCount, 133); },
       "header counts 133 modules"},
      {"kinds miscounted",
       [&](Block& b) {
         u16(b, co::kChipsetCount,
             static_cast<uint16_t>(LoadU16(b.data() + co::kChipsetCount) + 1));
         u16(b, co::kFlashCount, static_cast<uint16_t>(LoadU16(b.data() + co::kFlashCount) - 1));
       },
       "the chain holds 55 (6 chipset, 49 flash)"},
      {"a module below a header's size", [&](Block& b) { u16(b, third + mo::kModuleSize, 59); },
       "module 3 at offset"},
      {"the last module past the block", [&](Block& b) { u16(b, last + mo::kModuleSize, 0xF000); },
       "run past the end of the block"},
      {"a kind of 2", [&](Block& b) { u16(b, third + mo::kModuleKind, 2); }, "kind 2 is neither"},
      {"an identify entry past the module",
       [&](Block& b) { u32(b, third + mo::kEntryA, thirdSize); }, "lies outside its code"},
      {"an entry in the header", [&](Block& b) { u32(b, third + mo::kEntryB, 12); },
       "entry offset 0xC lies outside"},
      {"a chain end in the middle", [&](Block& b) { u32(b, third + mo::kLink, 0); },
       "the chain holds 4"},
      {"no chain end", [&](Block& b) { u32(b, last + mo::kLink, last); }, "module 55 at offset"},
      {"no modules counted, code behind the header",
       [&](Block& b) {
         u16(b, co::kModuleCount, 0);
         u16(b, co::kChipsetCount, 0);
         u16(b, co::kFlashCount, 0);
       },
       "counts no modules"},
  };
  for (const Damage& d : damages) {
    SCOPED_TRACE(d.name);
    Block block = builtin;
    d.apply(block);
    std::string problem;
    EXPECT_FALSE(CheckCollectionBlock(block, problem));
    EXPECT_NE(problem.find(d.says), std::string::npos) << problem;
  }
}

}  // namespace
}  // namespace vortline::modules

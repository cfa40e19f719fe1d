// The built-in collection against the table of shipped modules, the walk over hand-made
// blocks, FindModule and the information report.
#include "modules/collection.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "modules/builtin_store.h"

namespace vortline::modules {
namespace {

struct Row {
  const char* brand;
  const char* code;
  uint16_t vendor, device, sbVendorOrGeometry, sbDeviceOrGeometry;
};

constexpr uint16_t Geo(unsigned bootKb, unsigned nvramKb) {
  return static_cast<uint16_t>((bootKb / 8) | ((nvramKb / 4) << 8));
}
constexpr uint16_t Size(unsigned sizeKb, unsigned volts) {
  return static_cast<uint16_t>((sizeKb / 64) | ((volts == 12 ? 1 : 0) << 8));
}

// The shipped store in chain order: chipsets with their bridge identities, then the parts.
const Row kShipped[] = {
    {"Intel", "8086", 0x8086, 0x1250, 0x8086, 0x7000},
    {"VIA", "1106", 0x1106, 0x0691, 0x1106, 0x0586},
    {"AMD", "1022", 0x1022, 0x700E, 0x1106, 0x0686},
    {"ALi", "10B9", 0x10B9, 0x1541, 0x10B9, 0x1533},
    {"SiS", "1039", 0x1039, 0x0730, 0x1039, 0x0008},
    {"RCC", "CNB30LE/OSB4", 0x1166, 0x0009, 0x1166, 0x0200},
    {"Intel", "N82802AC_1", 0x89, 0xAC, Geo(64, 64), Size(1024, 12)},
    {"Intel", "N82802AB_1", 0x89, 0xAD, Geo(64, 64), Size(512, 12)},
    {"EON", "29F002T/NT", 0x1C, 0x92, Geo(16, 8), Size(256, 5)},
    {"FUJITSU", "MBM29F002T", 0x04, 0xB0, Geo(16, 8), Size(256, 5)},
    {"ATMEL", "49F002T", 0x1F, 0x08, Geo(16, 8), Size(256, 5)},
    {"ATMEL", "49F001T", 0x1F, 0x04, Geo(16, 8), Size(128, 5)},
    {"ATMEL", "29C020", 0x1F, 0xDA, Geo(16, 8), Size(256, 5)},
    {"ATMEL", "29C010", 0x1F, 0xD5, Geo(8, 4), Size(128, 5)},
    {"Bright(W)", "BM29F040_V1", 0xAD, 0x40, Geo(64, 64), Size(512, 5)},
    {"SGS-THOMSON", "M29F002T", 0x20, 0xB0, Geo(16, 8), Size(256, 5)},
    {"SGS-THOMSON", "M50FW040_2", 0x20, 0x2C, Geo(64, 64), Size(512, 5)},
    {"Winbond", "49V002P", 0xDA, 0xB0, Geo(32, 8), Size(256, 5)},
    {"Winbond", "29C040", 0xDA, 0x46, Geo(16, 8), Size(512, 5)},
    {"Winbond", "29C020", 0xDA, 0x45, Geo(16, 8), Size(256, 5)},
    {"Winbond", "29EE011", 0xDA, 0xC1, Geo(8, 4), Size(128, 5)},
    {"Winbond", "49F002U", 0xDA, 0x0B, Geo(16, 8), Size(256, 5)},
    {"Winbond", "49V002P_V1", 0xDA, 0xB0, Geo(16, 8), Size(256, 5)},
    {"Winbond", "49V002F_V1", 0xDA, 0x32, Geo(16, 8), Size(256, 5)},
    {"SST", "29EE020", 0xBF, 0x10, Geo(16, 8), Size(256, 5)},
    {"SST", "29EE010", 0xBF, 0x07, Geo(8, 4), Size(128, 5)},
    {"SST", "39SF020", 0xBF, 0xB6, Geo(16, 8), Size(256, 5)},
    {"SST", "39SF010", 0xBF, 0xB5, Geo(8, 4), Size(128, 5)},
    {"SST", "49LF002A_2", 0xBF, 0x57, Geo(16, 8), Size(256, 5)},
    {"SST", "49LF004_3", 0xBF, 0x58, Geo(64, 64), Size(512, 5)},
    {"SST", "49LF004A_2", 0xBF, 0x60, Geo(64, 64), Size(512, 5)},
    {"SST", "39SF040", 0xBF, 0xB7, Geo(16, 8), Size(512, 5)},
    {"MOSEL VITELIC", "V29C51002T", 0x40, 0x02, Geo(16, 8), Size(256, 5)},
    {"MOSEL VITELIC", "V29C51001T", 0x40, 0x01, Geo(8, 4), Size(128, 5)},
    {"MXIC", "29F004T", 0xC2, 0x45, Geo(16, 8), Size(512, 5)},
    {"MXIC", "29F002T/NT", 0xC2, 0xB0, Geo(16, 8), Size(256, 5)},
    {"MXIC", "29F001T", 0xC2, 0x18, Geo(8, 4), Size(128, 5)},
    {"MXIC", "28F2000PPC", 0xC2, 0x2A, Geo(16, 16), Size(256, 12)},
    {"MXIC", "28F2000TPC", 0xC2, 0x3C, Geo(16, 8), Size(256, 12)},
    {"MXIC", "28F1000PPC", 0xC2, 0x1A, Geo(8, 4), Size(128, 12)},
    {"MXIC", "29F022T/NT", 0xC2, 0x36, Geo(16, 8), Size(256, 5)},
    {"MXIC", "29F040", 0xC2, 0xA4, Geo(64, 64), Size(512, 5)},
    {"Intel", "28F001BX-T", 0x89, 0x94, Geo(8, 4), Size(128, 12)},
    {"Intel", "28F002BX-T", 0x89, 0x7C, Geo(16, 8), Size(256, 12)},
    {"Intel", "28F004BX-T", 0x89, 0x78, Geo(16, 8), Size(512, 12)},
    {"PMC", "PM29F002T", 0x9D, 0x1D, Geo(16, 8), Size(256, 5)},
    {"EON", "29F002T/NT", 0x1C, 0x92, Geo(16, 8), Size(256, 5)},
    {"AMIC", "A29002L", 0x37, 0x8C, Geo(16, 8), Size(256, 5)},
    {"HYUNDAI", "29F002T", 0xAD, 0xB0, Geo(16, 8), Size(256, 5)},
    {"HYUNDAI", "29F040", 0xAD, 0xA4, Geo(64, 64), Size(512, 5)},
    {"SyncMOS", "29C51002T_V1", 0x42, 0x02, Geo(16, 8), Size(256, 5)},
    {"SyncMOS", "29C51004T_V1", 0x42, 0x03, Geo(16, 8), Size(512, 5)},
    {"SST", "49LF003A_1", 0xBF, 0x1B, Geo(64, 8), Size(384, 5)},
    {"SST", "49LF004 (3M)", 0xBF, 0x58, Geo(64, 8), Size(384, 5)},
    {"SST", "49LF004A (3M)", 0xBF, 0x60, Geo(64, 8), Size(384, 5)},
};

TEST(BuiltinCollection, HeaderHoldsTheShippedValues) {
  const auto block = ModuleCollection();
  const CollectionHeader h = ReadCollectionHeader(block.data());
  EXPECT_EQ(0, std::memcmp(h.signature.data(), "#FMF", 4));
  EXPECT_EQ(h.moduleCount, 55);
  EXPECT_EQ(h.chipsetCount, 6);
  EXPECT_EQ(h.flashCount, 49);
  EXPECT_EQ(h.savedSwitches, 0x00000333u);
  EXPECT_EQ(h.menuMask, 0xFFFF);
  EXPECT_EQ(h.statusText[0], 0xFF);
  EXPECT_EQ(h.statusText[1], 0xFF);
  for (size_t i = 2; i < h.statusText.size(); ++i) ASSERT_EQ(h.statusText[i], 0) << i;
  EXPECT_EQ(CollectionSignature(), h.signature);
}

TEST(BuiltinCollection, ModulesFollowTheTableInChainOrder) {
  const auto block = ModuleCollection();
  std::vector<WalkedModule> walked;
  WalkCollection(block, [&](const WalkedModule& m) {
    walked.push_back(m);
    return true;
  });
  ASSERT_EQ(walked.size(), std::size(kShipped));
  uint32_t expectedOffset = kCollectionHeaderSizeBytes;
  for (size_t i = 0; i < walked.size(); ++i) {
    const Row& row = kShipped[i];
    const ModuleHeader& h = walked[i].header;
    SCOPED_TRACE(testing::Message() << "module " << i << " " << row.brand << " " << row.code);
    EXPECT_EQ(walked[i].offset, expectedOffset);
    EXPECT_EQ(h.Brand(), row.brand);
    EXPECT_EQ(h.Code(), row.code);
    EXPECT_EQ(h.moduleKind, i < 6 ? 0 : 1);
    EXPECT_EQ(h.vendorId, row.vendor);
    EXPECT_EQ(h.deviceId, row.device);
    EXPECT_EQ(h.sbVendorId, row.sbVendorOrGeometry);
    EXPECT_EQ(h.sbDeviceId, row.sbDeviceOrGeometry);
    EXPECT_EQ(h.entryA, kModuleHeaderSizeBytes);
    EXPECT_GT(h.entryB, kModuleHeaderSizeBytes);
    EXPECT_LT(h.entryB, h.moduleSize);
    EXPECT_EQ(h.switches, 0u);
    EXPECT_EQ(h.serviceEntry, 0u);
    EXPECT_EQ(h.link == 0, i + 1 == walked.size());
    expectedOffset += h.moduleSize;
  }
  // The free space behind the chain is zero, and the font block follows directly.
  for (uint32_t o = expectedOffset; o < kCollectionSizeBytes; ++o) ASSERT_EQ(block[o], 0) << o;
  EXPECT_EQ(FontBlock().data(), block.data() + kCollectionSizeBytes);
  EXPECT_EQ(FontBlockSignature(), (std::array<uint8_t, 4>{'#', 'F', 'D', 'B'}));
  EXPECT_EQ(0, std::memcmp(FontBlock().data(), "#FDB", 4));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(block.data()) % 4096, 0u);
}

TEST(BuiltinCollection, SizeFreeSpaceAndReportAgree) {
  const auto block = ModuleCollection();
  const uint32_t size = CollectionSize(block);
  EXPECT_EQ(CollectionFreeSpace(block), int32_t(kCollectionSizeBytes - 240 - size));
  char expected[256];
  std::snprintf(expected, sizeof expected,
                "\nTotal Module(55  ) = Chipset Module(6   ) + Flash Module(49  )\n"
                "Total Module Size: %-5X(%-5u) Bytes\nFree Module Buffer: %-5X(%-5u) Bytes\n",
                size, size, kCollectionSizeBytes - 240 - size, kCollectionSizeBytes - 240 - size);
  EXPECT_EQ(ModuleInfoReport(block), expected);
}

// A hand-made block: header counts and the given module sizes and links.
struct FakeModule {
  uint16_t size;
  uint32_t link;
};
std::vector<uint8_t> MakeBlock(std::initializer_list<FakeModule> modules) {
  std::vector<uint8_t> block(kCollectionSizeBytes, 0);
  StoreU16(block.data() + 4, static_cast<uint16_t>(modules.size()));
  StoreU16(block.data() + 6, static_cast<uint16_t>(modules.size()));
  uint32_t at = kCollectionHeaderSizeBytes;
  for (const FakeModule& m : modules) {
    StoreU32(block.data() + at, m.link);
    StoreU16(block.data() + at + 4, m.size);
    StoreU16(block.data() + at + 6, 1);
    at += m.size;
  }
  return block;
}

std::vector<uint32_t> Offsets(const std::vector<uint8_t>& bytes) {
  std::vector<uint32_t> offsets;
  WalkCollection(CollectionBytes(bytes.data(), kCollectionSizeBytes), [&](const WalkedModule& m) {
    offsets.push_back(m.offset);
    return true;
  });
  return offsets;
}

TEST(CollectionWalk, FollowsSizesAndStopsAtTheZeroLink) {
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    std::vector<uint32_t> offsets;
    uint32_t size;
  };
  const Case cases[] = {
      {"single module", MakeBlock({{100, 0}}), {240}, 100},
      // Links are only tested against zero; their values are never offsets.
      {"links not equal to offsets",
       MakeBlock({{80, 7}, {90, 0xFFFFFFFF}, {70, 0}}),
       {240, 320, 410},
       240},
      {"a module after the zero link is not reached",
       MakeBlock({{80, 240}, {90, 0}, {70, 1}}),
       {240, 320},
       170},
      // An empty collection: the zero header at 240 is visited once and sums to 0.
      {"empty collection", std::vector<uint8_t>(kCollectionSizeBytes, 0), {240}, 0},
      // Damaged chains end inside the block instead of looping or reading past it.
      {"size below a header", MakeBlock({{80, 1}, {10, 1}, {70, 0}}), {240, 320}, 90},
      {"chain running off the block", MakeBlock({{34800, 1}, {60, 1}}), {240}, 34800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Offsets(c.block), c.offsets);
    EXPECT_EQ(CollectionSize(CollectionBytes(c.block.data(), kCollectionSizeBytes)), c.size);
  }
}

TEST(CollectionWalk, FindModuleByChainIndex) {
  const auto block = MakeBlock({{80, 1}, {90, 1}, {70, 0}});
  const CollectionBytes view(block.data(), kCollectionSizeBytes);
  ASSERT_TRUE(FindModule(view, 2).has_value());
  EXPECT_EQ(FindModule(view, 2)->offset, 410u);
  EXPECT_EQ(FindModule(view, 2)->header.moduleSize, 70);
  EXPECT_EQ(FindModule(view, 0)->offset, 240u);
  EXPECT_FALSE(FindModule(view, 3).has_value());
  EXPECT_EQ(FindModule(ModuleCollection(), 54)->header.Code(), "49LF004A (3M)");
  EXPECT_FALSE(FindModule(ModuleCollection(), 55).has_value());
}

TEST(CollectionReport, PrintsFieldsLeftAligned) {
  auto block = MakeBlock({{0x188, 1}, {0x8000, 0}});
  StoreU16(block.data() + 4, 2);
  StoreU16(block.data() + 6, 1);
  StoreU16(block.data() + 8, 1);
  EXPECT_EQ(ModuleInfoReport(CollectionBytes(block.data(), kCollectionSizeBytes)),
            "\nTotal Module(2   ) = Chipset Module(1   ) + Flash Module(1   )\n"
            "Total Module Size: 8188 (33160) Bytes\n"
            "Free Module Buffer: 678  (1656 ) Bytes\n");
}

}  // namespace
}  // namespace vortline::modules

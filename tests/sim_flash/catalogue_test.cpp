// Self-checks of the part catalogue, and the check that every built-in flash-part module has a
// part to run against, with the identifier codes and size the module expects.
#include "platform/sim/flash/catalogue.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace vortline::sim {
namespace {

TEST(FlashCatalogue, EveryRowIsConsistent) {
  std::set<std::string> names;
  for (const FlashPartRow& row : FlashCatalogue()) {
    SCOPED_TRACE(std::string(row.name));
    EXPECT_TRUE(names.insert(std::string(row.name)).second) << "duplicate name";
    EXPECT_FALSE(row.maker.empty());
    EXPECT_TRUE(row.sizeBytes % 0x10000 == 0 && row.sizeBytes <= 0x100000);
    for (auto map : {row.sectors, row.blocks, row.lockBlocks}) {
      if (map.empty()) continue;
      EXPECT_EQ(MapSizeBytes(map), row.sizeBytes) << "a map does not cover the part";
      for (const EraseRegion& region : map) {
        EXPECT_TRUE(region.sizeBytes > 0 && region.count > 0);
      }
    }
    if (row.family == FlashFamily::PageWrite) {
      EXPECT_TRUE(row.pageBytes == 128 || row.pageBytes == 256);
      EXPECT_GT(row.byteLoadTimeoutUs, 0u);
      EXPECT_GT(row.pageWrite.typicalUs, 0u);
    } else {
      EXPECT_FALSE(row.sectors.empty());
      EXPECT_GT(row.byteProgram.typicalUs, 0u);
      EXPECT_GT(row.sectorErase.typicalUs, 0u);
      EXPECT_LE(row.byteProgram.typicalUs, row.byteProgram.maximumUs);
      EXPECT_LE(row.sectorErase.typicalUs, row.sectorErase.maximumUs);
    }
    if (!row.blocks.empty()) {
      EXPECT_GT(row.blockErase.typicalUs, 0u);
    }
    if (row.hasChipErase) {
      EXPECT_GT(row.chipErase.typicalUs, 0u);
    }
    if (row.topBlockProtectable) {
      // The lockable top block must be a whole unit of the part's maps.
      EraseUnit unit;
      const auto map = !row.lockBlocks.empty() ? row.lockBlocks
                       : !row.blocks.empty()   ? row.blocks
                                               : row.sectors;
      if (!map.empty()) {
        ASSERT_TRUE(UnitAt(map, row.sizeBytes - 1, unit));
        EXPECT_EQ(unit.offset, row.sizeBytes - row.topBlockBytes);
      }
      EXPECT_EQ(row.sizeBytes % row.topBlockBytes, 0u);
    }
    EXPECT_TRUE(row.unlockMask == 0x7FF || row.unlockMask == 0x7FFF);
    if (!row.lockBlocks.empty()) {
      EXPECT_NE(row.bus, FlashBus::Parallel);
    }
  }
}

// The built-in flash-part modules: number, codeName, maker and device codes and size as the
// module table gives them, and the catalogue part each one programs.
struct ModulePart {
  int module;
  const char* codeName;
  uint8_t manufacturerId;
  uint8_t deviceId;
  uint32_t sizeKb;
  const char* part;
};

constexpr ModulePart kModuleParts[] = {
    {6, "N82802AC_1", 0x89, 0xAC, 1024, "82802AC"},
    {7, "N82802AB_1", 0x89, 0xAD, 512, "82802AB"},
    {8, "29F002T/NT", 0x1C, 0x92, 256, "EN29F002T"},
    {9, "MBM29F002T", 0x04, 0xB0, 256, "MBM29F002TC"},
    {10, "49F002T", 0x1F, 0x08, 256, "AT49F002T"},
    {11, "49F001T", 0x1F, 0x04, 128, "AT49F001T"},
    {12, "29C020", 0x1F, 0xDA, 256, "AT29C020"},
    {13, "29C010", 0x1F, 0xD5, 128, "AT29C010A"},
    {14, "BM29F040_V1", 0xAD, 0x40, 512, "BM29F040"},
    {15, "M29F002T", 0x20, 0xB0, 256, "M29F002T"},
    {16, "M50FW040_2", 0x20, 0x2C, 512, "M50FW040"},
    {17, "49V002P", 0xDA, 0xB0, 256, "W49V002A"},
    {18, "29C040", 0xDA, 0x46, 512, "W29C040"},
    {19, "29C020", 0xDA, 0x45, 256, "W29C020"},
    {20, "29EE011", 0xDA, 0xC1, 128, "W29EE011"},
    {21, "49F002U", 0xDA, 0x0B, 256, "W49F002U"},
    {22, "49V002P_V1", 0xDA, 0xB0, 256, "W49V002A"},
    {23, "49V002F_V1", 0xDA, 0x32, 256, "W49V002FA"},
    {24, "29EE020", 0xBF, 0x10, 256, "SST29EE020"},
    {25, "29EE010", 0xBF, 0x07, 128, "SST29EE010"},
    {26, "39SF020", 0xBF, 0xB6, 256, "SST39SF020A"},
    {27, "39SF010", 0xBF, 0xB5, 128, "SST39SF010A"},
    {28, "49LF002A_2", 0xBF, 0x57, 256, "SST49LF002A"},
    {29, "49LF004_3", 0xBF, 0x58, 512, "SST49LF004"},
    {30, "49LF004A_2", 0xBF, 0x60, 512, "SST49LF004A"},
    {31, "39SF040", 0xBF, 0xB7, 512, "SST39SF040"},
    {32, "V29C51002T", 0x40, 0x02, 256, "V29C51002T"},
    {33, "V29C51001T", 0x40, 0x01, 128, "V29C51001T"},
    {34, "29F004T", 0xC2, 0x45, 512, "MX29F004T"},
    {35, "29F002T/NT", 0xC2, 0xB0, 256, "MX29F002T"},
    {36, "29F001T", 0xC2, 0x18, 128, "MX29F001T"},
    {37, "28F2000PPC", 0xC2, 0x2A, 256, "MX28F2000P"},
    {38, "28F2000TPC", 0xC2, 0x3C, 256, "MX28F2000T"},
    {39, "28F1000PPC", 0xC2, 0x1A, 128, "MX28F1000P"},
    {40, "29F022T/NT", 0xC2, 0x36, 256, "MX29F022T"},
    {41, "29F040", 0xC2, 0xA4, 512, "MX29F040"},
    {42, "28F001BX-T", 0x89, 0x94, 128, "28F001BX-T"},
    {43, "28F002BX-T", 0x89, 0x7C, 256, "28F002BX-T"},
    {44, "28F004BX-T", 0x89, 0x78, 512, "28F004BX-T"},
    {45, "PM29F002T", 0x9D, 0x1D, 256, "Pm29F002T"},
    {46, "29F002T/NT", 0x1C, 0x92, 256, "EN29F002T"},
    {47, "A29002L", 0x37, 0x8C, 256, "A29002T"},
    {48, "29F002T", 0xAD, 0xB0, 256, "HY29F002T"},
    {49, "29F040", 0xAD, 0xA4, 512, "HY29F040A"},
    {50, "29C51002T_V1", 0x42, 0x02, 256, "S29C51002T"},
    {51, "29C51004T_V1", 0x42, 0x03, 512, "S29C51004T"},
    {52, "49LF003A_1", 0xBF, 0x1B, 384, "SST49LF003A"},
    // The 384 KB modules program the top 384 KB of the 4 Mbit parts.
    {53, "49LF004 (3M)", 0xBF, 0x58, 384, "SST49LF004"},
    {54, "49LF004A (3M)", 0xBF, 0x60, 384, "SST49LF004A"},
};

TEST(FlashCatalogue, EveryBuiltInModuleHasItsPart) {
  EXPECT_EQ(std::size(kModuleParts), 49u);
  std::set<std::string> used;
  for (const ModulePart& m : kModuleParts) {
    SCOPED_TRACE("module " + std::to_string(m.module) + " " + m.codeName);
    const FlashPartRow* row = FindFlashPart(m.part);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->manufacturerId, m.manufacturerId);
    EXPECT_EQ(row->deviceId, m.deviceId);
    if (m.sizeKb == 384 && row->sizeBytes != 384 * 1024) {
      EXPECT_EQ(row->sizeBytes, 512u * 1024);
    } else {
      EXPECT_EQ(row->sizeBytes, m.sizeKb * 1024);
    }
    used.insert(row->name.data());
  }
  // No row without a module behind it.
  EXPECT_EQ(used.size(), FlashCatalogue().size());
}

TEST(FlashCatalogue, FindsNamesIgnoringCase) {
  ASSERT_NE(FindFlashPart("sst39sf040"), nullptr);
  EXPECT_EQ(FindFlashPart("sst39sf040")->name, "SST39SF040");
  EXPECT_EQ(FindFlashPart("SST39SF04"), nullptr);
  EXPECT_EQ(FindFlashPart(""), nullptr);
}

TEST(FlashCatalogue, UnitLookupFollowsTheMap) {
  const FlashPartRow* row = FindFlashPart("MX29F002T");
  ASSERT_NE(row, nullptr);
  struct Case {
    uint32_t offset, unitOffset, unitSize;
  } cases[] = {{0x00000, 0x00000, 0x10000}, {0x2FFFF, 0x20000, 0x10000},
               {0x30000, 0x30000, 0x8000},  {0x39FFF, 0x38000, 0x2000},
               {0x3A000, 0x3A000, 0x2000},  {0x3FFFF, 0x3C000, 0x4000}};
  for (const Case& c : cases) {
    EraseUnit unit;
    ASSERT_TRUE(UnitAt(row->sectors, c.offset, unit)) << std::hex << c.offset;
    EXPECT_EQ(unit.offset, c.unitOffset) << std::hex << c.offset;
    EXPECT_EQ(unit.sizeBytes, c.unitSize) << std::hex << c.offset;
  }
  EraseUnit unit;
  EXPECT_FALSE(UnitAt(row->sectors, 0x40000, unit));
}

}  // namespace
}  // namespace vortline::sim

// The part rows. Maps and identifier codes are the datasheets'; where several makers built the
// same AMD-compatible 2 Mbit or 4 Mbit part, each maker's row keeps its own codes and address
// decoding but the common sector layout (64-64-64-32-8-8-16 KB from the bottom for the top-boot
// 2 Mbit parts).
#include "platform/sim/flash/catalogue.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace vortline::sim {
namespace {

constexpr uint32_t kKb = 1024;

// Sector maps, lowest address first.
constexpr EraseRegion kTopBoot2M[] = {{64 * kKb, 3}, {32 * kKb, 1}, {8 * kKb, 2}, {16 * kKb, 1}};
constexpr EraseRegion kTopBoot4M[] = {{64 * kKb, 7}, {32 * kKb, 1}, {8 * kKb, 2}, {16 * kKb, 1}};
constexpr EraseRegion kUniform64K4M[] = {{64 * kKb, 8}};
constexpr EraseRegion kUniform64K8M[] = {{64 * kKb, 16}};
constexpr EraseRegion kUniform64K3M[] = {{64 * kKb, 6}};
// SST49LF002A: uniform 16 KB overlay blocks, each with its own lock register.
constexpr EraseRegion kUniform16K2M[] = {{16 * kKb, 16}};
// Intel/Atmel/Winbond/PMC 2 Mbit top boot: two main blocks, two parameter blocks, boot block.
constexpr EraseRegion kMainParamBoot2M[] = {
    {128 * kKb, 1}, {96 * kKb, 1}, {8 * kKb, 2}, {16 * kKb, 1}};
constexpr EraseRegion kMainParamBoot4M[] = {
    {128 * kKb, 3}, {96 * kKb, 1}, {8 * kKb, 2}, {16 * kKb, 1}};
constexpr EraseRegion kMainParamBoot1M[] = {{112 * kKb, 1}, {4 * kKb, 2}, {8 * kKb, 1}};
constexpr EraseRegion kAt49f001t[] = {{64 * kKb, 1}, {32 * kKb, 1}, {8 * kKb, 2}, {16 * kKb, 1}};
constexpr EraseRegion kMx29f001t[] = {
    {64 * kKb, 1}, {32 * kKb, 1}, {8 * kKb, 2}, {4 * kKb, 2}, {8 * kKb, 1}};
constexpr EraseRegion kUniform4K1M[] = {{4 * kKb, 32}};
constexpr EraseRegion kUniform4K2M[] = {{4 * kKb, 64}};
constexpr EraseRegion kUniform4K3M[] = {{4 * kKb, 96}};
constexpr EraseRegion kUniform4K4M[] = {{4 * kKb, 128}};
constexpr EraseRegion kUniform512B1M[] = {{512, 256}};
constexpr EraseRegion kUniform512B2M[] = {{512, 512}};
constexpr EraseRegion kUniform1K4M[] = {{1 * kKb, 512}};
// Macronix 12 V parts: 16 KB main blocks and 4 KB parameter/boot blocks.
constexpr EraseRegion kMx28f1000p[] = {{16 * kKb, 7}, {4 * kKb, 4}};
constexpr EraseRegion kMx28f2000p[] = {{4 * kKb, 4}, {16 * kKb, 14}, {4 * kKb, 4}};
constexpr EraseRegion kMx28f2000t[] = {{16 * kKb, 14}, {4 * kKb, 8}};
constexpr std::span<const EraseRegion> kNoMap{};

// Common timing sets (microseconds).
constexpr Timing kAmdByte{7, 300};
constexpr Timing kAmdSector{1'000'000, 8'000'000};
constexpr Timing kSstByte{14, 20};
constexpr Timing kSstSector{18'000, 25'000};
constexpr Timing kSstChip{70'000, 100'000};
constexpr Timing kPageCycle{5'000, 10'000};
constexpr Timing kPageChip{20'000, 20'000};
constexpr Timing kWinbondPageChip{50'000, 50'000};

// The identity every row starts from.
constexpr FlashPartRow Identity(std::string_view name, std::string_view maker, uint8_t mfr,
                                uint8_t dev, uint32_t sizeBytes, FlashFamily family,
                                std::span<const EraseRegion> sectors) {
  FlashPartRow r;
  r.name = name;
  r.maker = maker;
  r.manufacturerId = mfr;
  r.deviceId = dev;
  r.sizeBytes = sizeBytes;
  r.family = family;
  r.sectors = sectors;
  return r;
}

// An AMD-compatible part (embedded algorithms, DQ5, 50 us multi-sector window).
constexpr FlashPartRow Amd(std::string_view name, std::string_view maker, uint8_t mfr, uint8_t dev,
                           uint32_t sizeBytes, std::span<const EraseRegion> sectors,
                           uint32_t unlockMask) {
  FlashPartRow r = Identity(name, maker, mfr, dev, sizeBytes, FlashFamily::Jedec, sectors);
  r.unlockMask = unlockMask;
  r.topBlockBytes = sectors.back().sizeBytes;
  r.topBlockProtectable = true;  // hardware sector protection set by a programmer
  r.hasExceededTiming = true;
  r.eraseWindowUs = 50;
  r.byteProgram = kAmdByte;
  r.sectorErase = kAmdSector;
  const uint32_t sectorsCount = [&] {
    uint32_t n = 0;
    for (const EraseRegion& e : sectors) n += e.count;
    return n;
  }();
  r.chipErase = Timing{kAmdSector.typicalUs * sectorsCount, kAmdSector.maximumUs * sectorsCount};
  return r;
}

constexpr FlashPartRow WithIdPrefix(FlashPartRow r) {
  r.idBank2Prefix = true;
  return r;
}

// An SST SuperFlash part on the parallel bus (39SF): 4 KB sectors, chip erase, no DQ5.
constexpr FlashPartRow Sst39(std::string_view name, uint8_t dev, uint32_t sizeBytes,
                             std::span<const EraseRegion> sectors) {
  FlashPartRow r = Identity(name, "SST", 0xBF, dev, sizeBytes, FlashFamily::Jedec, sectors);
  r.byteProgram = kSstByte;
  r.sectorErase = kSstSector;
  r.chipErase = kSstChip;
  return r;
}

// An SST firmware-hub or LPC part: 4 KB sectors, 0x50 blocks, no chip erase outside the
// parallel programming mode, TBL# and WP# pins.
constexpr FlashPartRow Sst49(std::string_view name, uint8_t dev, uint32_t sizeBytes,
                             std::span<const EraseRegion> sectors,
                             std::span<const EraseRegion> blocks,
                             std::span<const EraseRegion> lockBlocks, FlashBus bus) {
  FlashPartRow r = Sst39(name, dev, sizeBytes, sectors);
  r.bus = bus;
  r.blocks = blocks;
  r.lockBlocks = lockBlocks;
  r.hasChipErase = false;
  r.blockErase = kSstSector;
  r.chipErase = {};
  r.topBlockBytes = blocks.back().sizeBytes;
  r.topBlockProtectable = true;
  r.writeProtect = WriteProtectScope::AllButTop;
  return r;
}

// A JEDEC part without DQ5 or an erase window (Atmel, Winbond, Mosel Vitelic, SyncMOS).
constexpr FlashPartRow Plain(std::string_view name, std::string_view maker, uint8_t mfr,
                             uint8_t dev, uint32_t sizeBytes, std::span<const EraseRegion> sectors,
                             Timing byteProgram, Timing sectorErase, Timing chipErase,
                             uint32_t topBlockBytes) {
  FlashPartRow r = Identity(name, maker, mfr, dev, sizeBytes, FlashFamily::Jedec, sectors);
  r.byteProgram = byteProgram;
  r.sectorErase = sectorErase;
  r.chipErase = chipErase;
  r.topBlockBytes = topBlockBytes;
  r.topBlockProtectable = topBlockBytes != 0;
  return r;
}

// Atmel AT49F: the boot block is erased by chip erase only; its lockout (AA-55-80-AA-55-40) makes
// chip erase leave it alone, and ID address 2 reports it on DQ0.
constexpr FlashPartRow AtmelBoot(FlashPartRow r) {
  r.bootLockout = BootLockout::Dq0At2;
  r.lockoutCommand = true;
  r.bootBlockByChipEraseOnly = true;
  return r;
}

// Winbond W49F/W49V: ID address 2 reports the boot-block lockout on DQ0, and ID-mode entry and
// exit each take "Pause 10 uS". The built-in modules for the W49V parts read the codes sooner and
// find them, as they did on the boards they were written for: a read inside the pause answers the
// codes and is recorded. No W49F002U datasheet found gives it a lockout command, so
// AA-55-80-AA-55-40 is out of sequence for it and locks nothing.
constexpr FlashPartRow WinbondBoot(FlashPartRow r) {
  r.bootLockout = BootLockout::Dq0At2;
  r.idModeDelayUs = 10;
  r.earlyIdsAnswered = true;
  return r;
}

// W49V002A/W49V002FA: "There are two alternatives to set the boot block. One is software command
// sequences method; the other is hardware method" (#TBL). The command is the Winbond boot-block
// lockout enable, AA-55-80-AA-55-40, and what it sets lasts.
constexpr FlashPartRow WinbondSoftwareLockout(FlashPartRow r) {
  r.lockoutCommand = true;
  return r;
}

constexpr FlashPartRow Lpc(FlashPartRow r, FlashBus bus) {
  r.bus = bus;
  r.writeProtect = WriteProtectScope::AllButTop;
  return r;
}

// A page-write part; `bootBlockBytes` is the size of each of its two boot blocks (0: none), whose
// lockouts the seven-cycle command sets and ID mode reports.
constexpr FlashPartRow Page(std::string_view name, std::string_view maker, uint8_t mfr, uint8_t dev,
                            uint32_t sizeBytes, uint32_t pageBytes, uint32_t byteLoadTimeoutUs,
                            uint32_t bootBlockBytes, uint32_t idModeDelayUs, Timing chipErase) {
  FlashPartRow r = Identity(name, maker, mfr, dev, sizeBytes, FlashFamily::PageWrite, {});
  r.pageBytes = pageBytes;
  r.byteLoadTimeoutUs = byteLoadTimeoutUs;
  r.pageWrite = kPageCycle;
  r.chipErase = chipErase;
  r.topBlockBytes = bootBlockBytes;
  r.bottomBlockBytes = bootBlockBytes;
  r.topBlockProtectable = bootBlockBytes != 0;
  r.bootLockout = bootBlockBytes != 0 ? BootLockout::FfFePair : BootLockout::None;
  r.idModeDelayUs = idModeDelayUs;
  // The parts keep protection in a non-volatile bit; every protected update leaves it set.
  r.sdpAtPowerOn = true;
  return r;
}

// Winbond W29C0x0: a set boot-block lockout disables chip erase altogether.
constexpr FlashPartRow WinbondLockout(FlashPartRow r) {
  r.lockoutStopsChipErase = true;
  return r;
}

constexpr FlashPartRow IntelBoot(std::string_view name, uint8_t dev, uint32_t sizeBytes,
                                 std::span<const EraseRegion> blocks) {
  FlashPartRow r = Identity(name, "Intel", 0x89, dev, sizeBytes, FlashFamily::IntelStatus, blocks);
  r.topBlockBytes = blocks.back().sizeBytes;
  r.topBlockProtectable = true;
  r.writeProtect = WriteProtectScope::BootBlock;
  r.bootBlockNeedsVhh = true;
  r.hasVppPin = true;
  r.hasChipErase = false;
  r.byteProgram = Timing{9, 300};
  r.sectorErase = Timing{1'000'000, 7'000'000};
  return r;
}

// The 28F001BX comes in 32-pin packages whose pin-out has RP# but no WP#: its boot block is
// written only with RP# at 12 V. The 2 and 4 Mbit parts' 40-lead pin-outs have WP#.
constexpr FlashPartRow WithoutWriteProtect(FlashPartRow r) {
  r.writeProtect = WriteProtectScope::None;
  return r;
}

constexpr FlashPartRow Hub(std::string_view name, std::string_view maker, uint8_t mfr, uint8_t dev,
                           uint32_t sizeBytes, std::span<const EraseRegion> blocks,
                           Timing byteProgram, Timing blockErase) {
  FlashPartRow r = Identity(name, maker, mfr, dev, sizeBytes, FlashFamily::IntelStatus, blocks);
  r.bus = FlashBus::FirmwareHub;
  r.lockBlocks = blocks;
  r.topBlockBytes = blocks.back().sizeBytes;
  r.topBlockProtectable = true;
  r.writeProtect = WriteProtectScope::AllButTop;
  r.hasVppPin = true;
  r.hasChipErase = false;
  r.hasBlockLockStatus = true;
  r.byteProgram = byteProgram;
  r.sectorErase = blockErase;
  return r;
}

constexpr FlashPartRow Macronix12V(std::string_view name, uint8_t dev, uint32_t sizeBytes,
                                   std::span<const EraseRegion> blocks) {
  FlashPartRow r = Identity(name, "Macronix", 0xC2, dev, sizeBytes, FlashFamily::Ppc, blocks);
  r.hasVppPin = true;
  r.eraseWindowUs = 100;  // further blocks join an erase while the block-select window is open
  r.byteProgram = Timing{10, 300};
  r.sectorErase = Timing{1'000'000, 10'000'000};
  r.chipErase = Timing{4'000'000, 40'000'000};
  return r;
}

constexpr uint32_t k128K = 128 * kKb;
constexpr uint32_t k256K = 256 * kKb;
constexpr uint32_t k384K = 384 * kKb;
constexpr uint32_t k512K = 512 * kKb;
constexpr uint32_t k1M = 1024 * kKb;
constexpr uint32_t k2AA = 0x7FF;
constexpr uint32_t k5555 = 0x7FFF;

constexpr Timing kAtmelByte{30, 50};
constexpr Timing kAtmelSector{1'000'000, 10'000'000};
constexpr Timing kAtmelChip{10'000'000, 10'000'000};
constexpr Timing kWinbondByte{35, 50};
constexpr Timing kWinbondErase{50'000, 1'000'000};
constexpr Timing kMoselByte{20, 50};
constexpr Timing kMoselSector{10'000, 20'000};
constexpr Timing kMoselChip{100'000, 200'000};

constexpr std::array kRows = {
    // Firmware hubs with the Intel command set.
    Hub("82802AC", "Intel", 0x89, 0xAC, k1M, kUniform64K8M, {9, 200}, {1'000'000, 5'000'000}),
    Hub("82802AB", "Intel", 0x89, 0xAD, k512K, kUniform64K4M, {9, 200}, {1'000'000, 5'000'000}),
    Hub("M50FW040", "ST", 0x20, 0x2C, k512K, kUniform64K4M, {10, 200}, {750'000, 8'000'000}),
    // Intel boot-block parts (12 V Vpp).
    WithoutWriteProtect(IntelBoot("28F001BX-T", 0x94, k128K, kMainParamBoot1M)),
    IntelBoot("28F002BX-T", 0x7C, k256K, kMainParamBoot2M),
    IntelBoot("28F004BX-T", 0x78, k512K, kMainParamBoot4M),
    // Macronix 12 V parts.
    Macronix12V("MX28F1000P", 0x1A, k128K, kMx28f1000p),
    Macronix12V("MX28F2000P", 0x2A, k256K, kMx28f2000p),
    Macronix12V("MX28F2000T", 0x3C, k256K, kMx28f2000t),
    // AMD-compatible sector-erase parts.
    WithIdPrefix(Amd("EN29F002T", "EON", 0x1C, 0x92, k256K, kTopBoot2M, k2AA)),
    Amd("MBM29F002TC", "Fujitsu", 0x04, 0xB0, k256K, kTopBoot2M, k2AA),
    Amd("M29F002T", "ST", 0x20, 0xB0, k256K, kTopBoot2M, k2AA),
    Amd("MX29F001T", "Macronix", 0xC2, 0x18, k128K, kMx29f001t, k2AA),
    Amd("MX29F002T", "Macronix", 0xC2, 0xB0, k256K, kTopBoot2M, k2AA),
    Amd("MX29F022T", "Macronix", 0xC2, 0x36, k256K, kTopBoot2M, k2AA),
    Amd("MX29F004T", "Macronix", 0xC2, 0x45, k512K, kTopBoot4M, k2AA),
    Amd("MX29F040", "Macronix", 0xC2, 0xA4, k512K, kUniform64K4M, k2AA),
    Amd("A29002T", "AMIC", 0x37, 0x8C, k256K, kTopBoot2M, k2AA),
    Amd("HY29F002T", "Hyundai", 0xAD, 0xB0, k256K, kTopBoot2M, k2AA),
    Amd("HY29F040A", "Hyundai", 0xAD, 0xA4, k512K, kUniform64K4M, k2AA),
    Amd("BM29F040", "Bright", 0xAD, 0x40, k512K, kUniform64K4M, k5555),
    Amd("Pm29F002T", "PMC", 0x9D, 0x1D, k256K, kMainParamBoot2M, k2AA),
    // Other JEDEC byte-program parts.
    AtmelBoot(Plain("AT49F002T", "Atmel", 0x1F, 0x08, k256K, kMainParamBoot2M, kAtmelByte,
                    kAtmelSector, kAtmelChip, 16 * kKb)),
    AtmelBoot(Plain("AT49F001T", "Atmel", 0x1F, 0x04, k128K, kAt49f001t, kAtmelByte, kAtmelSector,
                    kAtmelChip, 16 * kKb)),
    WinbondBoot(Plain("W49F002U", "Winbond", 0xDA, 0x0B, k256K, kMainParamBoot2M, kWinbondByte,
                      kWinbondErase, kWinbondErase, 16 * kKb)),
    WinbondSoftwareLockout(
        WinbondBoot(Lpc(Plain("W49V002A", "Winbond", 0xDA, 0xB0, k256K, kTopBoot2M, kWinbondByte,
                              kWinbondErase, kWinbondErase, 16 * kKb),
                        FlashBus::Lpc))),
    WinbondSoftwareLockout(
        WinbondBoot(Lpc(Plain("W49V002FA", "Winbond", 0xDA, 0x32, k256K, kTopBoot2M, kWinbondByte,
                              kWinbondErase, kWinbondErase, 16 * kKb),
                        FlashBus::FirmwareHub))),
    Plain("V29C51001T", "Mosel Vitelic", 0x40, 0x01, k128K, kUniform512B1M, kMoselByte,
          kMoselSector, kMoselChip, 0),
    Plain("V29C51002T", "Mosel Vitelic", 0x40, 0x02, k256K, kUniform512B2M, kMoselByte,
          kMoselSector, kMoselChip, 0),
    Plain("S29C51002T", "SyncMOS", 0x42, 0x02, k256K, kUniform512B2M, kMoselByte, kMoselSector,
          kMoselChip, 0),
    Plain("S29C51004T", "SyncMOS", 0x42, 0x03, k512K, kUniform1K4M, kMoselByte, kMoselSector,
          kMoselChip, 0),
    Sst39("SST39SF010A", 0xB5, k128K, kUniform4K1M),
    Sst39("SST39SF020A", 0xB6, k256K, kUniform4K2M),
    Sst39("SST39SF040", 0xB7, k512K, kUniform4K4M),
    // SST firmware-hub and LPC parts (SST command set).
    Sst49("SST49LF002A", 0x57, k256K, kUniform4K2M, kUniform16K2M, kUniform16K2M,
          FlashBus::FirmwareHub),
    Sst49("SST49LF003A", 0x1B, k384K, kUniform4K3M, kUniform64K3M, kUniform64K3M,
          FlashBus::FirmwareHub),
    Sst49("SST49LF004A", 0x60, k512K, kUniform4K4M, kUniform64K4M, kUniform64K4M,
          FlashBus::FirmwareHub),
    Sst49("SST49LF004", 0x58, k512K, kUniform4K4M, kUniform64K4M, kNoMap, FlashBus::Lpc),
    // Page-write parts with software data protection.
    // ID-mode entry and exit: 10 ms on the Atmel parts, 10 us on the Winbond and SST parts.
    // Chip erase: 50 ms on the Winbond W29C parts (their feature lists), 20 ms elsewhere.
    Page("AT29C010A", "Atmel", 0x1F, 0xD5, k128K, 128, 150, 8 * kKb, 10'000, kPageChip),
    Page("AT29C020", "Atmel", 0x1F, 0xDA, k256K, 256, 150, 8 * kKb, 10'000, kPageChip),
    Page("W29EE011", "Winbond", 0xDA, 0xC1, k128K, 128, 200, 0, 10, kPageChip),
    WinbondLockout(
        Page("W29C020", "Winbond", 0xDA, 0x45, k256K, 128, 200, 8 * kKb, 10, kWinbondPageChip)),
    WinbondLockout(
        Page("W29C040", "Winbond", 0xDA, 0x46, k512K, 256, 200, 16 * kKb, 10, kWinbondPageChip)),
    Page("SST29EE010", "SST", 0xBF, 0x07, k128K, 128, 100, 0, 10, kPageChip),
    Page("SST29EE020", "SST", 0xBF, 0x10, k256K, 128, 100, 0, 10, kPageChip),
};

}  // namespace

std::span<const FlashPartRow> FlashCatalogue() {
  return kRows;
}

const FlashPartRow* FindFlashPart(std::string_view name) {
  for (const FlashPartRow& row : kRows) {
    if (row.name.size() != name.size()) continue;
    if (std::equal(row.name.begin(), row.name.end(), name.begin(), [](char a, char b) {
          return std::toupper(static_cast<unsigned char>(a)) ==
                 std::toupper(static_cast<unsigned char>(b));
        })) {
      return &row;
    }
  }
  return nullptr;
}

std::vector<EraseUnit> Units(std::span<const EraseRegion> map) {
  std::vector<EraseUnit> units;
  uint32_t offset = 0;
  for (const EraseRegion& region : map) {
    for (uint32_t i = 0; i < region.count; ++i) {
      units.push_back(EraseUnit{offset, region.sizeBytes});
      offset += region.sizeBytes;
    }
  }
  return units;
}

uint32_t MapSizeBytes(std::span<const EraseRegion> map) {
  uint32_t total = 0;
  for (const EraseRegion& region : map) total += region.sizeBytes * region.count;
  return total;
}

bool UnitAt(std::span<const EraseRegion> map, uint32_t offset, EraseUnit& unit) {
  uint32_t start = 0;
  for (const EraseRegion& region : map) {
    const uint32_t span = region.sizeBytes * region.count;
    if (region.sizeBytes != 0 && offset - start < span && offset >= start) {
      const uint32_t index = (offset - start) / region.sizeBytes;
      unit = EraseUnit{start + index * region.sizeBytes, region.sizeBytes};
      return true;
    }
    start += span;
  }
  return false;
}

bool HasCommandLockout(const FlashPartRow& row, BootBlockSide side) {
  if (row.bootLockout == BootLockout::FfFePair) {
    return side == BootBlockSide::Upper ? row.topBlockBytes != 0 : row.bottomBlockBytes != 0;
  }
  return row.lockoutCommand && side == BootBlockSide::Upper;
}

std::string_view BootBlockSideName(BootBlockSide side) {
  return side == BootBlockSide::Upper ? "upper" : "lower";
}

std::string_view FamilyName(FlashFamily family) {
  switch (family) {
    case FlashFamily::Jedec:
      return "jedec";
    case FlashFamily::PageWrite:
      return "page-write";
    case FlashFamily::IntelStatus:
      return "status-register";
    case FlashFamily::Ppc:
      return "12v-auto";
  }
  return "?";
}

}  // namespace vortline::sim

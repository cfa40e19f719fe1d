// The catalogue of simulated flash parts: one data row per real part (maker's part number,
// identifier codes, size, erase maps, protection features, typical and maximum times). A row
// names the command-set family that models it; the family classes hold no part-specific code.
//
// Rows follow the parts' datasheets. Sector maps are listed from the part's lowest address.
// Times are the datasheets' typical and maximum figures for one operation (one byte, one
// sector, one block, the whole chip, one page write cycle).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace vortline::sim {

enum class FlashFamily {
  Jedec,        // AMD/JEDEC byte program with sector, block and chip erase (AA-55 unlock)
  PageWrite,    // page-write parts with software data protection (29C / 29EE)
  IntelStatus,  // Intel-style status register: 28F00xBX-T boot-block parts, 82802, M50FW040
  Ppc,          // Macronix 12 V 28F..P/T parts: Intel-like bytes, data polling, auto return
};

enum class FlashBus { Parallel, Lpc, FirmwareHub };

// What the write-protect pin (WP#) protects on a part that has one.
enum class WriteProtectScope {
  None,       // the part has no such pin
  AllButTop,  // firmware-hub and LPC parts: every block but the top one
  BootBlock,  // 28F boot-block parts: WP# low (and RP# not at 12 V) locks the boot block
};

// A boot-block lockout a part can set on itself by command, and how its ID mode reports it.
enum class BootLockout {
  None,      // ID address 2 of a sector reports that sector's protection (AMD sector protection)
  Dq0At2,    // ID address 2 reads DQ0 = 1 while the top boot block is locked (Atmel AT49F,
             // Winbond W49F/W49V); see lockoutCommand
  FfFePair,  // AA-55-80-AA-55-40, then a cycle at the first byte (lower boot block) or the last
             // byte (upper) of the part; ID addresses 2 and size - 14 read FF locked, FE not
             // (Atmel AT29C, Winbond W29C0x0)
};

// The two boot blocks a part may have: the one at its top and one at its lowest address.
enum class BootBlockSide { Lower, Upper };

// A run of equal erase units: `count` units of `sizeBytes`, from low to high addresses.
struct EraseRegion {
  uint32_t sizeBytes = 0;
  uint32_t count = 0;
};

struct Timing {
  uint32_t typicalUs = 0;
  uint32_t maximumUs = 0;
};

struct FlashPartRow {
  std::string_view name;  // the maker's part number, as `vortline-machine parts` shows it
  std::string_view maker;
  uint8_t manufacturerId = 0;
  uint8_t deviceId = 0;
  uint32_t sizeBytes = 0;
  FlashFamily family = FlashFamily::Jedec;
  FlashBus bus = FlashBus::Parallel;

  // Units of the sector erase command (JEDEC 0x30; block erase 0x20/0xD0 of the Intel and
  // 12 V families).
  std::span<const EraseRegion> sectors;
  // Units of the JEDEC block erase command (0x50); empty when the part has none.
  std::span<const EraseRegion> blocks;
  // Blocks with a lock register in the register window; empty when the part has none.
  std::span<const EraseRegion> lockBlocks;

  // Address bits the part decodes for its command cycles: 0x7FFF for parts that take the
  // unlock cycles at 5555/2AAA, 0x7FF for parts that decode only A10-A0 (555/2AA).
  uint32_t unlockMask = 0x7FFF;
  uint32_t pageBytes = 0;      // page-write parts
  uint32_t topBlockBytes = 0;  // the boot block at the top that TBL# or a lockout protects
  bool topBlockProtectable = false;
  uint32_t bottomBlockBytes = 0;  // a lower boot block with a lockout of its own
  BootLockout bootLockout = BootLockout::None;
  bool lockoutStopsChipErase =
      false;                    // a set lockout disables chip erase (else it skips the block)
  bool lockoutCommand = false;  // JEDEC parts: AA-55-80-AA-55-40 sets the top lockout (AT49F)
  bool bootBlockByChipEraseOnly = false;  // sector erase leaves the boot block alone (AT49F)
  bool bootBlockNeedsVhh = false;  // the boot block is written only with RP# at 12 V (28F..BX)
  uint32_t idModeDelayUs = 0;      // ID-mode entry and exit take effect this long after the command
  bool earlyIdsAnswered = false;   // a read inside that pause already answers the new mode (it is
                                   // recorded as a breach of the datasheet's pause)
  WriteProtectScope writeProtect = WriteProtectScope::None;
  bool hasVppPin = false;           // program and erase need the board's Vpp supply
  bool hasChipErase = true;         // JEDEC 0x10 (PageWrite: software chip erase)
  bool hasExceededTiming = false;   // DQ5 rises when an operation overruns its time limit
  uint32_t eraseWindowUs = 0;       // sector-erase time-out window for more sectors (0: none)
  bool idBank2Prefix = false;       // IDs read 0x7F at A8 = 0, the codes at A8 = 1
  bool hasBlockLockStatus = false;  // status register bit 1 reports a locked block
  bool sdpAtPowerOn = false;        // page-write parts: software data protection state

  Timing byteProgram;
  Timing sectorErase;
  Timing blockErase;
  Timing chipErase;
  Timing pageWrite;
  uint32_t byteLoadTimeoutUs = 0;  // page-write parts: the page write starts this long after
                                   // the last byte load
};

// Whether the part can lock this boot block by a command of its own (a lockout that lasts).
bool HasCommandLockout(const FlashPartRow& row, BootBlockSide side);
// "lower" and "upper", as machine.json and vortline-machine show name the sides.
std::string_view BootBlockSideName(BootBlockSide side);

// Every part, in the order `vortline-machine parts` lists them.
std::span<const FlashPartRow> FlashCatalogue();
// The row whose name matches (case-insensitively), or null.
const FlashPartRow* FindFlashPart(std::string_view name);

// The start offsets and sizes of a map's units, flattened.
struct EraseUnit {
  uint32_t offset = 0;
  uint32_t sizeBytes = 0;
};
std::vector<EraseUnit> Units(std::span<const EraseRegion> map);
uint32_t MapSizeBytes(std::span<const EraseRegion> map);
// The unit of `map` that holds `offset`; false when none does.
bool UnitAt(std::span<const EraseRegion> map, uint32_t offset, EraseUnit& unit);

std::string_view FamilyName(FlashFamily family);

}  // namespace vortline::sim

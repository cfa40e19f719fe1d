// The services module code reaches through the service entry: bridge identity, progress,
// PCI configuration access, delays, ROM and lock-register addresses, phase text and the
// scratch area. The machine's service thunk hands the guest registers to HandleService, which
// serves AH = 0..8 on them and leaves them untouched for any other number.
//
// Register contracts (the built-in modules are machine code that relies on them):
//   QueryBridge       AL 0 host, else south -> CX vendor, DX device (upper halves kept),
//                                              EBX configuration address
//   ReportProgress    ECX done, EDX total   -> progress display advanced
//   ReadPciConfig     AL 0 byte, 1 word, 2+ dword; EBX address with register -> CL / CX / ECX
//   WritePciConfig    the same widths; value in CL / CX / ECX
//   Delay             AL index 0-6 into the delay table; 7 and up: no wait
//   GetRomAddress     BL part size in 64 KB units -> EDI = ROM window + (16 - BL) * 64 KB
//   GetLockRegisterAddress                  -> EDI = register window + 2
//   ShowPhase         AL 0 / 1 / 2+ phase text
//   GetScratchArea                          -> EDI = guest address of the module scratch area
// Every other register, EBP included, is returned as it came.
#pragma once

#include <array>
#include <cstdint>
#include <functional>

#include "platform/machine/machine.h"

namespace vortline::modules {

enum class Service : uint8_t {
  QueryBridge = 0,
  ReportProgress = 1,
  ReadPciConfig = 2,
  WritePciConfig = 3,
  Delay = 4,
  GetRomAddress = 5,
  GetLockRegisterAddress = 6,
  ShowPhase = 7,
  GetScratchArea = 8,
};
inline constexpr uint8_t kServiceCount = 9;

// Delay lengths in refresh periods (one period: the toggle read 1, then 0; about 30.2 us).
inline constexpr std::array<uint16_t, 7> kDelayTable = {1, 4, 7, 34, 67, 334, 667};

inline constexpr uint16_t kRefreshPort = 0x61;
inline constexpr uint8_t kRefreshToggleBit = 0x10;
// A refresh toggle that stops changing ends the wait after this many reads of port 0x61
// (about a second of bus cycles) instead of hanging the program.
inline constexpr uint32_t kMaxRefreshReads = 1u << 20;

inline constexpr uint16_t kPciAddressPort = 0xCF8;
inline constexpr uint16_t kPciDataPort = 0xCFC;

// The size of the scratch area the modules own.
inline constexpr uint32_t kModuleScratchSizeBytes = 256;

// Text-screen progress cells: character and attribute, 80 columns of two bytes.
inline constexpr uint8_t kProgressCell = 0xAF;
inline constexpr uint8_t kProgressAttribute = 0x07;
inline constexpr unsigned kTextColumns = 80;
inline constexpr unsigned kTextLastRow = 24;  // rows from 0

// The progress box of the graphics screen has this many cells, filled from the left.
inline constexpr uint32_t kProgressCellCount = 32;

struct BridgeIdentity {
  uint16_t vendorId = 0;
  uint16_t deviceId = 0;
  uint32_t configAddress = 0;  // bit 31, bus 23-16, device 15-11, function 10-8, register 0
  bool operator==(const BridgeIdentity&) const = default;
};

enum class ProgressStyle { TextMarkers, GraphicsCells };

// Fills cell `cell` (0 to 31, from the left) of the graphics screen's progress box; the
// interface provides it.
using ProgressCellHook = std::function<void(unsigned cell)>;
// Shows phase text 0, 1 or 2 (any larger code shows 2) in the progress box.
using ShowPhaseHook = std::function<void(uint8_t code)>;
// Told after a text progress cell was written into the text buffer (row and column from 0), so
// the console can show it where the screen is a terminal.
using TextCellHook = std::function<void(unsigned row, unsigned column)>;

// What the services read. Owned by the module system; the driver sets the progress style and
// status row, the interface the progress-cell and phase hooks.
struct ServiceState {
  BridgeIdentity hostBridge;
  BridgeIdentity southBridge;
  uint32_t romWindow = platform::kRomWindowAddress;
  uint32_t registerWindow = platform::kRegisterWindowAddress;
  uint32_t scratchAddress = 0;
  ProgressStyle progressStyle = ProgressStyle::TextMarkers;
  // The command-line run's StatusRow: the text row of its progress and results, counted from 1
  // as the console counts rows (this is the one place it is kept). The text cells go on that
  // screen line (row - 1 from 0), on the last line when it is further down.
  unsigned statusRow = 1;
  ProgressCellHook fillProgressCell;
  ShowPhaseHook showPhase;
  TextCellHook textCellDrawn;
};

void SelectProgressStyle(ServiceState& state, ProgressStyle style);

// Serves one service call on the guest registers.
void HandleService(platform::Machine& machine, ServiceState& state, platform::Registers& regs);

// Configuration mechanism #1 through the machine's ports: `address` carries the register number
// in bits 0-7; the access goes to 0xCFC + (register AND 3) with the given width (1, 2 or 4).
uint32_t ReadPciConfig(platform::Machine& machine, uint32_t address, unsigned widthBytes);
void WritePciConfig(platform::Machine& machine, uint32_t address, unsigned widthBytes,
                    uint32_t value);

// The progress service alone, for the update procedure's own tests and benchmarks.
void ReportProgress(platform::Machine& machine, const ServiceState& state, uint32_t done,
                    uint32_t total);
// Waits DelayTable[index] refresh periods; an index of 7 or more returns at once.
void Delay(platform::Machine& machine, uint8_t index);

}  // namespace vortline::modules

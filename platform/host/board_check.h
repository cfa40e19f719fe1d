// What the real-PC machine finds out about the board before anything of it is touched, from
// the kernel's files alone: whether it is a portable computer (SMBIOS chassis type), whether it
// was booted by UEFI, whether its BIOS sits behind an SPI controller, and which row of the board
// table its bridges are. A refusal ends the run before the machine is opened; an expert can go on
// past every one of them with VORTLINE_RISK_BRICKED_BOARD=1.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/host/pci_sysfs.h"
#include "platform/sim/boards/board_table.h"

namespace vortline::platform::host {

// The setting that lets a run go on past the refusals and an unknown chipset.
inline constexpr const char* kRiskSetting = "VORTLINE_RISK_BRICKED_BOARD";

// Exit statuses of the refusals (README's exit table).
inline constexpr int kExitPortableChassis = 32;
inline constexpr int kExitBootedByUefi = 33;
inline constexpr int kExitSpiFlash = 34;

struct HostOptions {
  bool riskBrickedBoard = false;  // VORTLINE_RISK_BRICKED_BOARD=1
};

// Where the kernel's files about the board are; tests point them at a fake tree.
struct BoardPaths {
  std::string chassisType = "/sys/class/dmi/id/chassis_type";
  std::string efiDirectory = "/sys/firmware/efi";
};

struct HostBoardCheck {
  // The refusal: its exit status (0: none) and its line.
  int refusalStatus = 0;
  std::string refusal;
  // The board's row, and where its south bridge is; null when no row has the bridges found.
  const sim::BoardInfo* board = nullptr;
  PciFunction southBridge;
  // Whether detection may choose a chipset module: a row was found, or the risk was taken.
  bool chipsetModuleAllowed = false;
  // Lines for standard error when the run goes on: an unknown chipset, a refusal passed over.
  std::vector<std::string> notes;
};

// Reads only the kernel's files (the PCI functions' configuration headers among them); sends
// nothing to the board.
HostBoardCheck CheckHostBoard(const BoardPaths& paths, SysfsPci& pci, const HostOptions& options);

// The value of the row's write-enable register as `value` reads, judged after the chipset module
// opened (`open`) or closed the path: empty when it is as it should be, else the line that says
// what it reads.
std::string WriteEnableMismatch(const HostBoardCheck& check, uint8_t value, bool open);

}  // namespace vortline::platform::host

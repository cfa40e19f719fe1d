// The board table: every chipset the built-in chipset modules were written for, by the exact
// PCI IDs of the bridges the modules touch, with the register that opens the flash write path
// and how far the pairing has been tried. The simulated boards are built from these rows, and
// the real-PC machine chooses a chipset module only for a board it finds here, so a chipset
// nobody wrote a module for is never driven by the module of its vendor.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vortline::sim {

struct PciIds {
  uint16_t vendorId = 0;
  uint16_t deviceId = 0;
  bool operator==(const PciIds&) const = default;
};

// Where the write enable of the flash path lives: a byte of the south bridge's configuration
// space, or an I/O port. `bits` all read 1 while the path is open and 0 once it is closed.
struct WriteEnableRegister {
  enum class Space { None, SouthBridgeConfig, IoPort };
  Space space = Space::None;
  uint16_t reg = 0;
  uint8_t bits = 0;
};

// The chipset model a simulated board of the row is built from: its PCI functions, windows,
// jumpers and write-path gate (platform/sim/boards/boards.cpp). A new board on a chipset that
// has a model is one row; a new chipset is one model and its row.
enum class ChipsetModel {
  IntelPiix3,
  IntelIch2,
  Via686,
  Via8233,
  Amd686,
  Amd766,
  Ali1533,
  Sis530,
  Sis730,
  RccOsb4,
  NoModule,
};

// How far a row has been proven against a board that is not the simulator.
enum class BoardTested { Untested, InVirtualMachine, OnHardware };
const char* BoardTestedText(BoardTested tested);

struct BoardInfo {
  std::string name;
  std::string description;
  PciIds hostBridge;
  PciIds southBridge;
  WriteEnableRegister writeEnable;  // Space::None: no built-in chipset module serves it
  BoardTested tested = BoardTested::Untested;
  ChipsetModel model = ChipsetModel::NoModule;
  bool HasChipsetModule() const { return writeEnable.space != WriteEnableRegister::Space::None; }
};

// Every row, in the order `vortline-machine boards` lists them.
const std::vector<BoardInfo>& BoardCatalogue();

// The row called `name` (exactly as the catalogue spells it), or null.
const BoardInfo* FindBoard(std::string_view name);

// The row with a chipset module whose host bridge and south bridge are both among `present`,
// or null.
const BoardInfo* FindBoardByIds(const std::vector<PciIds>& present);

}  // namespace vortline::sim

// A simulated mainboard: the chipset functions on the PCI tree, its power-management and
// Super I/O ports, its reset bits, and the gate of the flash write path. The machine asks the
// catalogue for a board by name and wires the board's write-path gate to the flash parts.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/sim/boards/board_table.h"
#include "platform/sim/pc_core.h"

namespace vortline::sim {

class Board {
 public:
  virtual ~Board() = default;
  // Whether the chipset currently lets processor writes reach the flash part.
  virtual bool WritePathOpen() const = 0;
  // Called whenever the gate opens or closes.
  virtual void SetWritePathListener(std::function<void(bool open)> listener) = 0;
};

// The boards the simulator knows are the rows of the board table (BoardCatalogue). Null when no
// board has that name.
std::unique_ptr<Board> CreateBoard(const std::string& name, PcCore& core);

}  // namespace vortline::sim

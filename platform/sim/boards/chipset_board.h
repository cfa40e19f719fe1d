// The shared machinery of the simulated boards: a board owns the chipset functions it adds to
// the PCI tree, its I/O port claims, an ACPI PM1 event block that follows its base register,
// and the write-path gate, re-evaluated after every chipset write and reported to the listener
// (the flash parts) when it changes.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "platform/sim/boards/board.h"
#include "platform/sim/pci.h"

namespace vortline::sim {

// PM1 status and enable (ACPI 1.0 layout) at a relocatable I/O base: four bytes, status word
// write-1-to-clear, enable word read/write, byte and word access. Left out: the PM1 control
// register, the timer and everything past the first four bytes of the block.
class Pm1EventBlock {
 public:
  explicit Pm1EventBlock(Bus& bus) : bus_(bus) {}
  // Moves the block to `base`; 0 removes it from the bus.
  void Relocate(uint16_t base);
  uint16_t Base() const { return base_; }
  uint16_t Status() const { return status_; }
  uint16_t Enable() const { return enable_; }
  // Model side: events latch status bits, the BIOS's set-up leaves enables.
  void Latch(uint16_t bits) { status_ = static_cast<uint16_t>(status_ | bits); }
  void SetEnable(uint16_t bits) { enable_ = bits; }

 private:
  uint32_t Read(uint16_t port, unsigned widthBytes) const;
  void Write(uint16_t port, unsigned widthBytes, uint32_t value);
  Bus& bus_;
  uint16_t base_ = 0;
  uint16_t status_ = 0;
  uint16_t enable_ = 0;
  BusHandle ports_;
};

class ChipsetBoard : public Board {
 public:
  explicit ChipsetBoard(PcCore& core) : core_(core) {}

  bool WritePathOpen() const override { return open_; }
  // The listener is told the current state at once, then every change.
  void SetWritePathListener(std::function<void(bool open)> listener) override;

  PcCore& Core() { return core_; }
  // Adds a function whose writes re-evaluate the gate after `hook` (optional) ran.
  PciFunction& AddFunction(PciAddress where, PciFunction function,
                           PciFunction::WriteHook hook = {});
  // A PM1 block whose base is the 16-bit register `reg` of `function` (bit 0 cleared).
  Pm1EventBlock& AddPm1Block(PciFunction& function, uint8_t reg, uint16_t base);
  void KeepPorts(BusHandle handle) { ports_.push_back(std::move(handle)); }
  void SetGate(std::function<bool()> gate) {
    gate_ = std::move(gate);
    UpdateGate();
  }
  // Re-reads the PM base register and the gate; tells the listener when the gate changed.
  void UpdateGate();
  Pm1EventBlock* Pm1() { return pm1_.get(); }

 private:
  PcCore& core_;
  std::function<bool()> gate_;
  bool open_ = false;
  std::function<void(bool)> listener_;
  std::unique_ptr<Pm1EventBlock> pm1_;
  struct BaseRegister {
    PciFunction* function = nullptr;
    uint8_t reg = 0;
  } baseRegister_;
  std::vector<BusHandle> ports_;
};

}  // namespace vortline::sim

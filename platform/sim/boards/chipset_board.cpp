// PM1 event block and the board's gate bookkeeping.
#include "platform/sim/boards/chipset_board.h"

#include "platform/sim/boards/chipset_registers.h"
#include "platform/sim/pc_core.h"

namespace vortline::sim {

void Pm1EventBlock::Relocate(uint16_t base) {
  if (base == base_) return;
  ports_.Release();
  base_ = base;
  if (base_ == 0) return;
  ports_ = bus_.ClaimPorts(
      base_, 4, [this](uint16_t port, unsigned width) { return Read(port, width); },
      [this](uint16_t port, unsigned width, uint32_t value) { Write(port, width, value); });
}

uint32_t Pm1EventBlock::Read(uint16_t port, unsigned widthBytes) const {
  const std::array<uint8_t, 4> bytes = {
      static_cast<uint8_t>(status_), static_cast<uint8_t>(status_ >> 8),
      static_cast<uint8_t>(enable_), static_cast<uint8_t>(enable_ >> 8)};
  uint32_t value = 0;
  for (unsigned i = 0; i < widthBytes; ++i) {
    const unsigned at = port - base_ + i;
    value |= uint32_t{at < 4 ? bytes[at] : uint8_t{0xFF}} << (8 * i);
  }
  return value;
}

void Pm1EventBlock::Write(uint16_t port, unsigned widthBytes, uint32_t value) {
  for (unsigned i = 0; i < widthBytes; ++i) {
    const unsigned at = port - base_ + i;
    const auto b = static_cast<uint16_t>((value >> (8 * i)) & 0xFF);
    const unsigned shift = (at & 1) * 8;
    const auto bits = static_cast<uint16_t>(b << shift);
    if (at < 2) {
      status_ = static_cast<uint16_t>(status_ & ~(bits & regs::kPm1StsWritable));
    } else if (at < 4) {
      const auto mask = static_cast<uint16_t>(regs::kPm1EnWritable & (0xFF << shift));
      enable_ = static_cast<uint16_t>((enable_ & ~mask) | (bits & mask));
    }
  }
}

void ChipsetBoard::SetWritePathListener(std::function<void(bool open)> listener) {
  listener_ = std::move(listener);
  if (listener_) listener_(open_);
}

PciFunction& ChipsetBoard::AddFunction(PciAddress where, PciFunction function,
                                       PciFunction::WriteHook hook) {
  function.SetWriteHook([this, hook = std::move(hook)](PciFunction& self, uint8_t reg,
                                                       unsigned width, uint32_t value) {
    if (hook) hook(self, reg, width, value);
    UpdateGate();
  });
  return core_.Pci().Add(where, std::move(function));
}

Pm1EventBlock& ChipsetBoard::AddPm1Block(PciFunction& function, uint8_t reg, uint16_t base) {
  pm1_ = std::make_unique<Pm1EventBlock>(core_.GetBus());
  function.SetWord(reg, static_cast<uint16_t>(base | 1));
  pm1_->Relocate(base);
  // The BIOS left the power button enabled and a press latched since boot.
  pm1_->SetEnable(regs::kPwrBtn);
  pm1_->Latch(regs::kPwrBtn);
  // The block follows its base register: every chipset write re-reads it (UpdateGate).
  baseRegister_ = BaseRegister{&function, reg};
  return *pm1_;
}

void ChipsetBoard::UpdateGate() {
  if (pm1_ != nullptr && baseRegister_.function != nullptr) {
    pm1_->Relocate(static_cast<uint16_t>(baseRegister_.function->Word(baseRegister_.reg) & 0xFFFE));
  }
  const bool open = gate_ && gate_();
  if (open == open_) return;
  open_ = open;
  if (listener_) listener_(open_);
}

}  // namespace vortline::sim

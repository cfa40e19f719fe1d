// PCI configuration space model and configuration mechanism #1.
#include "platform/sim/pci.h"

namespace vortline::sim {

PciFunction::PciFunction(uint16_t vendorId, uint16_t deviceId, uint32_t classCode,
                         uint8_t revision) {
  SetWord(kPciVendorId, vendorId);
  SetWord(kPciDeviceId, deviceId);
  config_[kPciRevision] = revision;
  config_[kPciClassCode] = static_cast<uint8_t>(classCode);
  config_[kPciClassCode + 1] = static_cast<uint8_t>(classCode >> 8);
  config_[kPciClassCode + 2] = static_cast<uint8_t>(classCode >> 16);
  // Command register: I/O, memory and bus-master enables are writable on every function.
  writable_[kPciCommand] = 0x07;
}

uint16_t PciFunction::Word(uint8_t reg) const {
  return static_cast<uint16_t>(config_[reg] | (config_[static_cast<uint8_t>(reg + 1)] << 8));
}

uint32_t PciFunction::Dword(uint8_t reg) const {
  return uint32_t{Word(reg)} | (uint32_t{Word(static_cast<uint8_t>(reg + 2))} << 16);
}

void PciFunction::SetWord(uint8_t reg, uint16_t value) {
  config_[reg] = static_cast<uint8_t>(value);
  config_[static_cast<uint8_t>(reg + 1)] = static_cast<uint8_t>(value >> 8);
}

void PciFunction::SetDword(uint8_t reg, uint32_t value) {
  SetWord(reg, static_cast<uint16_t>(value));
  SetWord(static_cast<uint8_t>(reg + 2), static_cast<uint16_t>(value >> 16));
}

void PciFunction::SetWritableRange(uint8_t first, uint8_t lastInclusive, uint8_t mask) {
  for (unsigned r = first; r <= lastInclusive; ++r) writable_[r] = mask;
}

uint32_t PciFunction::Read(uint8_t reg, unsigned widthBytes) const {
  uint32_t value = 0;
  for (unsigned i = 0; i < widthBytes; ++i) {
    value |= uint32_t{config_[static_cast<uint8_t>(reg + i)]} << (8 * i);
  }
  return value;
}

void PciFunction::Write(uint8_t reg, unsigned widthBytes, uint32_t value) {
  for (unsigned i = 0; i < widthBytes; ++i) {
    const auto r = static_cast<uint8_t>(reg + i);
    const auto b = static_cast<uint8_t>(value >> (8 * i));
    uint8_t next = static_cast<uint8_t>((config_[r] & ~writable_[r]) | (b & writable_[r]));
    config_[r] = next;
  }
  if (hook_) hook_(*this, reg, widthBytes, value);
}

PciFunction& PciTree::Add(PciAddress where, PciFunction function) {
  auto& slot = functions_[where.Key()];
  slot = {where, std::make_unique<PciFunction>(std::move(function))};
  return *slot.second;
}

PciFunction* PciTree::Find(PciAddress where) {
  auto it = functions_.find(where.Key());
  return it == functions_.end() ? nullptr : it->second.second.get();
}

const PciFunction* PciTree::Find(PciAddress where) const {
  auto it = functions_.find(where.Key());
  return it == functions_.end() ? nullptr : it->second.second.get();
}

std::optional<PciAddress> PciTree::FindDevice(uint16_t vendorId, uint16_t deviceId,
                                              uint16_t index) const {
  for (const auto& [key, entry] : functions_) {
    const PciFunction& f = *entry.second;
    if (f.VendorId() == vendorId && f.DeviceId() == deviceId) {
      if (index == 0) return entry.first;
      --index;
    }
  }
  return std::nullopt;
}

uint32_t PciTree::Read(PciAddress where, uint8_t reg, unsigned widthBytes) const {
  const PciFunction* f = Find(where);
  return f == nullptr ? AllOnes(widthBytes) : f->Read(reg, widthBytes);
}

void PciTree::Write(PciAddress where, uint8_t reg, unsigned widthBytes, uint32_t value) {
  if (PciFunction* f = Find(where)) f->Write(reg, widthBytes, value);
}

PciConfigMechanism1::PciConfigMechanism1(Bus& bus, PciTree& tree, ResetControl resetControl)
    : tree_(tree), resetControl_(std::move(resetControl)) {
  ports_ = bus.ClaimPorts(
      0xCF8, 8, [this](uint16_t port, unsigned width) { return ReadPort(port, width); },
      [this](uint16_t port, unsigned width, uint32_t value) { WritePort(port, width, value); });
}

// Bit 31 enables the cycle; bus in 23-16, device in 15-11, function in 10-8, dword register
// in 7-2. The data port's low two bits select the byte within the dword.
bool PciConfigMechanism1::Decode(PciAddress& where, uint8_t& reg, uint16_t port) const {
  if ((address_ & 0x80000000u) == 0) return false;
  where.bus = static_cast<uint8_t>(address_ >> 16);
  where.device = static_cast<uint8_t>((address_ >> 11) & 0x1F);
  where.function = static_cast<uint8_t>((address_ >> 8) & 0x07);
  reg = static_cast<uint8_t>((address_ & 0xFC) | (port & 3));
  return true;
}

uint32_t PciConfigMechanism1::ReadPort(uint16_t port, unsigned widthBytes) {
  if (port == 0xCF8 && widthBytes == 4) return address_;
  if (port == 0xCF9 && widthBytes == 1) return resetControlValue_;
  if (port < 0xCFC) return AllOnes(widthBytes);
  PciAddress where;
  uint8_t reg = 0;
  if (!Decode(where, reg, port)) return AllOnes(widthBytes);
  return tree_.Read(where, reg, widthBytes);
}

void PciConfigMechanism1::WritePort(uint16_t port, unsigned widthBytes, uint32_t value) {
  if (port == 0xCF8 && widthBytes == 4) {
    address_ = value & 0x80FFFFFCu;
    return;
  }
  if (port == 0xCF9 && widthBytes == 1) {
    resetControlValue_ = static_cast<uint8_t>(value);
    if (resetControl_) resetControl_(resetControlValue_);
    return;
  }
  if (port < 0xCFC) return;
  PciAddress where;
  uint8_t reg = 0;
  if (Decode(where, reg, port)) tree_.Write(where, reg, widthBytes, value);
}

}  // namespace vortline::sim

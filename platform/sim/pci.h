// PCI configuration space as data: each function holds its 256 configuration bytes with a
// writable mask and a write-1-to-clear mask per byte, and a default write that honours them.
// A chipset model adds only its side effects through the write hook, so a board is a short list
// of functions with their reset values.
//
// PciTree is the set of functions on the simulated buses; PciConfigMechanism1 decodes the
// 0xCF8 address register and the 0xCFC-0xCFF data window (configuration mechanism #1). Absent
// functions read all ones. Left out: mechanism #2, type-1 forwarding behind real bridges (the
// tree answers any bus number directly), extended configuration space.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/sim/bus.h"

namespace vortline::sim {

struct PciAddress {
  uint8_t bus = 0;
  uint8_t device = 0;    // 0-31
  uint8_t function = 0;  // 0-7
  uint32_t Key() const { return (uint32_t{bus} << 8) | (uint32_t{device} << 3) | function; }
  uint8_t DevFn() const { return static_cast<uint8_t>((device << 3) | function); }
  bool operator==(const PciAddress&) const = default;
};

// Standard header offsets used by every function.
inline constexpr uint8_t kPciVendorId = 0x00;
inline constexpr uint8_t kPciDeviceId = 0x02;
inline constexpr uint8_t kPciCommand = 0x04;
inline constexpr uint8_t kPciStatus = 0x06;
inline constexpr uint8_t kPciRevision = 0x08;
inline constexpr uint8_t kPciClassCode = 0x09;  // three bytes: interface, subclass, base class
inline constexpr uint8_t kPciHeaderType = 0x0E;

// Class codes as 24-bit values (base class << 16 | subclass << 8 | interface).
inline constexpr uint32_t kPciClassHostBridge = 0x060000;
inline constexpr uint32_t kPciClassIsaBridge = 0x060100;
inline constexpr uint32_t kPciClassOtherBridge = 0x068000;

class PciFunction {
 public:
  // Called after the default write has been applied, with the register and the bytes written.
  using WriteHook =
      std::function<void(PciFunction& self, uint8_t reg, unsigned widthBytes, uint32_t value)>;

  PciFunction(uint16_t vendorId, uint16_t deviceId, uint32_t classCode, uint8_t revision = 0);

  uint16_t VendorId() const { return Word(kPciVendorId); }
  uint16_t DeviceId() const { return Word(kPciDeviceId); }

  // Bus-side access through the configuration mechanism.
  uint32_t Read(uint8_t reg, unsigned widthBytes) const;
  void Write(uint8_t reg, unsigned widthBytes, uint32_t value);

  // Model-side access: reset values and masks, no masks applied.
  uint8_t Byte(uint8_t reg) const { return config_[reg]; }
  uint16_t Word(uint8_t reg) const;
  uint32_t Dword(uint8_t reg) const;
  void SetByte(uint8_t reg, uint8_t value) { config_[reg] = value; }
  void SetWord(uint8_t reg, uint16_t value);
  void SetDword(uint8_t reg, uint32_t value);
  // Marks bits of a byte register writable / write-1-to-clear from the bus.
  void SetWritable(uint8_t reg, uint8_t mask) { writable_[reg] = mask; }
  void SetWritableRange(uint8_t first, uint8_t lastInclusive, uint8_t mask = 0xFF);
  void SetWriteHook(WriteHook hook) { hook_ = std::move(hook); }

  // Copy of the whole space, for snapshots in tests and for saving.
  const std::array<uint8_t, 256>& Space() const { return config_; }

 private:
  std::array<uint8_t, 256> config_{};
  std::array<uint8_t, 256> writable_{};
  WriteHook hook_;
};

class PciTree {
 public:
  // Adds a function; a function already at that address is replaced.
  PciFunction& Add(PciAddress where, PciFunction function);
  PciFunction* Find(PciAddress where);
  const PciFunction* Find(PciAddress where) const;
  // PCI BIOS FIND_PCI_DEVICE: the index-th function (from 0) with these IDs, in bus, device,
  // function order.
  std::optional<PciAddress> FindDevice(uint16_t vendorId, uint16_t deviceId, uint16_t index) const;
  uint32_t Read(PciAddress where, uint8_t reg, unsigned widthBytes) const;
  void Write(PciAddress where, uint8_t reg, unsigned widthBytes, uint32_t value);
  template <typename Fn>
  void ForEach(Fn&& fn) const {
    for (const auto& [key, entry] : functions_) fn(entry.first, *entry.second);
  }

 private:
  std::map<uint32_t, std::pair<PciAddress, std::unique_ptr<PciFunction>>> functions_;
};

// Configuration mechanism #1 on ports 0xCF8 (dword address register) and 0xCFC-0xCFF (data).
// Byte and word accesses to 0xCF8-0xCFB are not configuration cycles: the byte at 0xCF9 is
// the board's reset control register, forwarded to `resetControl`.
class PciConfigMechanism1 {
 public:
  using ResetControl = std::function<void(uint8_t value)>;
  PciConfigMechanism1(Bus& bus, PciTree& tree, ResetControl resetControl);

 private:
  uint32_t ReadPort(uint16_t port, unsigned widthBytes);
  void WritePort(uint16_t port, unsigned widthBytes, uint32_t value);
  bool Decode(PciAddress& where, uint8_t& reg, uint16_t port) const;

  PciTree& tree_;
  ResetControl resetControl_;
  uint32_t address_ = 0;
  uint8_t resetControlValue_ = 0;
  BusHandle ports_;
};

}  // namespace vortline::sim

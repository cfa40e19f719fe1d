// PCI configuration space of the real PC, reached through the kernel's per-device files
// (/sys/bus/pci/devices/DDDD:BB:DD.F/config) rather than through the processor's own ports.
//
// Module code speaks configuration mechanism #1 (address to 0xCF8, data at 0xCFC-0xCFF); the
// host machine decodes those cycles here and carries each one out as one access of the same
// width through the kernel. The kernel itself uses 0xCF8/0xCFC on boards without memory-mapped
// configuration and serialises its accesses with a lock a user-space process cannot take: a raw
// address write of ours could be overwritten by the kernel (another CPU, an interrupt) between
// our address and data cycles, and our data cycle would then read or write a register of some
// other device. The kernel's file gives the same bytes without that race.
//
// Only domain 0 is served (the PCI BIOS and mechanism #1 know one segment). A function the
// kernel does not list reads all ones and ignores writes, as an absent function does on the bus.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace vortline::platform::host {

struct PciFunction {
  uint8_t bus = 0;
  uint8_t device = 0;
  uint8_t function = 0;
  uint16_t vendorId = 0;
  uint16_t deviceId = 0;
  uint8_t DevFn() const { return static_cast<uint8_t>(device << 3 | function); }
  uint32_t Key() const { return uint32_t{bus} << 8 | DevFn(); }
};

class SysfsPci {
 public:
  // Lists the functions under `devicesDirectory` (normally /sys/bus/pci/devices). False with a
  // one-line reason when the directory cannot be read.
  bool Open(const std::string& devicesDirectory, std::string& error);
  ~SysfsPci();

  // The functions of domain 0 in bus, device, function order: the order of a BIOS scan.
  const std::vector<PciFunction>& Functions() const { return functions_; }

  // PCI BIOS find device (0xB102): the index-th function with these IDs, or null.
  const PciFunction* Find(uint16_t vendorId, uint16_t deviceId, uint16_t index) const;

  // One access of 1, 2 or 4 bytes at `reg` (0-0xFF) of a function, little-endian. An absent
  // function, or a read the kernel refuses, reads all ones; a write to an absent function is
  // dropped, as on the bus. A write to a listed function that the kernel refuses returns false
  // and is kept for TakeRefusedWrite.
  uint32_t Read(uint8_t bus, uint8_t devFn, uint8_t reg, unsigned widthBytes);
  bool Write(uint8_t bus, uint8_t devFn, uint8_t reg, unsigned widthBytes, uint32_t value);
  // The first refused write since the last call, as a line naming it; empty when none was.
  std::string TakeRefusedWrite();

 private:
  int ConfigFile(uint8_t bus, uint8_t devFn);

  std::string directory_;
  std::vector<PciFunction> functions_;
  std::map<uint32_t, std::string> names_;  // Key() -> directory entry of a listed function
  std::map<uint32_t, int> files_;          // Key() -> open config file, -1 when it cannot open
  std::map<uint32_t, bool> readOnly_;      // Key() -> the file opened for reading only
  std::string refusedWrite_;
};

// Configuration mechanism #1 as the ports 0xCF8-0xCFF see it: a 32-bit write to 0xCF8 sets the
// address; accesses to 0xCFC-0xCFF with the enable bit (31) set reach the addressed register.
// With the enable bit clear the data ports read all ones and drop writes: the board's real
// address register holds whatever the kernel left there, so nothing may reach it.
class ConfigMechanism1 {
 public:
  static constexpr uint16_t kAddressPort = 0xCF8;
  static constexpr uint16_t kDataPort = 0xCFC;

  explicit ConfigMechanism1(SysfsPci& pci) : pci_(pci) {}

  // True when the access belongs to the mechanism (and has been served). Byte and word
  // accesses to 0xCF8-0xCFB are not the address register (0xCF9 is the reset control register
  // of many chipsets) and are left to the caller.
  bool In(uint16_t port, unsigned widthBytes, uint32_t& value);
  bool Out(uint16_t port, unsigned widthBytes, uint32_t value);

 private:
  SysfsPci& pci_;
  uint32_t address_ = 0;
};

}  // namespace vortline::platform::host

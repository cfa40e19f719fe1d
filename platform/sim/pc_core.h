// The parts every simulated PC has, whatever its chipset: the bus with its virtual clock, the
// PCI tree behind configuration mechanism #1, CMOS, the refresh toggle on port 0x61, the
// keyboard controller's reset line, and the ports that are only sinks (0x80 POST code, 0xE0,
// 0xE1 and 0xEB, used as bus pauses).
//
// Port 0x61 bit 4 (refresh request) toggles every 15.09 us of virtual time, derived from the
// clock, so code that counts toggles waits in virtual time only. The keyboard controller
// answers only the pulse-reset command (0xFE to port 0x64) and reports an empty, ready
// controller otherwise. Reset control at 0xCF9: a write with bit 2 (reset CPU) set resets the
// board, as on the PIIX-family reset control register.
#pragma once

#include <cstdint>

#include "platform/sim/bus.h"
#include "platform/sim/cmos.h"
#include "platform/sim/pci.h"

namespace vortline::sim {

inline constexpr uint64_t kRefreshToggleNs = 15'090;
inline constexpr uint16_t kRefreshPort = 0x61;
inline constexpr uint8_t kRefreshBit = 0x10;

class PcCore {
 public:
  PcCore();
  PcCore(const PcCore&) = delete;
  PcCore& operator=(const PcCore&) = delete;

  Bus& GetBus() { return bus_; }
  PciTree& Pci() { return pci_; }
  Cmos& GetCmos() { return cmos_; }
  // Last value written to the POST code port.
  // The reads of port 0x61 that a loop waiting while the refresh bit reads `set` makes, at most
  // `maxReads` of them, made at once: the clock advances by what they cost and their number is
  // returned. The toggle is a function of the clock alone, so the time and the bit the last
  // read sees are those of the loop. Only for callers that need no trace of each read.
  uint32_t SkipRefreshReadsWhile(bool set, uint32_t maxReads);

 private:
  Bus bus_;
  PciTree pci_;
  PciConfigMechanism1 mechanism1_;
  Cmos cmos_;
  uint8_t port61_ = 0;
  BusHandle port61Handle_;
  BusHandle keyboardHandle_;
  BusHandle sinksHandle_;
  BusHandle pauseHandle_;
};

}  // namespace vortline::sim

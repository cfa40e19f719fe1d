// What the x86 executor needs of the machine it runs code against: the port bus, the two
// physical windows, the clock for the virtual-time budget, and a way to be told to stop.
#pragma once

#include <cstdint>

namespace vortline::cpu {

class GuestBus {
 public:
  virtual ~GuestBus() = default;
  virtual uint32_t In(uint16_t port, unsigned widthBytes) = 0;
  virtual void Out(uint16_t port, unsigned widthBytes, uint32_t value) = 0;
  // Accesses to the ROM window (0xFFF00000) and register window (0xFFB00000), by physical
  // address.
  virtual uint32_t ReadWindow(uint32_t address, unsigned widthBytes) = 0;
  virtual void WriteWindow(uint32_t address, unsigned widthBytes, uint32_t value) = 0;
  // The guest's interrupt flag, told at the start and end of a call and before every window
  // write, the accesses where devices judge it (a flash part programmed with interrupts on).
  virtual void SetInterruptFlag(bool enabled) = 0;
  virtual uint64_t NowNs() const = 0;
  // True when the machine wants the guest stopped (board reset, power failure).
  virtual bool StopRequested() const = 0;

  // The executor checks the clock and the stop request after every access. A machine that
  // keeps them as plain values (the simulated one) says where, so the check reads them instead
  // of making two calls per access; a null member is asked for through its call (the host
  // machine reads the real clock).
  struct Watched {
    const uint64_t* nowNs = nullptr;
    const bool* stopRequested = nullptr;
  };
  virtual Watched WatchedState() const { return {}; }
};

}  // namespace vortline::cpu

// CMOS/RTC RAM on ports 0x70 (index) and 0x71 (data): 128 bytes of battery-backed RAM.
// Bit 7 of the index port is the NMI mask, not part of the index; the model keeps it so a test
// can see that the system masked NMI. Left out: the clock itself (registers 0-9 are plain RAM
// here, never updated), the update-in-progress flag and the periodic interrupt.
#pragma once

#include <array>
#include <cstdint>

#include "platform/sim/bus.h"

namespace vortline::sim {

class Cmos {
 public:
  static constexpr unsigned kSizeBytes = 128;
  explicit Cmos(Bus& bus);

  std::array<uint8_t, kSizeBytes>& Ram() { return ram_; }
  const std::array<uint8_t, kSizeBytes>& Ram() const { return ram_; }

 private:
  std::array<uint8_t, kSizeBytes> ram_{};
  uint8_t index_ = 0;
  BusHandle ports_;
};

}  // namespace vortline::sim

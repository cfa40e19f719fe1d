// CMOS/RTC RAM behind the index and data ports.
#include "platform/sim/cmos.h"

namespace vortline::sim {

Cmos::Cmos(Bus& bus) {
  ports_ = bus.ClaimPorts(
      0x70, 2,
      [this](uint16_t port, unsigned) -> uint32_t {
        // The index register is write-only on most chipsets; reads of 0x70 float.
        return port == 0x71 ? ram_[index_] : 0xFFu;
      },
      [this](uint16_t port, unsigned, uint32_t value) {
        if (port == 0x70) {
          index_ = static_cast<uint8_t>(value & 0x7F);
        } else {
          ram_[index_] = static_cast<uint8_t>(value);
        }
      });
}

}  // namespace vortline::sim

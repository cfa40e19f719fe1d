// The simulated PC core: the devices every board has, wired onto one bus.
#include "platform/sim/pc_core.h"

namespace vortline::sim {

PcCore::PcCore()
    : mechanism1_(bus_, pci_,
                  [this](uint8_t value) {
                    if ((value & 0x04) != 0) bus_.RequestReset("reset control register 0xCF9");
                  }),
      cmos_(bus_) {
  port61Handle_ = bus_.ClaimPorts(
      kRefreshPort, 1,
      [this](uint16_t, unsigned) -> uint32_t {
        const bool refresh = ((bus_.NowNs() / kRefreshToggleNs) & 1) != 0;
        return static_cast<uint32_t>((port61_ & 0x0F) | (refresh ? kRefreshBit : 0x00));
      },
      [this](uint16_t, unsigned, uint32_t value) { port61_ = static_cast<uint8_t>(value); });
  keyboardHandle_ = bus_.ClaimPorts(
      0x64, 1, [](uint16_t, unsigned) -> uint32_t { return 0x1C; },  // input buffer empty
      [this](uint16_t, unsigned, uint32_t value) {
        if (value == 0xFE) bus_.RequestReset("keyboard controller pulse reset (0xFE to port 0x64)");
      });
  sinksHandle_ = bus_.ClaimPorts(
      0x80, 1, [](uint16_t, unsigned) -> uint32_t { return 0xFF; },
      [](uint16_t, unsigned, uint32_t) {});
  pauseHandle_ = bus_.ClaimPorts(
      0xE0, 12, [](uint16_t, unsigned) -> uint32_t { return 0xFF; },
      [](uint16_t, unsigned, uint32_t) {});
}

uint32_t PcCore::SkipRefreshReadsWhile(bool set, uint32_t maxReads) {
  // Each read is charged before it samples, so read i (from 1) sees the toggle at
  // now + i * kPortAccessNs.
  const uint64_t now = bus_.NowNs();
  const uint64_t first = now + kPortAccessNs;
  uint64_t reads = 1;
  if ((((first / kRefreshToggleNs) & 1) != 0) == set) {
    const uint64_t edge = (first / kRefreshToggleNs + 1) * kRefreshToggleNs;
    reads = (edge - now + kPortAccessNs - 1) / kPortAccessNs;
  }
  if (reads > maxReads) reads = maxReads;
  bus_.Clock().AdvanceNs(reads * kPortAccessNs);
  return static_cast<uint32_t>(reads);
}

}  // namespace vortline::sim

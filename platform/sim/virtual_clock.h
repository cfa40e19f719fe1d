// The simulated machine's only notion of time. Devices never read host time: every bus access
// advances this clock, flash parts measure their busy periods against it and port 0x61's
// refresh toggle is derived from it, so a run is repeatable to the nanosecond.
#pragma once

#include <cstdint>

namespace vortline::sim {

class VirtualClock {
 public:
  uint64_t NowNs() const { return nowNs_; }
  // Where the time is kept, for a reader that checks it after every access (the executor).
  const uint64_t* NowNsAddress() const { return &nowNs_; }
  void AdvanceNs(uint64_t ns) { nowNs_ += ns; }

 private:
  uint64_t nowNs_ = 0;
};

}  // namespace vortline::sim

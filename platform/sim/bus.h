// The simulated PC's bus: the I/O port space and the two 1 MB memory windows at the top of the
// 4 GB space (the ROM window 0xFFF00000 and the firmware-hub register window 0xFFB00000), with
// the virtual clock that every access advances.
//
// Devices claim port ranges and window ranges through handles that release the claim when they
// are destroyed. Unclaimed reads return all ones, unclaimed writes are dropped, as on an ISA bus.
// The bus also carries the processor-side facts devices may need to judge a protocol (the
// interrupt flag), an optional trace of accesses made by foreign code, and the strict-protocol
// record that tests of modules assert to be empty.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sim/trace_writer.h"
#include "platform/sim/virtual_clock.h"

namespace vortline::sim {

// Access widths in bytes: 1, 2 or 4.
using PortReader = std::function<uint32_t(uint16_t port, unsigned widthBytes)>;
using PortWriter = std::function<void(uint16_t port, unsigned widthBytes, uint32_t value)>;
using MemoryReader = std::function<uint32_t(uint32_t address, unsigned widthBytes)>;
using MemoryWriter = std::function<void(uint32_t address, unsigned widthBytes, uint32_t value)>;

inline constexpr uint32_t kRomWindowBase = 0xFFF00000;
inline constexpr uint32_t kRegisterWindowBase = 0xFFB00000;
inline constexpr uint32_t kWindowSizeBytes = 0x100000;

// Virtual cost of one access. The flash part and the I/O ports the system and the modules use
// sit behind the south bridge on the ISA bus or the LPC interface, where one 8-bit cycle takes
// about a microsecond (an LPC memory read is 17 or more 33 MHz clocks, an ISA cycle several
// 8 MHz clocks plus the bridge's own latency).
inline constexpr uint64_t kPortAccessNs = 1000;
inline constexpr uint64_t kMemoryAccessNs = 1000;

class Bus;

// A claim on a range of the bus. Releasing it (destruction or Release) unregisters the device.
class BusHandle {
 public:
  BusHandle() = default;
  BusHandle(Bus* bus, int id) : bus_(bus), id_(id) {}
  BusHandle(BusHandle&& other) noexcept;
  BusHandle& operator=(BusHandle&& other) noexcept;
  BusHandle(const BusHandle&) = delete;
  BusHandle& operator=(const BusHandle&) = delete;
  ~BusHandle() { Release(); }
  void Release();

 private:
  Bus* bus_ = nullptr;
  int id_ = 0;
};

// When an entry of the strict-protocol record was made, as the system marks it: detection
// (every module's identify sequence reaches the part, and those of other parts' modules are out
// of sequence for it), the write path open for the update (the entries that count against the
// module), and the read-back after it.
enum class ProtocolPhase { Detection, WritePathOpen, ReadBack };
std::string_view PhaseName(ProtocolPhase phase);

// One entry of the strict-protocol record: something a real part or board would not have
// tolerated, or a datasheet rule broken by the code driving the bus.
struct ProtocolViolation {
  uint64_t timeNs = 0;
  std::string device;
  std::string what;
  ProtocolPhase phase = ProtocolPhase::Detection;
};

class Bus {
 public:
  Bus() = default;
  Bus(const Bus&) = delete;
  Bus& operator=(const Bus&) = delete;

  VirtualClock& Clock() { return clock_; }
  const VirtualClock& Clock() const { return clock_; }
  uint64_t NowNs() const { return clock_.NowNs(); }

  [[nodiscard]] BusHandle ClaimPorts(uint16_t first, uint16_t count, PortReader reader,
                                     PortWriter writer);
  // Claims [base, base + sizeBytes) in physical address space (inside one of the windows).
  [[nodiscard]] BusHandle ClaimMemory(uint32_t base, uint32_t sizeBytes, MemoryReader reader,
                                      MemoryWriter writer);

  uint32_t In(uint16_t port, unsigned widthBytes);
  void Out(uint16_t port, unsigned widthBytes, uint32_t value);
  uint32_t ReadMemory(uint32_t address, unsigned widthBytes);
  void WriteMemory(uint32_t address, unsigned widthBytes, uint32_t value);

  // Processor state that devices may consult (set by the machine around foreign code).
  bool InterruptsEnabled() const { return interruptsEnabled_; }
  void SetInterruptsEnabled(bool on) { interruptsEnabled_ = on; }

  // Tracing of accesses made by foreign code (module routines, BIOS hooks), in full unless
  // the compact form is asked for (see trace_writer.h).
  void SetTraceFile(std::FILE* file) {
    tracer_.SetFile(file);
    trace_ = file;
  }
  void SetTraceCompact(bool compact) { tracer_.SetCompact(compact); }
  // A line of its own in the trace, after everything traced so far.
  void FlushTrace() { tracer_.Flush(); }
  int TraceWriteError() const { return tracer_.WriteError(); }
  void SetForeignCodeRunning(bool on) { foreign_ = on; }

  void RecordViolation(std::string device, std::string what);
  // A violation a device only counts (it has listed enough of them in this phase).
  void CountSuppressedViolation() { ++suppressed_[static_cast<int>(phase_)]; }
  uint64_t SuppressedViolations(ProtocolPhase phase) const {
    return suppressed_[static_cast<int>(phase)];
  }
  void SetPhase(ProtocolPhase phase);
  ProtocolPhase Phase() const { return phase_; }
  // The board tells the bus when its write path opens and closes (a line in the trace).
  void NoteWritePath(bool open);
  const std::vector<ProtocolViolation>& Violations() const { return violations_; }
  void ClearViolations() { violations_.clear(); }

  // A device that wants the run to end (a board reset) raises this; the executor stops the
  // guest at the next opportunity and the machine reports the reset.
  void RequestReset(std::string reason);
  bool ResetRequested() const { return resetRequested_; }
  // Where the request is kept, for a reader that checks it after every access (the executor).
  const bool* ResetRequestedAddress() const { return &resetRequested_; }
  const std::string& ResetReason() const { return resetReason_; }

 private:
  friend class BusHandle;
  struct PortClaim {
    uint16_t first;
    uint16_t count;
    PortReader reader;
    PortWriter writer;
  };
  struct MemoryClaim {
    uint32_t base;
    uint32_t sizeBytes;
    MemoryReader reader;
    MemoryWriter writer;
  };
  void Unclaim(int id);
  const PortClaim* FindPort(uint16_t port) const;
  const MemoryClaim* FindMemory(uint32_t address) const;
  void Trace(AccessKind kind, uint32_t where, unsigned widthBytes, uint32_t value);

  VirtualClock clock_;
  int nextId_ = 1;
  std::map<int, PortClaim> ports_;
  std::map<int, MemoryClaim> memory_;
  // Port claims by port number, rebuilt after a change of claims (empty until needed).
  mutable std::vector<const PortClaim*> portTable_;
  // The claim that answered the last memory access; reset whenever claims change.
  mutable const MemoryClaim* lastMemory_ = nullptr;
  bool interruptsEnabled_ = true;
  bool foreign_ = false;
  std::FILE* trace_ = nullptr;
  TraceWriter tracer_;
  std::vector<ProtocolViolation> violations_;
  ProtocolPhase phase_ = ProtocolPhase::Detection;
  uint64_t suppressed_[3] = {};
  bool resetRequested_ = false;
  std::string resetReason_;
};

inline uint32_t AllOnes(unsigned widthBytes) {
  return widthBytes >= 4 ? 0xFFFFFFFFu : ((1u << (8 * widthBytes)) - 1u);
}

}  // namespace vortline::sim

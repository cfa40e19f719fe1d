// A purpose-built interpreter for the flat 32-bit integer code of the built-in modules. It runs
// beside Unicorn behind the Executor and decodes each instruction once per code region, keeping
// the decoded forms for later calls; the low megabyte, the stack and the shared blocks are read
// and written in place, and only the windows, the ports and services go through the host.
//
// It never guesses: an instruction it does not know, an access outside the memory it serves
// directly (an unmapped address, a write into the code it runs), or a jump out of the code
// region ends its run at the start of that instruction with nothing of the instruction done, so
// the emulator can go on from exactly there and report what the processor would.
//
// Blocks are counted as the emulator counts translated blocks: one starts at the call's first
// instruction and after every control transfer. A stop the host raises takes effect as in the
// emulator: right after the instruction whose port or window access raised it, with EIP left at
// the start of its block (the emulator does not bring EIP up to date inside a block); in a
// service, before the thunk's `ret`; at the block limit, before the block.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "platform/machine/machine.h"

namespace vortline::cpu {

// The interpreter's processor state: EAX, ECX, EDX, EBX, ESP, EBP, ESI, EDI in encoding order.
struct CpuState {
  uint32_t r[8] = {};
  uint32_t eip = 0;
  uint32_t eflags = 0x2;
};

// What the interpreter asks of the executor that runs it.
class InterpreterHost {
 public:
  virtual ~InterpreterHost() = default;
  virtual uint32_t PortIn(uint16_t port, unsigned widthBytes) = 0;
  virtual void PortOut(uint16_t port, unsigned widthBytes, uint32_t value) = 0;
  virtual uint32_t WindowRead(uint32_t address, unsigned widthBytes) = 0;
  // `interruptsOn` is the guest's interrupt flag at the write.
  virtual void WindowWrite(uint32_t address, unsigned widthBytes, uint32_t value,
                           bool interruptsOn) = 0;
  // The service entry was reached: the service runs on (and may change) the general registers.
  virtual void Service(CpuState& state) = 0;
  virtual uint64_t ReadMsr(uint32_t index) = 0;
  virtual void WriteMsr(uint32_t index, uint64_t value) = 0;
  // The count of blocks reached the limit the run was given; the host raises a stop.
  virtual void BlockLimitReached() = 0;
};

// The host's budget state, read in place: the interpreter counts blocks itself.
struct RunControl {
  uint64_t* blocks = nullptr;             // counted up as every block starts
  const uint64_t* stopAtBlock = nullptr;  // BlockLimitReached when the count gets there
  const bool* stopRaised = nullptr;       // the run must end (asked after every access)
};

// Memory the interpreter serves in place.
struct DirectMemory {
  struct Block {
    uint32_t guest = 0;
    uint32_t sizeBytes = 0;
    uint8_t* host = nullptr;
  };
  uint8_t* low = nullptr;  // the low megabyte
  uint8_t* stack = nullptr;
  uint32_t stackBase = 0;
  uint32_t stackSizeBytes = 0;
  const std::vector<Block>* shared = nullptr;  // blocks shared with the guest
};

class Interpreter {
 public:
  enum class Outcome {
    Returned,  // EIP reached the return sentinel
    Stopped,   // the host ended the run where a block began (or, when it could not serve an
               // MSR access, at that instruction)
    Handover,  // the instruction at EIP is left to the emulator (nothing of it was done)
  };
  enum class HandoverReason { None, UnknownInstruction, NotDirectMemory, OutsideCode };

  Interpreter();
  ~Interpreter();
  Interpreter(const Interpreter&) = delete;
  Interpreter& operator=(const Interpreter&) = delete;

  // Runs from state.eip, which must lie in the code region [codeAddress, codeAddress + size),
  // whose bytes are at `code` (host memory). Control may leave the region only for the service
  // entry and the return sentinel.
  // `Host` offers what InterpreterHost declares (a final class, so its calls are direct); the
  // definition is in interpreter_run.h.
  template <class Host>
  Outcome Run(CpuState& state, const uint8_t* code, uint32_t codeAddress, uint32_t codeSizeBytes,
              const DirectMemory& memory, Host& host, const RunControl& control,
              uint32_t serviceEntry, uint32_t returnSentinel);

  HandoverReason LastHandoverReason() const { return reason_; }

  struct Insn;
  struct Region;

 private:
  Region& RegionFor(const uint8_t* code, uint32_t address, uint32_t sizeBytes);
  static Insn Decode(const Region& region, uint32_t codeAddress, uint32_t offset);
  std::map<uint32_t, std::unique_ptr<Region>> regions_;
  HandoverReason reason_ = HandoverReason::None;
};

}  // namespace vortline::cpu

// Runs foreign x86 code (module routines, BIOS hooks) in Unicorn, in flat 32-bit protected mode
// at privilege 0, so IN/OUT, CLI/STI and RDMSR/WRMSR work as the code expects.
//
// A call into code the caller vouches for as built into the program (ExecuteBudget::trustedCode)
// runs on the purpose-built interpreter (interpreter.h) instead, several times faster; from the
// first instruction the interpreter does not serve itself (an instruction it does not know, an
// access outside the memory it serves, a jump out of that code) the call goes on in Unicorn,
// which stays the reference for everything else: modules a user inserted and BIOS hooks.
//
// Guest address space:
//   0x00000000-0x000FFFFF  the machine's low megabyte (host memory, shared)
//   0x00200000             the service thunk page: a `ret` whose code hook performs the service,
//                          and the return sentinel
//   0x00300000             the stack of every call (64 KB), served by the executor itself: Unicorn
//                          2.0.1 sends every store to guest RAM through its slow dirty-tracking
//                          path, and module code pushes and calls for every byte it programs
//   0x10000000 and up      host blocks shared with the guest (collection, buffers, scratch)
//   0xFFB00000, 0xFFF00000 the register and ROM windows, MMIO decoded by the machine's devices
// Everything else is unmapped: an access there ends the call with a reported failure.
//
// Unicorn itself is started when a call first needs it (code not vouched for, an instruction the
// interpreter leaves to it, a model-specific register), with the address space above and every
// host block mapped until then; a run of built-in modules alone never starts it. Whether its
// buffer for translated code can be reserved is still checked in Create, so that a board with too
// little memory is told before anything is written, not in the middle of an update.
//
// Every call has a budget in translated blocks, in blocks since its last bus access, and in
// virtual time; code that never returns, faults, or touches unmapped memory ends the call with
// a clear failure instead of a hang.
// All Unicorn errors are turned into ExecuteResult in one place (Call).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/cpu/guest_bus.h"
#include "platform/machine/machine.h"

namespace vortline::cpu {

inline constexpr uint32_t kThunkPageAddress = 0x00200000;
inline constexpr uint32_t kServiceEntryAddress = kThunkPageAddress;
inline constexpr uint32_t kReturnSentinelAddress = kThunkPageAddress + 0x100;
inline constexpr uint32_t kStackBaseAddress = 0x00300000;
inline constexpr uint32_t kStackSizeBytes = 0x10000;
inline constexpr uint32_t kSharedAreaBase = 0x10000000;
inline constexpr uint32_t kSharedAreaLimit = 0xF0000000;

class Executor {
 public:
  // Null with a reason when the executor cannot be set up (Unicorn's buffer cannot be had).
  static std::unique_ptr<Executor> Create(GuestBus& bus, uint8_t* lowMemory, std::string& error);
  ~Executor();
  Executor(const Executor&) = delete;
  Executor& operator=(const Executor&) = delete;

  // What a shared block holds. Translations of code blocks are dropped before every call,
  // because the host may have rewritten the code (a module inserted); data blocks are never
  // executed, so they cost nothing per call.
  enum class BlockUse { Data, Code };

  // Maps a page-aligned host block (size rounded up to whole pages, which the host block must
  // cover) at a fresh guest address in the shared area; 0 when it cannot be mapped.
  uint32_t MapHostBlock(void* host, uint32_t sizeBytes, BlockUse use = BlockUse::Code);
  void UnmapHostBlock(uint32_t guest, uint32_t sizeBytes);

  void SetServiceHandler(platform::ServiceHandler handler) { service_ = std::move(handler); }

  // Which engine runs trusted code: the interpreter with Unicorn taking over what it does not
  // know (the default), Unicorn alone, or (for tests) the interpreter alone, where an
  // instruction it does not know ends the call with a failure naming its address.
  enum class Engine { Interpreter, Unicorn, InterpreterOnly };
  void SetEngine(Engine engine);

  // Told the registers and the result at the end of every call (tests that compare engines).
  using CallObserver =
      std::function<void(const platform::Registers&, const platform::ExecuteResult&)>;
  void SetCallObserver(CallObserver observer) { observer_ = std::move(observer); }
  // Told the registers as every service call begins (the same tests).
  void SetServiceObserver(std::function<void(const platform::Registers&)> observer) {
    serviceObserver_ = std::move(observer);
  }

  // A near call to `address` with `regs`; the interrupt flag of EFLAGS is taken from
  // `interruptsEnabled` and handed back through it.
  platform::ExecuteResult Call(uint32_t address, platform::Registers& regs, bool& interruptsEnabled,
                               const platform::ExecuteBudget& budget);

  uint64_t ReadMsr(uint32_t index);
  void WriteMsr(uint32_t index, uint64_t value);

  // Blocks run by the last call, for tests and benchmarks (the interpreter counts a block where
  // the emulator begins one: at the call's start and after every control transfer).
  uint64_t LastCallBlocks() const;

  // What foreign code has done through this executor since it was made, for benchmarks: each
  // figure is a count of hook calls (the stack is served by the executor, so its accesses are
  // counted like bus accesses, which cost the same in the emulator; the interpreter reaches it
  // directly and does not count it).
  struct Counts {
    uint64_t blocks = 0;
    uint64_t portAccesses = 0;
    uint64_t windowReads = 0;
    uint64_t windowWrites = 0;
    uint64_t stackAccesses = 0;
    uint64_t serviceCalls = 0;
    uint64_t interpretedCalls = 0;  // calls begun on the interpreter
    uint64_t handovers = 0;         // of those, calls the interpreter left to Unicorn midway
    uint64_t emulatorStarts = 0;    // 1 once Unicorn was started, 0 until then
  };
  Counts TotalCounts() const;

 private:
  struct Impl;
  explicit Executor(std::unique_ptr<Impl> impl);
  platform::ExecuteResult Run(uint32_t address, platform::Registers& regs, bool& interruptsEnabled,
                              const platform::ExecuteBudget& budget);
  std::unique_ptr<Impl> impl_;
  platform::ServiceHandler service_;
  CallObserver observer_;
  std::function<void(const platform::Registers&)> serviceObserver_;
};

}  // namespace vortline::cpu

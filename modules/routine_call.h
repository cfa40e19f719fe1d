// The bracket around a module routine, written once for the update, the module SDK and the test
// rigs: the module bound with the switch word, the machine told the phase, interrupts off, the
// write path opened (the BIOS hook, then the chipset module), the routine called, the write path
// closed, interrupts back as they were.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "modules/invocation.h"
#include "modules/module_system.h"

namespace vortline::modules {

// Interrupts off for the life of the object; back as they were when it ends (brackets nest).
class InterruptsOff {
 public:
  explicit InterruptsOff(platform::Machine& machine)
      : machine_(machine), wereOn_(machine.InterruptsEnabled()) {
    machine_.DisableInterrupts();
  }
  ~InterruptsOff() {
    if (wereOn_) machine_.EnableInterrupts();
  }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  platform::Machine& machine_;
  bool wereOn_;
};

// What the write path is opened for. For a write the board's write enable is read back after
// the opening and after the closing (Machine::WritePathTook).
enum class WritePathUse { Read, Write };

// The write path open from the object's making until Close, or until the object ends when
// nobody closed it. Only ever used while interrupts are off.
class WritePathScope {
 public:
  WritePathScope(ModuleSystem& system, const BffHooks& bff, WritePathUse use = WritePathUse::Read);
  ~WritePathScope() noexcept { Close(); }
  WritePathScope(const WritePathScope&) = delete;
  WritePathScope& operator=(const WritePathScope&) = delete;

  // Why a write may not go on: the write enable did not read as open after the opening (the
  // path has been closed again). Empty when it may.
  const std::string& Refusal() const { return refusal_; }
  // Closes the path now; true when the closing routines came back. A second call does nothing
  // and returns true. For a write, `stillOpen` says why when the write enable did not read as
  // closed afterwards.
  bool Close();
  const std::string& StillOpen() const { return stillOpen_; }

 private:
  ModuleSystem& system_;
  BffHooks bff_;
  WritePathUse use_;
  bool open_ = true;
  std::string refusal_;
  std::string stillOpen_;
};

// One call of a module routine in the bracket.
struct RoutineCall {
  ModuleRef module = kNoModule;
  uint32_t routineOffset = 0;  // the header's entryA or entryB
  uint32_t argument = 0;       // ESI
  // Bound into the module's header before the call, with the service entry; none: the module
  // stays bound as it is.
  std::optional<uint32_t> switches;
  platform::FlashPhase phase = platform::FlashPhase::WritePathOpen;
  BffHooks bff;
  WritePathUse use = WritePathUse::Read;
  // Called with the write path open: just before the routine, and after it came back or not
  // (a read-back, a trace switched off, a look at the part's mode). Either may be empty.
  std::function<void()> beforeRoutine;
  std::function<void(const ModuleCallResult&)> afterRoutine;
};

// A flash-part module's identify routine (entryA, in the detection phase) or its update routine
// (entryB, with the write path open), bound with `switches` and given `argument` in ESI: the
// call the module tool and the test rigs make; the hooks and the write-path use stay to be set.
RoutineCall FlashRoutineCall(const ModuleSystem& system, ModuleRef module, bool update,
                             uint32_t switches, uint32_t argument);

struct RoutineCallResult {
  ModuleCallResult call;
  std::string refusal;    // the write path was refused (the routine was not called)
  std::string stillOpen;  // the write enable did not read as closed after the call
  bool closed = true;     // the closing routines came back
};

RoutineCallResult CallRoutine(ModuleSystem& system, const RoutineCall& call);

}  // namespace vortline::modules

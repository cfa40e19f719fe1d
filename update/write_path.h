// What every flash access of the update shares: the selected modules, the running BIOS's
// "$BFF" hooks, and the bracket of interrupts off and write path open around the access.
#pragma once

#include "modules/collection_layout.h"
#include "modules/detection.h"
#include "modules/invocation.h"
#include "run/program.h"

namespace vortline::update {

// Headers of the modules selected now (read afresh each time: a module fact is always taken
// from the module selected at the moment of use).
modules::ModuleHeader SelectedFlashHeader(const run::Program& program);
modules::ModuleHeader SelectedChipsetHeader(const run::Program& program);

// The running BIOS's write-path hooks, when it has a "$BFF" record.
modules::BffHooks BiosHooks(const run::Program& program);

// What module detection takes from the run state: the probe switch, Image384K, the live switch
// word and the BIOS hooks (start-up, the Chipset list and the Module menu detect with these).
modules::DetectionInputs DetectionInputsOf(const run::Program& program);

// Interrupts off for the life of the object, on again when it ends.
class InterruptsOff {
 public:
  explicit InterruptsOff(platform::Machine& machine) : machine_(machine) {
    machine_.DisableInterrupts();
  }
  ~InterruptsOff() { machine_.EnableInterrupts(); }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  platform::Machine& machine_;
};

// The write path open from the object's making (BIOS hook, then the chipset module) until
// Close, or until the object ends when nobody closed it. Only ever used while interrupts are
// off. A board that goes under the opening or the closing is recorded in the program
// (Program::Ended); the closing then finds the board gone and returns.
// For a write the board's write enable is read back after the opening (a register that did not
// take ends the run there, before anything is erased: the path is closed again and the end
// recorded) and after the closing (one line when the path stayed open).
class WritePathBracket {
 public:
  enum class Use { Read, Write };
  explicit WritePathBracket(run::Program& program, Use use = Use::Read);
  ~WritePathBracket() noexcept;
  WritePathBracket(const WritePathBracket&) = delete;
  WritePathBracket& operator=(const WritePathBracket&) = delete;

  // Closes the write path now; true when the closing routines came back. A second call does
  // nothing and returns true.
  bool Close();

 private:
  run::Program& program_;
  Use use_;
  bool open_ = true;
};

}  // namespace vortline::update

// What every flash access of the update shares: the selected modules, the running BIOS's
// "$BFF" hooks, and the bracket of interrupts off and write path open around the access.
#pragma once

#include <string>

#include "modules/collection_layout.h"
#include "modules/detection.h"
#include "modules/invocation.h"
#include "modules/routine_call.h"
#include "run/detection.h"
#include "run/program.h"

namespace vortline::update {

// Headers of the modules selected now (read afresh each time: a module fact is always taken
// from the module selected at the moment of use).
modules::ModuleHeader SelectedFlashHeader(const run::Program& program);
modules::ModuleHeader SelectedChipsetHeader(const run::Program& program);

// The running BIOS's hooks and the inputs of detection, from the run layer.
using run::BiosHooks;
using run::DetectionInputsOf;

using modules::InterruptsOff;

// The module system's write-path scope (modules/routine_call.h) for the run: a write the board
// refuses (its write enable did not take) ends the run there, before anything is erased, and
// a write path that stayed open after the closing gets its line on standard error. A board that
// goes under the opening or the closing is recorded in the program (Program::Ended); the
// closing then finds the board gone and returns.
class WritePathBracket {
 public:
  using Use = modules::WritePathUse;
  explicit WritePathBracket(run::Program& program, Use use = Use::Read);
  ~WritePathBracket() noexcept { Close(); }
  WritePathBracket(const WritePathBracket&) = delete;
  WritePathBracket& operator=(const WritePathBracket&) = delete;

  // Closes the write path now; true when the closing routines came back and a write path
  // reads as closed. A second call does nothing and returns true.
  bool Close();

 private:
  run::Program& program_;
  modules::WritePathScope scope_;
  bool closed_ = false;
};

// What the board's refusal of a write, or a write path that stayed open, leaves for the run:
// the end recorded, or the line on standard error.
void RecordWriteRefusal(run::Program& program, const std::string& refusal);
void ReportWritePathStillOpen(const std::string& why);

}  // namespace vortline::update

// A fresh simulated machine for one module under test: one flash part on one board, and a
// collection in which the module is the only one of its kind. A flash-part module sits behind
// the built-in chipset modules, so the board's own chipset module opens the write path for it;
// a chipset module sits in front of the built-in flash-part modules and opens the write path for
// whichever of them identifies the part. Routines run as the update procedure runs them: the
// module bound with the switches, interrupts off, the write path opened, the routine called,
// the write path closed. The collection is made with the store's own insert, so a module that
// the store would refuse is refused here with the same reason.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "modules/module_system.h"
#include "platform/sim/flash/catalogue.h"
#include "platform/simulated/simulated_machine.h"

namespace vortline::tools {

struct ProgressReport {
  uint32_t done = 0;
  uint32_t total = 0;
  uint64_t sinceStartNs = 0;  // virtual time from the start of the routine
};

struct RoutineOutcome {
  uint16_t ax = 0;
  bool returned = false;   // the routine came back (no guest fault, budget or reset)
  uint64_t virtualNs = 0;  // bus time of the routine, the write-path brackets excluded
  std::string failure;     // what stopped it, when it did not come back
  // Identify: the part reads as its cells afterwards (back in read mode), or else the first
  // offset that does not.
  bool readMode = true;
  uint32_t notReadModeOffset = 0;
  uint8_t readValue = 0, cellValue = 0;
};

struct RigSetup {
  std::string board;
  std::string part;
  std::vector<uint8_t> contents;  // the part's contents before the run
  std::vector<std::string> faults;
  bool rpAt12V = true;
};

// The board a part sits on when none is named: the firmware-hub board, whose chipset module
// clears the block-lock registers, for parts that have them; the PIIX3 board for the rest.
std::string DefaultBoardFor(const sim::FlashPartRow& part);

class ModuleRig {
 public:
  // Null, with `error` saying why, when the module file is refused or the machine cannot be
  // made.
  static std::unique_ptr<ModuleRig> Create(const RigSetup& setup, const std::string& moduleFile,
                                           std::string& error);
  ~ModuleRig();

  bool TestsChipsetModule() const { return chipsetUnderTest_; }
  const modules::ModuleHeader& UnderTest() const { return underTest_; }
  // The flash-part module whose routines run: the module under test, or for a chipset module
  // the built-in module that detection chose (none: FlashModuleFound() is false).
  bool FlashModuleFound() const { return flash_ != modules::kNoModule; }
  modules::ModuleHeader FlashHeader() const { return modules::HeaderOf(system_, flash_); }
  // For a chipset module: whether selection chose it for this board's host bridge.
  bool ChipsetSelected() const;

  // Sends the bus trace of the flash-part module's routines to `file` (null: none).
  void Trace(std::FILE* file, bool compact) {
    trace_ = file;
    traceCompact_ = compact;
  }

  RoutineOutcome Identify();
  RoutineOutcome Update(std::span<const uint8_t> image, uint32_t switches);
  // The end-of-run clean-up of the selected chipset module (board control 2).
  void Finish();

  platform::SimulatedMachine& Machine() { return *machine_; }
  const std::vector<ProgressReport>& Progress() const { return progress_; }
  const std::vector<uint8_t>& Contents() { return machine_->Part(0)->Contents(); }

 private:
  ModuleRig() = default;
  RoutineOutcome Call(bool update, uint32_t switches, uint32_t argument);
  void CheckReadMode(RoutineOutcome& r);

  std::unique_ptr<platform::SimulatedMachine> machine_;
  struct AlignedFree {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, AlignedFree> block_;
  modules::ModuleSystem system_;
  modules::ModuleHeader underTest_;
  bool chipsetUnderTest_ = false;
  modules::ModuleRef underTestRef_ = modules::kNoModule;
  modules::ModuleRef flash_ = modules::kNoModule;
  std::vector<ProgressReport> progress_;
  std::FILE* trace_ = nullptr;
  bool traceCompact_ = true;
  uint64_t routineStartNs_ = 0;
};

}  // namespace vortline::tools

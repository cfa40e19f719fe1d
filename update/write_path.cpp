// The selected modules, the BIOS hooks and the write-path bracket shared by every flash access.
#include "update/write_path.h"

#include <cstdio>
#include <string>

#include "image/running_bios.h"
#include "modules/module_system.h"

namespace vortline::update {

modules::ModuleHeader SelectedFlashHeader(const run::Program& program) {
  const modules::ModuleSystem& system = program.modules;
  return modules::HeaderOf(system, system.selection.selectedFlash);
}

modules::ModuleHeader SelectedChipsetHeader(const run::Program& program) {
  const modules::ModuleSystem& system = program.modules;
  return modules::HeaderOf(system, system.selection.selectedChipset);
}

modules::BffHooks BiosHooks(const run::Program& program) {
  modules::BffHooks hooks;
  hooks.present = program.run.bffPresent;
  hooks.enableOffset = program.run.bffEnableHookOffset;
  hooks.disableOffset = program.run.bffDisableHookOffset;
  return hooks;
}

modules::DetectionInputs DetectionInputsOf(const run::Program& program) {
  modules::DetectionInputs inputs;
  inputs.hardwareProbeEnabled = program.run.hardwareProbeEnabled != 0;
  inputs.image384K = program.run.image384K;
  inputs.flashSwitches = program.run.flashSwitches;
  inputs.bff = BiosHooks(program);
  return inputs;
}

WritePathBracket::WritePathBracket(run::Program& program, Use use)
    : program_(program), use_(use) {
  modules::OpenWritePath(program_.modules, BiosHooks(program_));
  std::string why;
  if (use_ == Use::Write && !program_.Ended() && !program_.machine.WritePathTook(true, why)) {
    Close();
    program_.RecordEnd({run::RunEndCause::BoardRefused, run::kExitStatusWriteEnable, why});
  }
}

WritePathBracket::~WritePathBracket() noexcept {
  Close();
}

bool WritePathBracket::Close() {
  if (!open_) return true;
  open_ = false;
  const bool closed = modules::CloseWritePath(program_.modules, BiosHooks(program_));
  std::string why;
  if (use_ == Use::Write && !program_.Ended() && !program_.machine.WritePathTook(false, why)) {
    std::fflush(stdout);
    std::fprintf(stderr, "vortline: %s\n", why.c_str());
    return false;
  }
  return closed;
}

}  // namespace vortline::update

// The selected modules, the BIOS hooks and the write-path bracket shared by every flash access.
#include "update/write_path.h"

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

WritePathBracket::WritePathBracket(run::Program& program) : program_(program) {
  modules::OpenWritePath(program_.modules, BiosHooks(program_));
}

WritePathBracket::~WritePathBracket() noexcept {
  Close();
}

bool WritePathBracket::Close() {
  if (!open_) return true;
  open_ = false;
  return modules::CloseWritePath(program_.modules, BiosHooks(program_));
}

}  // namespace vortline::update

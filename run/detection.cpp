// Detection with the run's inputs.
#include "run/detection.h"

namespace vortline::run {

modules::BffHooks BiosHooks(const Program& program) {
  modules::BffHooks hooks;
  hooks.present = program.run.bffPresent;
  hooks.enableOffset = program.run.bffEnableHookOffset;
  hooks.disableOffset = program.run.bffDisableHookOffset;
  return hooks;
}

modules::DetectionInputs DetectionInputsOf(const Program& program) {
  modules::DetectionInputs inputs;
  inputs.hardwareProbeEnabled = program.run.hardwareProbeEnabled != 0;
  inputs.image384K = program.run.image384K;
  inputs.flashSwitches = program.run.flashSwitches;
  inputs.bff = BiosHooks(program);
  return inputs;
}

void Redetect(Program& program) {
  program.modules.selection = modules::Selection{};
  const modules::DetectionInputs inputs = DetectionInputsOf(program);
  modules::IdentifyBridges(program.modules, inputs);
  if (program.Ended()) return;
  modules::DetectModules(program.modules, modules::DetectMode::DetectAll, inputs);
}

void RedetectFlash(Program& program) {
  modules::DetectModules(program.modules, modules::DetectMode::DetectFlash,
                         DetectionInputsOf(program));
}

}  // namespace vortline::run

// `vortline-module run X.FMF --part NAME [...]` and `run X.FMF --all-parts`: the module on a
// fresh simulated machine (module_rig.h), with the report a module author reads.
#pragma once

#include <string>
#include <vector>

namespace vortline::tools {

int RunCommand(const std::vector<std::string>& args);

}  // namespace vortline::tools

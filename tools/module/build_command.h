// `vortline-module build SRC.asm -o X.FMF [--include DIR]... [--define NAME[=VALUE]]...
// [--nasm PATH]`: assembles a module source with NASM (flat binary) against the SDK include
// files, with the given preprocessor definitions, and writes it as a module file.
#pragma once

#include <string>
#include <vector>

namespace vortline::tools {

// The folder of the SDK include files (module.inc, services.inc, the family macros) that the
// built-in modules are assembled against, and the NASM the build found.
std::string SdkIncludeDirectory();
std::string DefaultNasm();

// The command; returns its exit status. Messages go to standard error.
int BuildCommand(const std::vector<std::string>& args);

}  // namespace vortline::tools

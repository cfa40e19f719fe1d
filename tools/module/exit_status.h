// Exit statuses of vortline-module, for scripts.
#pragma once

namespace vortline::tools {

inline constexpr int kExitOk = 0;
// The module is at fault: it does not assemble or fails the header checks (build), fails its run
// (run: no identify, a failed update, bytes that differ, protocol violations, a guest fault), or
// the store refuses it (insert, delete, extract, with the program's own reason).
inline constexpr int kExitModuleFailed = 1;
// The command line is wrong: unknown command or option, missing argument, unknown part or board.
inline constexpr int kExitUsage = 2;
// A file could not be read or written (the source, the module file, the program file, the image),
// or NASM could not be started.
inline constexpr int kExitFile = 3;

}  // namespace vortline::tools

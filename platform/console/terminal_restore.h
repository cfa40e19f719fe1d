// What has to be put back on the terminal on every way out of the program: normal exit,
// std::exit, and the signals that end it (SIGTERM, SIGINT, SIGHUP, SIGQUIT and the fault
// signals; one that is ignored when the first restorer registers is left ignored).
// The keyboard's raw mode and the terminal display register here, so one set of handlers serves
// both and neither overrides the other's.
#pragma once

namespace vortline::platform {

// A restorer must be async-signal-safe (tcsetattr, write) and harmless when run twice.
using TerminalRestorer = void (*)();

// Registers `restorer` once (a second registration of the same function is ignored) and, at the
// first call, the exit and signal handlers. Restorers run in reverse order of registration.
void AddTerminalRestorer(TerminalRestorer restorer);

// Runs every registered restorer now.
void RunTerminalRestorers();

}  // namespace vortline::platform

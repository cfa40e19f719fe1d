// SIGTERM, SIGHUP and SIGQUIT while a run holds the machine: recorded instead of ending the
// process at once, so that the run ends through its exit path, with the write path closed, the
// terminal put back and the machine saved, and exit status 128 + the signal's number. Module
// code and the write path are never cut short by them: the run looks at the record where it
// can stop (a key wait, the end of a programming attempt, between its phases).
#pragma once

#include <csignal>

namespace vortline::platform {

// From here on the three signals are recorded (a blocking read they interrupt returns EINTR).
void HoldEndingSignals();
// The actions that were in place before HoldEndingSignals come back.
void ReleaseEndingSignals();
// The first of the signals that arrived since HoldEndingSignals, or 0.
int PendingEndingSignal();
// Installs `action` for `signal` unless the signal is ignored. While the ending signals are held
// and `signal` is one of them, the action is what ReleaseEndingSignals puts back (unless what it
// would put back is "ignore"). Code that installs handlers of its own (the terminal restorers)
// goes through here so it cannot undo the hold.
void InstallSignalActionUnlessIgnored(int signal, const struct sigaction& action);
// "SIGTERM", "SIGHUP", "SIGQUIT", or "a signal".
const char* EndingSignalName(int signal);

}  // namespace vortline::platform

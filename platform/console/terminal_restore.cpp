// Exit and signal handlers that put the terminal back. A signal handler runs the restorers,
// then re-raises the signal with its default action, so the program still ends as the signal
// says (and its parent sees that signal as the cause).
#include "platform/console/terminal_restore.h"

#include <array>
#include <atomic>
#include <csignal>
#include <cstdlib>

#include "platform/console/ending_signals.h"

namespace vortline::platform {
namespace {

constexpr int kMaxRestorers = 8;
std::array<std::atomic<TerminalRestorer>, kMaxRestorers> gRestorers{};
std::atomic<int> gCount{0};

constexpr std::array<int, 9> kEndingSignals = {SIGTERM, SIGINT, SIGHUP, SIGQUIT, SIGABRT,
                                               SIGSEGV, SIGBUS, SIGFPE, SIGILL};

void RestoreAndReraise(int signal) {
  RunTerminalRestorers();
  std::raise(signal);  // the handler was installed with SA_RESETHAND
}

void InstallHandlers() {
  static const bool installed = [] {
    std::atexit(RunTerminalRestorers);
    struct sigaction action {};
    action.sa_handler = RestoreAndReraise;
    action.sa_flags = SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    // A signal the program ignores (SIGINT while the driver holds it, SIGHUP under nohup)
    // cannot end it, and stays ignored; the ending signals held by the run get this action
    // when the run lets them go.
    for (int signal : kEndingSignals) InstallSignalActionUnlessIgnored(signal, action);
    return true;
  }();
  (void)installed;
}

}  // namespace

void AddTerminalRestorer(TerminalRestorer restorer) {
  InstallHandlers();
  const int count = gCount.load();
  for (int i = 0; i < count; ++i) {
    if (gRestorers[i].load() == restorer) return;
  }
  if (count == kMaxRestorers) std::abort();  // a programming error: a fixed handful of users
  gRestorers[count].store(restorer);
  gCount.store(count + 1);
}

void RunTerminalRestorers() {
  for (int i = gCount.load() - 1; i >= 0; --i) {
    if (TerminalRestorer restorer = gRestorers[i].load()) restorer();
  }
}

}  // namespace vortline::platform

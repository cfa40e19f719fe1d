// The record of the ending signals and the handlers that fill it.
#include "platform/console/ending_signals.h"

#include <array>
#include <atomic>
#include <csignal>

namespace vortline::platform {
namespace {

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGHUP, SIGQUIT};
std::atomic<int> gPending{0};
std::array<struct sigaction, kSignals.size()> gPrevious{};
bool gHeld = false;

void Record(int signal) {
  int none = 0;
  gPending.compare_exchange_strong(none, signal);
}

}  // namespace

void HoldEndingSignals() {
  if (gHeld) return;
  struct sigaction action {};
  action.sa_handler = Record;
  action.sa_flags = 0;  // no SA_RESTART: a key wait must wake up
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &action, &gPrevious[i]);
  gHeld = true;
}

void ReleaseEndingSignals() {
  if (!gHeld) return;
  for (size_t i = 0; i < kSignals.size(); ++i) sigaction(kSignals[i], &gPrevious[i], nullptr);
  gHeld = false;
}

void InstallSignalActionUnlessIgnored(int signal, const struct sigaction& action) {
  for (size_t i = 0; i < kSignals.size(); ++i) {
    if (gHeld && kSignals[i] == signal) {
      if (gPrevious[i].sa_handler != SIG_IGN) gPrevious[i] = action;
      return;
    }
  }
  struct sigaction current {};
  if (sigaction(signal, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) return;
  sigaction(signal, &action, nullptr);
}

int PendingEndingSignal() {
  return gPending.load();
}

const char* EndingSignalName(int signal) {
  switch (signal) {
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "a signal";
  }
}

}  // namespace vortline::platform

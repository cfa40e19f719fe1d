// Reading the run's settings from the environment, once.
#include "platform/settings/run_settings.h"

#include <cstdlib>
#include <string_view>

namespace vortline::platform {
namespace {

std::optional<std::string> Variable(const char* value) {
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::string Text(const char* value) {
  return value != nullptr ? std::string(value) : std::string();
}

bool Is(const char* value, std::string_view wanted) {
  return value != nullptr && value == wanted;
}

}  // namespace

RunSettings ReadRunSettings() {
  RunSettings s;
  s.machine = Variable(std::getenv("VORTLINE_MACHINE"));
  s.trace = Text(std::getenv("VORTLINE_TRACE"));
  s.traceFull = Text(std::getenv("VORTLINE_TRACE_FULL"));
  s.log = Text(std::getenv("VORTLINE_LOG"));
  s.keys = Variable(std::getenv("VORTLINE_KEYS"));
  s.charset = Text(std::getenv("VORTLINE_CHARSET"));
  s.display = Text(std::getenv("VORTLINE_DISPLAY"));
  s.snapshots = Text(std::getenv("VORTLINE_SNAPSHOTS"));
  s.backup = !Is(std::getenv("VORTLINE_BACKUP"), "0");
  s.restoreOnFailure = Is(std::getenv("VORTLINE_RESTORE_ON_FAILURE"), "1");
  s.riskBrickedBoard = Is(std::getenv("VORTLINE_RISK_BRICKED_BOARD"), "1");
  return s;
}

}  // namespace vortline::platform

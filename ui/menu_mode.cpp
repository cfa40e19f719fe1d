// The menu mode on the display of the run.
#include "ui/menu_mode.h"

#include <memory>
#include <string>

#include "platform/console/diagnostics.h"
#include "platform/graphics/display.h"
#include "ui/main_menu.h"

namespace vortline::ui {

run::ErrorCode RunMenuMode(run::Program& program) {
  std::string error;
  std::unique_ptr<platform::Display> display =
      platform::OpenDisplay(program.settings, &program.keyboard, error);
  if (!display) {
    platform::Diagnose(error);
    return run::ErrorCode::MemoryAllocation;
  }
  if (!RunMainMenu(program, *display)) {
    // The screen is still in text mode.
    run::ReportErrorUnmarked(program.console, run::ErrorCode::MemoryAllocation);
    return run::ErrorCode::MemoryAllocation;
  }
  return run::ErrorCode::Pass;
}

}  // namespace vortline::ui

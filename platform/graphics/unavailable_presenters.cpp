// Presenters not yet built into this program.
#include "platform/graphics/presenter.h"

namespace vortline::platform {

std::unique_ptr<Presenter> MakeTerminalPresenter(int, std::string& error) {
  error = "the terminal display is not built into this program";
  return nullptr;
}

bool WindowDisplayReachable() {
  return false;
}

std::unique_ptr<Presenter> MakeWindowPresenter(std::string& error) {
  error = "the window display is not built into this program";
  return nullptr;
}

}  // namespace vortline::platform

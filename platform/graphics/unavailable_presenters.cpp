// The window presenter where the program is built without SDL2: no window can be opened.
#include "platform/graphics/presenter.h"

namespace vortline::platform {

bool WindowDisplayReachable(std::string& why) {
  why = "this program is built without the window display (SDL2)";
  return false;
}

std::unique_ptr<Presenter> MakeWindowPresenter(std::string& error) {
  error = "this program is built without the window display (SDL2)";
  return nullptr;
}

}  // namespace vortline::platform

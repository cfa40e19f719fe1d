// Entries whose submenus are not built yet: Enter on them changes nothing.
#include "ui/menus.h"

namespace vortline::ui {

platform::KeyCode FileMenu(Interface&) {
  return 0;
}

}  // namespace vortline::ui

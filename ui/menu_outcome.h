// What a submenu hands back to the main loop when it ends.
#pragma once

#include <cstdint>

#include "platform/console/keyboard.h"

namespace vortline::ui {

// Nothing further (Continue), a key that left the submenu (Leave: Esc back to the main menu,
// redrawn, or a menu-leave key handled as if typed there), or the end of the run (RunEnded: the
// keys ran out or the board went; the main loop returns at once).
struct MenuOutcome {
  enum class Kind : uint8_t { Continue, Leave, RunEnded };
  Kind kind = Kind::Continue;
  platform::KeyCode key = 0;  // the key that left, for Leave

  static MenuOutcome Continue() { return {}; }
  static MenuOutcome Leave(platform::KeyCode key) { return {Kind::Leave, key}; }
  static MenuOutcome RunEnded() { return {Kind::RunEnded, 0}; }
};

}  // namespace vortline::ui

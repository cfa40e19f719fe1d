// The main screen of the interactive mode: the six-entry main menu in the left window, a
// preview of the highlighted entry in the menu panel, its help in the help box, and the loop
// that calls the entries' handlers.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "platform/console/keyboard.h"
#include "ui/interface.h"

namespace vortline::ui {

// What a handler hands back to the main loop when its submenu ends: nothing further (Continue),
// a key that left it (Leave: Esc back to the main menu, redrawn, or a menu-leave key handled as
// if typed there), or the end of the run (RunEnded: the keys ran out or the board went).
struct MenuOutcome {
  enum class Kind : uint8_t { Continue, Leave, RunEnded };
  Kind kind = Kind::Continue;
  platform::KeyCode key = 0;  // the key that left, for Leave

  static MenuOutcome Continue() { return {}; }
  static MenuOutcome Leave(platform::KeyCode key) { return {Kind::Leave, key}; }
  static MenuOutcome RunEnded() { return {Kind::RunEnded, 0}; }
  // The outcome of a key read: the end of the run when none came.
  static MenuOutcome LeaveOrEnd(std::optional<platform::KeyCode> key) {
    return key ? Leave(*key) : RunEnded();
  }
};

// A handler runs its submenu and says what the loop does next.
using MenuHandler = MenuOutcome (*)(Interface&);

struct MenuEntry {
  uint16_t x = 16;
  uint16_t y = 0;     // set by LayOutMainMenu
  uint16_t name = 0;  // message index
  uint16_t help = 0;  // message index
  MenuHandler handler = nullptr;
  uint16_t flags = 1;  // bit 0: enabled; an entry whose flags are 0 is skipped
};

inline constexpr int kMainMenuEntries = 6;
inline constexpr int kExitEntry = 5;
inline constexpr int kNoEntry = kMainMenuEntries;
using MainMenu = std::array<MenuEntry, kMainMenuEntries>;

// The six entries: File, Flag, Part List, Chipset List, Module, Exit.
MainMenu DefaultMainMenu();

// Gives the enabled entries their y, 16 pixels apart from the first entry's stored y.
void LayOutMainMenu(MainMenu& menu);
// Draws the menu and the panel for the first enabled entry and returns its index (6: none).
int SelectFirstMenuEntry(Interface& ui, const MainMenu& menu);
void DrawMainMenu(Interface& ui, const MainMenu& menu, int selected);
void DrawMenuPanel(Interface& ui, const MainMenu& menu, int selected);

// Alt-E, -P, -A, -S, -D, -F, -G, -X, -C and -M end a submenu.
bool IsMenuLeaveKey(platform::KeyCode key);

// The key loop from the start-up notices until Exit, Alt-X or a confirmed Esc, on a screen
// already set up, or until the run ends (Program::Ended).
void MainMenuLoop(Interface& ui, MainMenu& menu);

// The whole interactive mode on `display`: the graphics progress style, the screen set-up with
// the info panel, the main menu loop, and the screen given back. False, with nothing drawn, when
// the screen could not be set up.
bool RunMainMenu(run::Program& program, platform::Display& display);

}  // namespace vortline::ui

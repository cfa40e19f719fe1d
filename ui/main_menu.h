// The main screen of the interactive mode: the main menu of kMainMenuTable in the left window, a
// preview of the highlighted entry in the menu panel, its help in the help box, and the loop
// that calls the entries' handlers.
#pragma once

#include <array>
#include <cstdint>

#include "platform/console/keyboard.h"
#include "ui/interface.h"
#include "ui/main_menu_table.h"

namespace vortline::ui {

// The menu as the loop holds it, one entry per row of kMainMenuTable, in its order.
struct MenuEntry {
  uint16_t x = 16;
  uint16_t y = 0;     // set by LayOutMainMenu
  uint16_t name = 0;  // message index
  uint16_t help = 0;  // message index
  MenuHandler handler = nullptr;
  uint16_t flags = 1;  // bit 0: enabled; an entry whose flags are 0 is skipped
};

inline constexpr int kMainMenuEntries = static_cast<int>(kMainMenuTable.size());
inline constexpr int kNoEntry = kMainMenuEntries;
using MainMenu = std::array<MenuEntry, kMainMenuEntries>;

// The entries of kMainMenuTable, all enabled.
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

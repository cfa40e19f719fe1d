// The main menu as one table: a row per entry, in the order the menu shows them. A row gives the
// entry's name and help line (message indexes), the key that chooses it from the main menu
// besides Enter, what the menu panel shows while the entry is highlighted, and the handler that
// runs its submenu. Drawing, the keys and the help of the main menu all read this table.
#pragma once

#include <array>
#include <cstdint>

#include "platform/console/keyboard.h"
#include "run/messages.h"
#include "ui/interface.h"
#include "ui/menu_outcome.h"
#include "ui/menus.h"

namespace vortline::ui {

// A handler runs its submenu and says what the loop does next (ui/menu_outcome.h).
using MenuHandler = MenuOutcome (*)(Interface&);
// Draws the entry's preview into the menu panel, under its title.
using MenuPreview = void (*)(Interface&);

struct MainMenuRow {
  uint16_t name = 0;
  platform::KeyCode hotKey = 0;  // chooses the entry as Enter on it would; 0: none
  uint16_t help = 0;
  MenuPreview preview = nullptr;  // null: the panel shows the title alone
  MenuHandler handler = nullptr;  // null: the entry ends the program
};

inline constexpr std::array kMainMenuTable = {
    MainMenuRow{run::message::kFileEntry, 0, run::message::kFileEntryHelp, PreviewFile, FileMenu},
    MainMenuRow{run::message::kFlagEntry, 0, run::message::kFlagEntryHelp, PreviewFlags, FlagMenu},
    MainMenuRow{run::message::kPartListEntry, 0, run::message::kPartListEntryHelp, PreviewPartList,
                PartListMenu},
    MainMenuRow{run::message::kChipsetListEntry, 0, run::message::kChipsetListEntryHelp,
                PreviewChipsetList, ChipsetListMenu},
    MainMenuRow{run::message::kModuleEntry, 0, run::message::kModuleEntryHelp, PreviewModules,
                ModuleMenu},
    // Alt-X ends the program from the main menu and from every submenu, without a question.
    MainMenuRow{run::message::kExitEntry, platform::keys::kAltX, run::message::kExitEntryHelp,
                nullptr, nullptr},
};

}  // namespace vortline::ui

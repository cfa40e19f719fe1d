// The handlers of the main menu's entries, and the parts of their drawing the main screen's
// previews share.
#pragma once

#include <array>
#include <cstdint>

#include "modules/store/store_result.h"
#include "platform/console/keyboard.h"
#include "run/messages.h"
#include "ui/interface.h"
#include "ui/menu_outcome.h"

namespace vortline::ui {

MenuOutcome FileMenu(Interface& ui);
MenuOutcome FlagMenu(Interface& ui);
MenuOutcome PartListMenu(Interface& ui);
MenuOutcome ChipsetListMenu(Interface& ui);
MenuOutcome ModuleMenu(Interface& ui);

// What the menu panel shows of each entry while the main menu highlights it.
void PreviewFile(Interface& ui);
void PreviewFlags(Interface& ui);
void PreviewPartList(Interface& ui);
void PreviewChipsetList(Interface& ui);
void PreviewModules(Interface& ui);

// The File menu's two items: label (message index, two lines) and field rows in the panel.
struct FileField {
  uint16_t label;
  int labelY;
  int fieldY;
  bool load;  // LoadFileName; else SaveFileName
};
inline constexpr std::array<FileField, 2> kFileFields = {{
    {run::message::kLoadField, 120, 152, true},   // Load: panel rows 2 and 4
    {run::message::kSaveField, 216, 248, false},  // Save: panel rows 8 and 10
}};

// The Flag menu's seven switches, FlashSwitches bits 0 to 6.
inline constexpr int kFlagCount = 7;
static_assert(run::message::kLastFlagName - run::message::kFirstFlagName + 1 == kFlagCount,
              "every switch has its name in the message table");
// Line `line` of the switch list: its name and its check box in `colour`, solid when `set`.
void DrawFlagLine(Screen& screen, int line, int colour, bool set);

// A refusal of the module store: its error (15 for the program file) in a message box, and
// why on standard error. False when the keys ran out at the box.
bool ShowStoreRefusal(Screen& screen, const modules::StoreResult& result);

}  // namespace vortline::ui

// Drawing shared by the main screen and its submenus: the help box, the info panel and the
// row formats of the flash-part, chipset and module lists in the menu panel.
#pragma once

#include <cstdint>
#include <string_view>

#include "modules/collection_layout.h"
#include "modules/module_system.h"

namespace vortline::ui {

struct Screen;

// The menu panel (row 10 of ScreenLayout): panel row n is the band at y = kPanelY + 16n; rows 0
// and 1 hold a list's header, rows 2 to 12 its entries.
inline constexpr int kPanelX = 216;
inline constexpr int kPanelY = 88;
inline constexpr int kPanelRight = 616;
inline constexpr int kPanelColour = 9;

// Clears the help box and draws `text` in it, word-wrapped to 49 columns and 5 lines when
// `wrap` is 1, as it stands otherwise.
void ShowHelp(Screen& screen, std::string_view text, uint8_t wrap);

// The info panel's four values: the chipset module's brand, the flash part's code name and
// size ("Unknown" for what was not found) and the size of the last BIOS file loaded (empty
// before any).
void DrawInfoPanel(Screen& screen, const modules::ModuleSystem& system,
                   uint32_t loadedFileSizeBytes);

// One list row on panel row `row`: the band filled with `background` first (always for a
// module row, when `clear` is 1 for the others), then the module's fields in `text`.
void DrawFlashPartRow(Screen& screen, uint8_t background, uint8_t text, int row, uint8_t clear,
                      const modules::ModuleHeader& header);
void DrawChipsetRow(Screen& screen, uint8_t background, uint8_t text, int row, uint8_t clear,
                    const modules::ModuleHeader& header);
void DrawModuleRow(Screen& screen, uint8_t background, uint8_t text, int row,
                   const modules::ModuleHeader& header);

}  // namespace vortline::ui

// The module list of the menu panel: the modules of the collection in chain order on panel rows
// 1 to 12, one DrawModuleRow each.
#pragma once

#include <cstdint>

#include "modules/collection.h"

namespace vortline::ui {

struct Screen;

inline constexpr int kNoGapRow = 255;
inline constexpr int kModuleListFirstRow = 1;
inline constexpr int kModuleListLastRow = 12;

// Draws the modules after the first `pageOffset` ones on rows 1, 2, ... (background 9, text in
// `textColour`) until the next row would pass 12. The row `gapRow` is left alone and the rest
// go one row lower; with the gap on row 12 nothing is drawn at all.
void DrawModuleList(Screen& screen, modules::CollectionBytes collection, uint8_t textColour,
                    int gapRow, int pageOffset);

}  // namespace vortline::ui

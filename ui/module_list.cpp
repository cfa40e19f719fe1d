// DrawModuleList.
#include "ui/module_list.h"

#include "ui/panels.h"

namespace vortline::ui {

void DrawModuleList(Screen& screen, modules::CollectionBytes collection, uint8_t textColour,
                    int gapRow, int pageOffset) {
  // A gap on the last row would move nothing into view: rows 1 to 11 stay as they are.
  if (gapRow == kModuleListLastRow) return;
  int row = kModuleListFirstRow;
  int index = 0;
  modules::WalkCollection(collection, [&](const modules::WalkedModule& module) {
    if (index++ < pageOffset) return true;
    if (row == gapRow) ++row;
    if (row > kModuleListLastRow) return false;
    DrawModuleRow(screen, kPanelColour, textColour, row, module.header);
    ++row;
    return row <= kModuleListLastRow;
  });
}

}  // namespace vortline::ui

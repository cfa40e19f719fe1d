// The Part list and the Chipset list: one list mechanism over the modules of one kind, grouped
// by brand (flash parts: vendor ID and brand name) or by vendor (chipsets), with a light bar,
// a marker dot on the module in use, and Enter choosing it by hand.
#include <optional>
#include <string>
#include <vector>

#include "modules/collection.h"
#include "modules/detection.h"
#include "modules/invocation.h"
#include "platform/graphics/graphics.h"
#include "platform/text/upper_case.h"
#include "run/detection.h"
#include "run/messages.h"
#include "ui/dialogs.h"
#include "ui/list_cursor.h"
#include "ui/main_menu.h"
#include "ui/menus.h"
#include "ui/panels.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "update/write_path.h"

namespace vortline::ui {
namespace {

namespace keys = platform::keys;
using modules::ModuleRef;

constexpr int kFirstRow = 2;
constexpr int kLastRow = 12;
constexpr int kPageRows = kLastRow - kFirstRow + 1;  // 11
// Up stops at the first module; Down on the last goes back to the first in a group shorter than
// the page and stops in a longer one.
constexpr ListRules kGroupRules = {kPageRows, false, ListEnds::WrapDownShort, false};
constexpr int kNoPreviousRow = 255;
constexpr int kBarColour = 8;
constexpr int kTextColour = 15;
constexpr int kHeaderColour = 14;

// What differs between the two lists.
struct ListKind {
  bool flashParts;
  uint16_t header;    // message index of the two header lines
  uint16_t help;      // message index of the help text
  uint16_t noModule;  // message index of the notice for a collection without such modules
  int nameAreaRight;  // right edge of the group-name area
};
constexpr ListKind kPartList = {true, run::message::kPartListHeader, run::message::kPartListHelp,
                                run::message::kNoFlashModule, kPanelX + 224};
constexpr ListKind kChipsetList = {false, run::message::kChipsetListHeader,
                                   run::message::kChipsetListHelp, run::message::kNoChipsetModule,
                                   kPanelX + 216};

// One group of the BrandTable.
struct BrandEntry {
  uint16_t vendor = 0;
  std::string name;  // brandName of the group's first module
  int count = 0;
};

using text::UpperCased;

bool OfKind(const ListKind& kind, const modules::ModuleHeader& h) {
  return kind.flashParts ? h.IsFlash() : h.IsChipset();
}

bool InGroup(const ListKind& kind, const BrandEntry& group, const modules::ModuleHeader& h) {
  if (!OfKind(kind, h) || h.vendorId != group.vendor) return false;
  // Brand names compare as zero-terminated strings of at most 14 characters, case aside.
  return !kind.flashParts || UpperCased(h.Brand()) == UpperCased(group.name);
}

// The groups in the order their first modules come in the chain. A collection can hold more
// groups than the 256 a fixed table would: every one of them is kept.
std::vector<BrandEntry> BuildBrandTable(const ListKind& kind, modules::CollectionBytes block) {
  std::vector<BrandEntry> table;
  modules::WalkCollection(block, [&](const modules::WalkedModule& m) {
    if (!OfKind(kind, m.header)) return true;
    for (BrandEntry& entry : table) {
      if (InGroup(kind, entry, m.header)) {
        ++entry.count;
        return true;
      }
    }
    table.push_back({m.header.vendorId, m.header.Brand(), 1});
    return true;
  });
  return table;
}

class ListMenu {
 public:
  ListMenu(Interface& ui, const ListKind& kind) : ui_(ui), s_(ui.screen), kind_(kind) {}

  MenuOutcome Run();

 private:
  modules::Selection& Selection() { return ui_.modules.selection; }
  ModuleRef& Selected() {
    return kind_.flashParts ? Selection().selectedFlash : Selection().selectedChipset;
  }
  bool& Found() { return kind_.flashParts ? Selection().flashFound : Selection().chipsetFound; }
  // The module in use: the selected one while its found flag is set. Detection that finds
  // nothing clears the flag and leaves the reference as it was; that module is not in use.
  ModuleRef InUse() { return Found() ? Selected() : modules::kNoModule; }
  void Fill(int colour, int x1, int y1, int x2, int y2) {
    s_.graphics.SetColour(colour);
    s_.graphics.Rectangle(platform::Shape::Filled, x1, y1, x2, y2);
  }
  void DrawGroupName() {
    DrawText(s_, kTextColour, kPanelX + 112, kPanelY, table_[g_].name, kEscapesOnly);
  }
  void DrawRow(int background, int row, uint8_t clear, const modules::ModuleHeader& h) {
    const auto bg = static_cast<uint8_t>(background);
    if (kind_.flashParts) {
      DrawFlashPartRow(s_, bg, kTextColour, row, clear, h);
    } else {
      DrawChipsetRow(s_, bg, kTextColour, row, clear, h);
    }
  }
  int BarRow() const { return kFirstRow + cursor_.Row(); }
  void OpenGroup(int group) {
    g_ = group;
    cursor_ = ListCursor(kGroupRules, table_[g_].count);
  }
  ModuleRef DrawListPage(int barRow, int previousBarRow);
  void Redraw(bool groupChanged, bool pageChanged, int previousBarRow);
  void Choose();

  Interface& ui_;
  Screen& s_;
  const ListKind& kind_;
  std::vector<BrandEntry> table_;
  int g_ = 0;                          // group
  ListCursor cursor_{kGroupRules, 0};  // over the group's modules
  ModuleRef highlighted_ = modules::kNoModule;
};

ModuleRef ListMenu::DrawListPage(int barRow, int previousBarRow) {
  ModuleRef highlighted = modules::kNoModule;
  int n = kFirstRow;
  int c = 0;
  const BrandEntry& group = table_[g_];
  modules::WalkCollection(modules::Collection(ui_.modules), [&](const modules::WalkedModule& m) {
    if (!InGroup(kind_, group, m.header)) return true;
    if (++c <= cursor_.Top()) return true;
    if (n == barRow) {
      DrawRow(kBarColour, n, 1, m.header);
      highlighted = m.offset;
    } else if (n == previousBarRow) {
      DrawRow(kPanelColour, n, 1, m.header);
    } else {
      DrawRow(kPanelColour, n, 0, m.header);
    }
    if (m.offset == InUse()) {
      s_.graphics.SetColour(kTextColour);
      s_.graphics.Ellipse(platform::Shape::Filled, kPanelX + 1, kPanelY + 16 * n + 4, kPanelX + 7,
                          kPanelY + 16 * n + 12);
    }
    return ++n <= kLastRow;
  });
  return highlighted;
}

void ListMenu::Redraw(bool groupChanged, bool pageChanged, int previousBarRow) {
  if (groupChanged) {
    Fill(kPanelColour, kPanelX + 112, kPanelY, kind_.nameAreaRight, kPanelY + 16);
    DrawGroupName();
  }
  if (pageChanged) Fill(kPanelColour, kPanelX + 8, kPanelY + 32, kPanelRight - 8, 304);
  Fill(kPanelColour, kPanelX, kPanelY + 32, kPanelX + 7, kPanelY + 208);
  highlighted_ = DrawListPage(BarRow(), previousBarRow);
}

void ListMenu::Choose() {
  modules::Selection& sel = Selection();
  const ModuleRef detected = kind_.flashParts ? sel.detectedFlash : sel.detectedChipset;
  ModuleRef& selected = Selected();
  selected = highlighted_ == InUse() ? detected : highlighted_;
  bool& found = Found();
  found = selected != modules::kNoModule;
  if (found) modules::BindModule(ui_.modules, selected, ui_.program.run.flashSwitches);
  // A chipset chosen by hand: the flash part is identified again through it.
  if (!kind_.flashParts && found) {
    run::RedetectFlash(ui_.program);
    if (ui_.program.Ended()) return;
  }
  DrawInfoPanel(s_, ui_.modules, ui_.program.run.loadedFileSizeBytes);
}

MenuOutcome ListMenu::Run() {
  const modules::CollectionBytes block = modules::Collection(ui_.modules);
  const modules::CollectionHeader header = modules::ReadCollectionHeader(block.data());
  if ((kind_.flashParts ? header.flashCount : header.chipsetCount) == 0) {
    return MessageBox(s_, run::MessageText(kind_.noModule), MessageBoxMode::AnyKey)
               ? MenuOutcome::Continue()
               : MenuOutcome::RunEnded();
  }
  DrawText(s_, kHeaderColour, kPanelX + 8, kPanelY, run::MessageText(kind_.header), kFullMarkup);
  ShowHelp(s_, run::MessageText(kind_.help), 0);
  table_ = BuildBrandTable(kind_, block);
  if (table_.empty()) return MenuOutcome::Continue();  // counts that do not match the chain
  const int groups = static_cast<int>(table_.size());
  OpenGroup(0);
  DrawGroupName();
  highlighted_ = DrawListPage(BarRow(), kNoPreviousRow);
  for (;;) {
    const std::optional<platform::KeyCode> typed = s_.keyboard.Read();
    if (!typed) return MenuOutcome::RunEnded();
    const platform::KeyCode key = *typed;
    if (key == keys::kEsc || IsMenuLeaveKey(key)) return MenuOutcome::Leave(key);
    const int previousRow = BarRow();
    const int previousTop = cursor_.Top();
    bool groupChanged = false;
    const CursorStep step = cursor_.Press(key);
    if (step == CursorStep::Refused) continue;
    if (step == CursorStep::NotNavigation) {
      if (key == keys::kLeft || key == keys::kRight) {
        OpenGroup((g_ + (key == keys::kLeft ? groups - 1 : 1)) % groups);
        groupChanged = true;
      } else if (key == keys::kEnter) {
        Choose();
        if (ui_.program.Ended()) return MenuOutcome::RunEnded();  // the board went in detection
      } else {
        continue;
      }
    }
    Redraw(groupChanged, groupChanged || cursor_.Top() != previousTop, previousRow);
  }
}

}  // namespace

MenuOutcome PartListMenu(Interface& ui) {
  return ListMenu(ui, kPartList).Run();
}

MenuOutcome ChipsetListMenu(Interface& ui) {
  return ListMenu(ui, kChipsetList).Run();
}

}  // namespace vortline::ui

// The main menu, its panel previews and its key loop.
#include "ui/main_menu.h"

#include <optional>
#include <string>

#include "modules/builtin_store.h"
#include "modules/collection.h"
#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "platform/text/upper_case.h"
#include "run/messages.h"
#include "ui/dialogs.h"
#include "ui/list_cursor.h"
#include "ui/menus.h"
#include "ui/module_list.h"
#include "ui/panels.h"
#include "ui/progress.h"
#include "ui/screen_layout.h"
#include "ui/text.h"

namespace vortline::ui {
namespace {

namespace keys = platform::keys;

// Draws the main screen and turns keys into menu moves, handler calls and the exit. RunMainMenu
// builds the menu, lays it out, sets up the screen and then stays in MainMenuLoop until the key
// becomes Alt-X. The selected index ties the parts together: it places the bar, picks the help
// text and the panel preview, and finds the handler to call. Previews only read the program's
// state; the handlers, which take over the keyboard until they return a key, are what change it.
constexpr int kFirstEntryY = 104;
constexpr int kEntryPitch = 16;
constexpr int kBarColour = 8;
constexpr int kSelectedColour = 15;
constexpr int kNameColour = 7;
constexpr int kTitleColour = 15;
constexpr int kPreviewColour = 7;
constexpr int kFieldTextColour = 0;

// The list header's two lines take panel rows 0 and 1, which leaves rows 2 to 12, eleven modules,
// for a preview.
constexpr int kPanelFirstListRow = 2;
constexpr int kPanelLastListRow = 12;

void Fill(Screen& screen, int colour, int x1, int y1, int x2, int y2) {
  screen.graphics.SetColour(colour);
  screen.graphics.Rectangle(platform::Shape::Filled, x1, y1, x2, y2);
}

// The row is used as an index into ScreenLayout unchecked, so callers pass the layout_row
// constants.
void FillLayoutRow(Screen& screen, int row) {
  const LayoutRecord& r = ScreenLayout[row];
  Fill(screen, r.colour, r.x1, r.y1, r.x2, r.y2);
}

// Tests bit 0 alone, whereas the drawing code skips an entry only when its whole flags word is 0.
bool Enabled(const MenuEntry& entry) {
  return (entry.flags & 1) != 0;
}

using text::UpperCased;

// The list previews: the first module of the kind fixes the group, whose modules fill panel
// rows 2 to 12.
void PreviewList(Interface& ui, bool flashParts) {
  Screen& s = ui.screen;
  DrawText(s, kPreviewColour, kPanelX + 8, kPanelY,
           run::MessageText(flashParts ? run::message::kPartListHeader
                                       : run::message::kChipsetListHeader),
           kEscapesOnly);
  const modules::CollectionBytes block = modules::Collection(ui.modules);
  const auto& header = modules::ReadCollectionHeader(block.data());
  if ((flashParts ? header.flashCount : header.chipsetCount) == 0) return;
  bool haveGroup = false;
  uint16_t vendor = 0;
  std::string brand;
  int row = kPanelFirstListRow;
  modules::WalkCollection(block, [&](const modules::WalkedModule& m) {
    const modules::ModuleHeader& h = m.header;
    if (flashParts ? !h.IsFlash() : !h.IsChipset()) return true;
    if (!haveGroup) {
      haveGroup = true;
      vendor = h.vendorId;
      brand = UpperCased(h.Brand());
      DrawText(s, kPreviewColour, kPanelX + 112, kPanelY, h.Brand(), kEscapesOnly);
    }
    if (h.vendorId != vendor) return true;
    if (flashParts) {
      if (UpperCased(h.Brand()) != brand) return true;
      DrawFlashPartRow(s, kPanelColour, kPreviewColour, row, 1, h);
    } else {
      DrawChipsetRow(s, kPanelColour, kPreviewColour, row, 1, h);
    }
    return ++row <= kPanelLastListRow;
  });
}

void Redraw(Interface& ui, const MainMenu& menu, int selected) {
  DrawMainMenu(ui, menu, selected);
  DrawMenuPanel(ui, menu, selected);
}

// Up and Down wrap round the menu and pass over disabled entries.
constexpr ListRules kMainMenuRules = {kMainMenuEntries, false, ListEnds::Wrap, false};

int Step(const MainMenu& menu, int selected, platform::KeyCode key) {
  if (selected >= kMainMenuEntries) return selected;
  ListCursor cursor(kMainMenuRules, kMainMenuEntries);
  cursor.MoveTo(selected);
  for (int i = 0; i < kMainMenuEntries; ++i) {
    cursor.Press(key);
    if (Enabled(menu[cursor.Index()])) return cursor.Index();
  }
  return selected;
}

// The entry whose hot key `key` is, or kNoEntry.
int HotKeyEntry(platform::KeyCode key) {
  for (int i = 0; i < kMainMenuEntries; ++i) {
    if (key != 0 && kMainMenuTable[i].hotKey == key) return i;
  }
  return kNoEntry;
}

// A hot key of an entry without a handler (Alt-X) ends the main loop.
bool EndsProgram(platform::KeyCode key) {
  const int entry = HotKeyEntry(key);
  return entry != kNoEntry && kMainMenuTable[entry].handler == nullptr;
}

}  // namespace

void PreviewFile(Interface& ui) {
  Screen& s = ui.screen;
  const run::RunState& run = ui.program.run;
  for (const FileField& field : kFileFields) {
    DrawText(s, kPreviewColour, kPanelX + 8, field.labelY, run::MessageText(field.label),
             kEscapesOnly);
    // The box is filled before the name is drawn over it in colour 0; the Load box, for example,
    // covers y 152 to 167.
    Fill(s, kPreviewColour, kPanelX + 8, field.fieldY, kPanelRight - 8, field.fieldY + 15);
    const run::FileName& name = field.load ? run.loadFileName : run.saveFileName;
    DrawText(s, kFieldTextColour, kPanelX + 8, field.fieldY, name.View(), kPlainText);
  }
}

void PreviewFlags(Interface& ui) {
  for (int j = 0; j < kFlagCount; ++j) {
    const bool set = (ui.program.run.flashSwitches >> j) & 1u;
    DrawFlagLine(ui.screen, j, kPreviewColour, set);
  }
}

void PreviewModules(Interface& ui) {
  const modules::CollectionBytes block = modules::Collection(ui.modules);
  if (modules::ReadCollectionHeader(block.data()).moduleCount != 0) {
    DrawModuleList(ui.screen, block, kPreviewColour, kNoGapRow, 0);
  }
  DrawText(ui.screen, kPreviewColour, kPanelX + 8, kPanelY,
           run::MessageText(run::message::kModuleListHeader), kEscapesOnly);
}

void PreviewPartList(Interface& ui) {
  PreviewList(ui, true);
}

void PreviewChipsetList(Interface& ui) {
  PreviewList(ui, false);
}

MainMenu DefaultMainMenu() {
  MainMenu menu;
  for (int i = 0; i < kMainMenuEntries; ++i) {
    menu[i].name = kMainMenuTable[i].name;
    menu[i].help = kMainMenuTable[i].help;
    menu[i].handler = kMainMenuTable[i].handler;
  }
  menu[0].y = kFirstEntryY;
  return menu;
}

void LayOutMainMenu(MainMenu& menu) {
  // Entry 0's y is the start even if that entry is disabled. A disabled entry leaves no gap: with
  // entry 1 off, entry 0 stays at 104 and entry 2 moves up to 120.
  uint16_t y = menu[0].y;
  for (MenuEntry& entry : menu) {
    if (!Enabled(entry)) continue;
    entry.y = y;
    y = static_cast<uint16_t>(y + kEntryPitch);
  }
}

int SelectFirstMenuEntry(Interface& ui, const MainMenu& menu) {
  for (int i = 0; i < kMainMenuEntries; ++i) {
    if (!Enabled(menu[i])) continue;
    Redraw(ui, menu, i);
    return i;
  }
  // kNoEntry is one past the last index, so whoever indexes the menu with the result must check
  // the range first, as DrawMenuPanel and MainMenuLoop do.
  return kNoEntry;
}

void DrawMainMenu(Interface& ui, const MainMenu& menu, int selected) {
  Screen& s = ui.screen;
  FillLayoutRow(s, layout_row::kMainMenuBody);
  int top = kFirstEntryY;
  for (int i = 0; i < kMainMenuEntries; ++i) {
    const MenuEntry& entry = menu[i];
    if (entry.flags == 0) continue;
    const char* name = run::MessageText(entry.name);
    if (i == selected) {
      // The bar follows its own count from kFirstEntryY, not entry.y, so both must use the same
      // start and pitch; with all entries enabled, the third has its bar at 136 to 151.
      Fill(s, kBarColour, 16, top, 176, top + 15);
      DrawText(s, kSelectedColour, entry.x, entry.y, name, kEscapesOnly);
      ShowHelp(s, run::MessageText(entry.help), 1);
    } else {
      DrawText(s, kNameColour, entry.x, entry.y, name, kFullMarkup);
    }
    top += kEntryPitch;
  }
}

void DrawMenuPanel(Interface& ui, const MainMenu& menu, int selected) {
  if (selected < 0 || selected >= kMainMenuEntries || menu[selected].flags == 0) return;
  Screen& s = ui.screen;
  FillLayoutRow(s, layout_row::kPanelBody);
  FillLayoutRow(s, layout_row::kPanelTitle);
  const std::string name = run::MessageText(menu[selected].name);
  const int length = static_cast<int>(name.size());
  DrawText(s, kTitleColour, kPanelX + (400 - kCellWidth * length) / 2, 72, name, kFullMarkup);
  if (kMainMenuTable[selected].preview != nullptr) kMainMenuTable[selected].preview(ui);
}

bool IsMenuLeaveKey(platform::KeyCode key) {
  // Each code has the key's scan code in the high byte and 0 in the low byte, the BIOS form for
  // Alt with a letter.
  switch (key) {
    case 0x1200:  // Alt-E
    case 0x1900:  // Alt-P
    case 0x1E00:  // Alt-A
    case 0x1F00:  // Alt-S
    case 0x2000:  // Alt-D
    case 0x2100:  // Alt-F
    case 0x2200:  // Alt-G
    case 0x2D00:  // Alt-X
    case 0x2E00:  // Alt-C
    case 0x3200:  // Alt-M
      return true;
    default:
      return false;
  }
}

void MainMenuLoop(Interface& ui, MainMenu& menu) {
  Screen& s = ui.screen;
  int selected = SelectFirstMenuEntry(ui, menu);
  if (ui.program.run.hardwareProbeEnabled != 0) {
    if (!ui.modules.selection.chipsetFound &&
        !MessageBox(s, run::MessageText(run::message::kChipsetNotSupported),
                    MessageBoxMode::AnyKey)) {
      return;
    }
    if (!ui.modules.selection.flashFound) {
      for (const uint16_t notice :
           {run::message::kFlashNotSupported, run::message::kFlashProtected}) {
        if (!MessageBox(s, run::MessageText(notice), MessageBoxMode::AnyKey)) return;
      }
    }
  }
  platform::KeyCode key = 0;
  while (!EndsProgram(key)) {
    const std::optional<platform::KeyCode> typed = s.keyboard.Read();
    if (!typed) return;  // the run has ended
    key = *typed;
    // A key a handler hands back is dispatched as if typed here, until one needs nothing more.
    for (;;) {
      const int hotEntry = HotKeyEntry(key);
      if (hotEntry != kNoEntry && kMainMenuTable[hotEntry].handler != nullptr &&
          Enabled(menu[hotEntry])) {
        // The bar moves to the entry first, as if it had been reached with Up and Down.
        if (hotEntry != selected) Redraw(ui, menu, hotEntry);
        selected = hotEntry;
        key = keys::kEnter;
      }
      if (key == keys::kEnter) {
        if (selected < kMainMenuEntries && kMainMenuTable[selected].handler == nullptr) {
          // Exit: the key becomes the one that ends the program.
          key = kMainMenuTable[selected].hotKey;
          Redraw(ui, menu, selected);
          break;
        }
        if (selected >= kMainMenuEntries || !Enabled(menu[selected]) ||
            menu[selected].handler == nullptr) {
          key = 0;
          break;
        }
        const MenuOutcome outcome = menu[selected].handler(ui);
        if (outcome.kind == MenuOutcome::Kind::RunEnded || ui.program.Ended()) return;
        key = outcome.kind == MenuOutcome::Kind::Leave ? outcome.key : platform::KeyCode{0};
        if (key == keys::kEsc) {
          Redraw(ui, menu, selected);
          key = 0;
          break;
        }
        continue;
      }
      if (key == keys::kUp || key == keys::kDown) {
        selected = Step(menu, selected, key);
        Redraw(ui, menu, selected);
      } else if (key == keys::kEsc) {
        const std::optional<platform::KeyCode> answer = MessageBox(
            s, run::MessageText(run::message::kExitQuestion), MessageBoxMode::EnterOrEsc);
        if (!answer) return;
        if (*answer == keys::kEnter) {
          key = keys::kAltX;
          Redraw(ui, menu, selected);
        }
      }
      break;
    }
  }
}

bool RunMainMenu(run::Program& program, platform::Display& display) {
  modules::ModuleSystem& modules = program.modules;
  Screen screen(display, program.keyboard);
  Interface ui(screen, program);
  MainMenu menu = DefaultMainMenu();
  LayOutMainMenu(menu);
  modules::SelectProgressStyle(modules.services, modules::ProgressStyle::GraphicsCells);
  // The services belong to the program and outlive this local screen, so both ways out detach the
  // progress display before returning.
  AttachProgressDisplay(screen, modules.services);
  if (!InitScreen(screen, modules.collection, modules::FontBlock())) {
    DetachProgressDisplay(modules.services);
    return false;
  }
  // Drawn once here because neither the menu nor the panel redraw includes it.
  DrawInfoPanel(screen, modules, program.run.loadedFileSizeBytes);
  MainMenuLoop(ui, menu);
  CloseScreen(screen);
  DetachProgressDisplay(modules.services);
  return true;
}

}  // namespace vortline::ui

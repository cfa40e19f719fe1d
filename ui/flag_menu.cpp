// The Flag menu: the seven switches of the live switch word as check boxes, saved into the
// program file's collection header on request.
#include <optional>
#include <string>

#include "modules/collection_layout.h"
#include "modules/store/program_rewrite.h"
#include "platform/graphics/graphics.h"
#include "run/messages.h"
#include "ui/dialogs.h"
#include "ui/list_cursor.h"
#include "ui/main_menu.h"
#include "ui/menus.h"
#include "ui/panels.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace vortline::ui {
namespace {

namespace keys = platform::keys;

constexpr int kCurrentColour = 15;
constexpr int kOtherColour = 7;

int BoxTop(int line) {
  return kPanelY + kCellHeight * line + 18;
}

// Stays one pixel inside the frame DrawFlagLine draws (x +11 to +21 within +10 to +22), so
// clearing a switch keeps its outline.
void FillInside(Screen& screen, int line, int colour) {
  screen.graphics.SetColour(colour);
  screen.graphics.Rectangle(platform::Shape::Filled, kPanelX + 11, BoxTop(line) + 1, kPanelX + 21,
                            BoxTop(line) + 11);
}

// The switch word into the in-memory header first (it stays there even when the question is
// declined), then the question and the header-only rewrite of the program file. False when the
// keys ran out on the way.
bool SaveFlags(Interface& ui, uint32_t& lastSaved) {
  const uint32_t live = ui.program.run.flashSwitches;
  uint8_t* header = ui.modules.collection.data();
  modules::StoreU32(header + modules::collection_offsets::kSavedSwitches, live);
  const std::optional<platform::KeyCode> answer = MessageBox(
      ui.screen, run::MessageText(run::message::kSaveFlagsQuestion), MessageBoxMode::EnterOrEsc);
  if (!answer) return false;
  if (*answer == keys::kEnter) {
    const modules::StoreResult saved =
        modules::SaveCollection(modules::Collection(ui.modules), modules::SaveMode::SaveHeader,
                                ui.program.run.programPath, ui.program.loadedCollection);
    // Error 15 first, then our own box.
    if (!saved.Done() && !ShowStoreRefusal(ui.screen, saved)) return false;
    if (!MessageBox(ui.screen,
                    saved.Done() ? run::MessageText(run::message::kFlagsSaved)
                                 : run::ErrorText(run::ErrorCode::SaveFlag),
                    MessageBoxMode::AnyKey)) {
      return false;
    }
  }
  lastSaved = live;
  return true;
}

}  // namespace

void DrawFlagLine(Screen& screen, int line, int colour, bool set) {
  DrawText(screen, static_cast<uint8_t>(colour), kPanelX + 32, kPanelY + 16 + kCellHeight * line,
           run::MessageText(static_cast<uint16_t>(run::message::kFirstFlagName + line)),
           kEscapesOnly);
  screen.graphics.SetColour(colour);
  screen.graphics.Rectangle(set ? platform::Shape::Filled : platform::Shape::Outline, kPanelX + 10,
                            BoxTop(line), kPanelX + 22, BoxTop(line) + 12);
}

MenuOutcome FlagMenu(Interface& ui) {
  Screen& s = ui.screen;
  uint32_t& live = ui.program.run.flashSwitches;
  ShowHelp(s, run::MessageText(run::message::kFlagHelp), 0);
  uint32_t lastSaved = live;
  // The switches wrap round at both ends. The first key, Up, moves from the second switch to
  // the first and draws them all.
  ListCursor cursor(ListRules{kFlagCount, false, ListEnds::Wrap, false}, kFlagCount);
  cursor.MoveTo(1);
  platform::KeyCode key = keys::kUp;
  for (;;) {
    if (IsMenuLeaveKey(key)) return MenuOutcome::Leave(key);
    bool moved = cursor.Press(key) == CursorStep::Moved;
    if (key == keys::kSpace || key == keys::kEnter) {
      const int line = cursor.Index();
      live ^= 1u << line;
      FillInside(s, line, (live >> line) & 1u ? kCurrentColour : kPanelColour);
      if (key == keys::kEnter) moved = cursor.Down() == CursorStep::Moved;  // on to the next
    } else if (key == keys::kF2) {
      if (!SaveFlags(ui, lastSaved)) return MenuOutcome::RunEnded();
    }
    if (moved) {
      for (int j = 0; j < kFlagCount; ++j) {
        DrawFlagLine(s, j, j == cursor.Index() ? kCurrentColour : kOtherColour, (live >> j) & 1u);
      }
    }
    const std::optional<platform::KeyCode> typed = s.keyboard.Read();
    if (!typed) return MenuOutcome::RunEnded();
    key = *typed;
    if (key == keys::kEsc) break;
  }
  if (live != lastSaved && !SaveFlags(ui, lastSaved)) return MenuOutcome::RunEnded();
  return MenuOutcome::Leave(keys::kEsc);
}

}  // namespace vortline::ui

// The Module menu: the collection's modules in chain order, twelve rows to a page, with a cursor
// that can also stand on the empty slot after the last module; insert, delete, export and save
// through the module store, and the chipset and flash part identified again after edits.
#include <cstdio>
#include <optional>
#include <string>

#include "modules/collection.h"
#include "modules/detection.h"
#include "modules/store/module_edits.h"
#include "modules/store/program_rewrite.h"
#include "platform/console/diagnostics.h"
#include "platform/graphics/graphics.h"
#include "run/detection.h"
#include "run/messages.h"
#include "ui/dialogs.h"
#include "ui/line_editor.h"
#include "ui/list_cursor.h"
#include "ui/main_menu.h"
#include "ui/menus.h"
#include "ui/module_list.h"
#include "ui/panels.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "update/write_path.h"

namespace vortline::ui {
namespace {

namespace keys = platform::keys;

constexpr int kRows = 12;
// Every module and the empty slot after the last, twelve rows to a page; Up and Down stop at
// the ends.
constexpr ListRules kModuleRules = {kRows, true, ListEnds::Stop, true};
constexpr int kBarColour = 8;
constexpr int kTextColour = 15;
constexpr int kHeaderColour = 7;
constexpr int kNameLimit = 48;  // 47 characters
constexpr uint8_t kExportNameLength = 12;
constexpr int kFieldX = 224;

class ModuleMenuState {
 public:
  explicit ModuleMenuState(Interface& ui)
      : ui_(ui),
        s_(ui.screen),
        block_(ui.modules.collection),
        header_(modules::ReadCollectionHeader(block_.data())),
        cursor_(kModuleRules, header_.moduleCount) {}

  MenuOutcome Run();

 private:
  int M() const { return header_.moduleCount; }
  // The cursor's list row: rows 1 to 12 under the header.
  int CursorRow() const { return cursor_.Row() + 1; }
  int RowY(int row) const { return kPanelY + kCellHeight * row; }
  void FillBand(int row, int colour) {
    s_.graphics.SetColour(colour);
    s_.graphics.Rectangle(platform::Shape::Filled, kPanelX + 8, RowY(row), kPanelRight - 8,
                          RowY(row) + kCellHeight);
  }
  void RedrawList(int gapRow = kNoGapRow) {
    if (M() != 0) DrawModuleList(s_, block_, kTextColour, gapRow, cursor_.Top());
  }
  void Highlight() {
    const auto module = modules::FindModule(block_, static_cast<uint16_t>(cursor_.Index()));
    if (module) DrawModuleRow(s_, kBarColour, kTextColour, CursorRow(), module->header);
  }
  void HighlightOrSlot() {
    if (cursor_.OnSlot()) {
      FillBand(CursorRow(), kBarColour);
    } else {
      Highlight();
    }
  }
  void ClearListArea() {
    s_.graphics.SetColour(kPanelColour);
    s_.graphics.Rectangle(platform::Shape::Filled, kPanelX, kPanelY + 16, kPanelRight, 304);
  }
  void WriteHeaderBack() { modules::WriteCollectionHeader(block_.data(), header_); }
  void ShowRefusal(const modules::StoreResult& result) { ShowStoreRefusal(s_, result); }

  // Each returns with nothing more done once the keys run out (the keyboard then stays ended).
  std::optional<platform::KeyCode> NameField(std::string& name);
  void Insert();
  void Delete();
  void Save();
  void Export();

  Interface& ui_;
  Screen& s_;
  std::span<uint8_t, modules::kCollectionSizeBytes> block_;
  modules::CollectionHeader header_;  // the working copy the edits count in
  ListCursor cursor_;                 // over the modules and the slot; its count follows the edits
  bool unsaved_ = false;
  bool edited_ = false;
};

// A one-line input in the cursor's row: a dark grey band with white text, at most 47
// characters.
std::optional<platform::KeyCode> ModuleMenuState::NameField(std::string& name) {
  LineEditor field(LineRules{kNameLimit - 1});
  const int row = CursorRow();
  const auto redraw = [&] {
    FillBand(row, kBarColour);
    DrawText(s_, kTextColour, kFieldX, RowY(row), field.Text(), kPlainText);
    DrawText(s_, kTextColour, kFieldX + kCellWidth * static_cast<int>(field.Length()), RowY(row),
             "_", kPlainText);
  };
  redraw();
  for (;;) {
    const std::optional<platform::KeyCode> typed = s_.keyboard.Read();
    if (!typed) return typed;
    const platform::KeyCode key = *typed;
    if (key == keys::kEnter || key == keys::kEsc) {
      name = field.Text();
      return key;
    }
    if (field.Press(key) != EditStep::Ignored) redraw();
  }
}

void ModuleMenuState::Insert() {
  if (M() != 0) RedrawList(CursorRow());
  ShowHelp(s_, run::MessageText(run::message::kNameFieldHelp), 0);
  std::string name;
  bool inserted = false;
  const std::optional<platform::KeyCode> answer = NameField(name);
  if (!answer) return;
  if (*answer == keys::kEnter) {
    const int before = M();
    const modules::SelectionPositions positions = modules::PositionsOf(ui_.modules);
    const auto at = static_cast<uint16_t>(cursor_.Index());
    const modules::StoreResult result = modules::InsertModule(block_, header_, at, name);
    if (result.Done()) {
      modules::FollowChainEdit(ui_.modules, positions, modules::ChainEdit::Inserted, at);
      inserted = true;
      const int typedRow = CursorRow();
      const int typedIndex = cursor_.Index();
      const bool appended = typedIndex == before;
      const int top = cursor_.Top();
      cursor_.InsertedAtCursor();
      if (cursor_.Top() != top) RedrawList();  // the slot was on the last row: the page scrolls
      const auto module = modules::FindModule(block_, static_cast<uint16_t>(typedIndex));
      if (module) {
        DrawModuleRow(s_, appended ? kPanelColour : kBarColour, kTextColour, typedRow,
                      module->header);
      }
      if (appended) FillBand(CursorRow(), kBarColour);
      unsaved_ = edited_ = true;
    } else {
      ShowRefusal(result);
    }
  }
  if (!inserted) {
    ClearListArea();
    RedrawList();
    HighlightOrSlot();
  }
  ShowHelp(s_, run::MessageText(run::message::kModuleHelp), 0);
}

void ModuleMenuState::Delete() {
  if (M() <= 1 || cursor_.OnSlot()) return;  // the last module is never deleted
  if (MessageBox(s_, run::MessageText(run::message::kDeleteQuestion), MessageBoxMode::EnterOrEsc) !=
      keys::kEnter) {
    return;
  }
  const modules::SelectionPositions positions = modules::PositionsOf(ui_.modules);
  const auto at = static_cast<uint16_t>(cursor_.Index());
  const modules::StoreResult result = modules::DeleteModule(block_, header_, at);
  if (!result.Done()) {
    ShowRefusal(result);
    return;
  }
  modules::FollowChainEdit(ui_.modules, positions, modules::ChainEdit::Deleted, at);
  cursor_.DeletedAtCursor();
  ClearListArea();
  RedrawList();
  HighlightOrSlot();
  unsaved_ = edited_ = true;
}

void ModuleMenuState::Save() {
  if (M() == 0) return;
  WriteHeaderBack();
  const std::optional<platform::KeyCode> answer = MessageBox(
      s_, run::MessageText(run::message::kSaveModuleQuestion), MessageBoxMode::EnterOrEsc);
  if (!answer) return;
  if (*answer == keys::kEnter) {
    const modules::StoreResult saved =
        modules::SaveCollection(block_, modules::SaveMode::SaveWhole, ui_.program.run.programPath,
                                ui_.program.loadedCollection);
    // Error 15 first, then the menu's own box.
    if (!saved.Done() && !ShowStoreRefusal(s_, saved)) return;
    MessageBox(s_,
               saved.Done() ? run::MessageText(run::message::kModuleSaved)
                            : run::ErrorText(run::ErrorCode::SaveModule),
               MessageBoxMode::AnyKey);
  }
  unsaved_ = false;
}

void ModuleMenuState::Export() {
  if (cursor_.OnSlot()) return;
  std::string name;
  if (InputBox(s_, run::MessageText(run::message::kModuleFileNamePrompt), name,
               kExportNameLength) != keys::kEnter) {
    return;
  }
  // An existing file is overwritten only when the user says so.
  if (modules::ExportTargetExists(name) &&
      MessageBox(s_, run::MessageText(run::message::kFileExists), MessageBoxMode::EnterOrEsc) !=
          keys::kEnter) {
    return;
  }
  const modules::StoreResult result =
      modules::ExtractModule(block_, header_, static_cast<uint16_t>(cursor_.Index()), name);
  if (result.Done()) {
    MessageBox(s_, run::MessageText(run::message::kModuleExtracted), MessageBoxMode::AnyKey);
  } else {
    ShowRefusal(result);
  }
}

MenuOutcome ModuleMenuState::Run() {
  ShowHelp(s_, run::MessageText(run::message::kModuleHelp), 0);
  cursor_.End();  // the slot after the last module, on the last page
  RedrawList();
  DrawText(s_, kHeaderColour, kPanelX + 8, kPanelY,
           run::MessageText(run::message::kModuleListHeader), kFullMarkup);
  FillBand(CursorRow(), kBarColour);

  platform::KeyCode key = 0;
  for (;;) {
    const std::optional<platform::KeyCode> typed = s_.keyboard.Read();
    if (!typed) return MenuOutcome::RunEnded();
    key = *typed;
    if (key == keys::kEsc || IsMenuLeaveKey(key)) break;
    const int previousRow = CursorRow();
    const CursorStep step = cursor_.Press(key);
    if (step == CursorStep::Refused) continue;
    if (step == CursorStep::Moved) {
      // What each move repaints besides the list: the old bar's band where the list redraw
      // does not cover it (Up from the slot, Home), row 12 before a page down.
      if (key == keys::kUp || key == keys::kHome) FillBand(previousRow, kPanelColour);
      if (key == keys::kPgDn) FillBand(kRows, kPanelColour);
      RedrawList();
      if (key == keys::kUp || key == keys::kPgUp) {
        Highlight();
      } else {
        HighlightOrSlot();
      }
    } else if (key == keys::kIns || key == keys::kEnter) {
      Insert();
    } else if (key == keys::kDel) {
      Delete();
    } else if (key == keys::kF2) {
      Save();
    } else if (key == keys::kF3) {
      Export();
    }
  }

  WriteHeaderBack();
  if (unsaved_) Save();  // the same question and messages as F2
  if (ui_.program.Ended()) return MenuOutcome::RunEnded();
  // Modules have moved: the chipset and the flash part are identified again. No reference
  // into the collection holds any more, not even where detection finds nothing (it keeps the
  // references it does not replace) or does not run at all (the hardware probe is off): a
  // stale one would bind and call whatever bytes now lie at its offset.
  if (edited_) {
    run::Redetect(ui_.program);
    if (ui_.program.Ended()) return MenuOutcome::RunEnded();  // the board went in detection
    DrawInfoPanel(s_, ui_.modules, ui_.program.run.loadedFileSizeBytes);
  }
  return MenuOutcome::Leave(key);
}

}  // namespace

MenuOutcome ModuleMenu(Interface& ui) {
  return ModuleMenuState(ui).Run();
}

bool ShowStoreRefusal(Screen& screen, const modules::StoreResult& result) {
  // The box gives the error's number and text; standard error says why, as /U does.
  if (!result.detail.empty()) platform::Diagnose(result.detail);
  return MessageBox(
             screen,
             run::ErrorText(static_cast<run::ErrorCode>(modules::StoreErrorNumber(result.status))),
             MessageBoxMode::AnyKey)
      .has_value();
}

}  // namespace vortline::ui

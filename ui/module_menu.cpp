// The Module menu: the collection's modules in chain order, twelve rows to a page, with a cursor
// that can also stand on the empty slot after the last module; insert, delete, export and save
// through the module store, and the chipset and flash part identified again after edits.
#include <cstdio>
#include <string>

#include "modules/collection.h"
#include "modules/detection.h"
#include "modules/store/module_edits.h"
#include "modules/store/program_rewrite.h"
#include "platform/graphics/graphics.h"
#include "run/messages.h"
#include "ui/dialogs.h"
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
constexpr int kPage = 12;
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
        header_(modules::ReadCollectionHeader(block_.data())) {}

  platform::KeyCode Run();

 private:
  int M() const { return header_.moduleCount; }
  int RowY(int row) const { return kPanelY + kCellHeight * row; }
  void FillBand(int row, int colour) {
    s_.graphics.SetColour(colour);
    s_.graphics.Rectangle(platform::Shape::Filled, kPanelX + 8, RowY(row), kPanelRight - 8,
                          RowY(row) + kCellHeight);
  }
  void RedrawList(int gapRow = kNoGapRow) {
    if (M() != 0) DrawModuleList(s_, block_, kTextColour, gapRow, t_);
  }
  void Highlight() {
    const auto module = modules::FindModule(block_, static_cast<uint16_t>(c_));
    if (module) DrawModuleRow(s_, kBarColour, kTextColour, r_, module->header);
  }
  void HighlightOrSlot() {
    if (c_ == M()) {
      FillBand(r_, kBarColour);
    } else {
      Highlight();
    }
  }
  void ClearListArea() {
    s_.graphics.SetColour(kPanelColour);
    s_.graphics.Rectangle(platform::Shape::Filled, kPanelX, kPanelY + 16, kPanelRight, 304);
  }
  int LastPageTop() const { return M() >= kPage ? M() - 11 : 0; }
  void WriteHeaderBack() { modules::WriteCollectionHeader(block_.data(), header_); }
  void ShowRefusal(const modules::StoreResult& result) { ShowStoreRefusal(s_, result); }

  platform::KeyCode NameField(std::string& name);
  void Insert();
  void Delete();
  void Save();
  void Export();

  Interface& ui_;
  Screen& s_;
  std::span<uint8_t, modules::kCollectionSizeBytes> block_;
  modules::CollectionHeader header_;  // the working copy the edits count in
  int c_ = 0;
  int t_ = 0;
  int r_ = 1;
  bool unsaved_ = false;
  bool edited_ = false;
};

// A one-line input in list row r_: a dark grey band with white text, at most 47 characters.
platform::KeyCode ModuleMenuState::NameField(std::string& name) {
  name.clear();
  const auto redraw = [&] {
    FillBand(r_, kBarColour);
    DrawText(s_, kTextColour, kFieldX, RowY(r_), name, kPlainText);
  };
  redraw();
  DrawText(s_, kTextColour, kFieldX, RowY(r_), "_", kPlainText);
  for (;;) {
    const platform::KeyCode key = s_.keyboard.Read();
    if (key == keys::kEnter || key == keys::kEsc) return key;
    if (key == keys::kBackspace || key == keys::kLeft) {
      if (name.empty()) continue;
      name.pop_back();
    } else {
      const auto character = static_cast<uint8_t>(key & 0xFF);
      if (character == 0 || character > 0x7F || name.size() >= kNameLimit - 1) continue;
      name.push_back(static_cast<char>(character));
    }
    redraw();
    DrawText(s_, kTextColour, kFieldX + kCellWidth * static_cast<int>(name.size()), RowY(r_), "_",
             kPlainText);
  }
}

void ModuleMenuState::Insert() {
  if (M() != 0) RedrawList(r_);
  ShowHelp(s_, run::MessageText(run::message::kNameFieldHelp), 0);
  std::string name;
  bool inserted = false;
  if (NameField(name) == keys::kEnter) {
    const int before = M();
    const modules::StoreResult result =
        modules::InsertModule(block_, header_, static_cast<uint16_t>(c_), name);
    if (result.Done()) {
      inserted = true;
      const int typedRow = r_;
      const bool appended = c_ == before;
      if (appended) {
        if (r_ == kRows) {
          ++t_;
          RedrawList();
        } else {
          ++r_;
        }
        ++c_;
      }
      const auto module =
          modules::FindModule(block_, static_cast<uint16_t>(appended ? c_ - 1 : c_));
      if (module) {
        DrawModuleRow(s_, appended ? kPanelColour : kBarColour, kTextColour, typedRow,
                      module->header);
      }
      if (appended) FillBand(r_, kBarColour);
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
  if (M() <= 1 || c_ == M()) return;  // the last module is never deleted
  if (MessageBox(s_, run::MessageText(run::message::kDeleteQuestion), MessageBoxMode::EnterOrEsc) !=
      keys::kEnter) {
    return;
  }
  const modules::StoreResult result =
      modules::DeleteModule(block_, header_, static_cast<uint16_t>(c_));
  if (!result.Done()) {
    ShowRefusal(result);
    return;
  }
  ClearListArea();
  RedrawList();
  HighlightOrSlot();
  unsaved_ = edited_ = true;
}

void ModuleMenuState::Save() {
  if (M() == 0) return;
  WriteHeaderBack();
  if (MessageBox(s_, run::MessageText(run::message::kSaveModuleQuestion),
                 MessageBoxMode::EnterOrEsc) == keys::kEnter) {
    const modules::StoreResult saved =
        modules::SaveCollection(block_, modules::SaveMode::SaveWhole, ui_.program.run.programPath,
                                ui_.program.loadedCollection);
    if (!saved.Done()) ShowStoreRefusal(s_, saved);  // error 15 first, then the menu's own box
    MessageBox(s_,
               saved.Done() ? run::MessageText(run::message::kModuleSaved)
                            : run::ErrorText(run::ErrorCode::SaveModule),
               MessageBoxMode::AnyKey);
  }
  unsaved_ = false;
}

void ModuleMenuState::Export() {
  if (c_ == M()) return;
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
      modules::ExtractModule(block_, header_, static_cast<uint16_t>(c_), name);
  if (result.Done()) {
    MessageBox(s_, run::MessageText(run::message::kModuleExtracted), MessageBoxMode::AnyKey);
  } else {
    ShowRefusal(result);
  }
}

platform::KeyCode ModuleMenuState::Run() {
  ShowHelp(s_, run::MessageText(run::message::kModuleHelp), 0);
  t_ = LastPageTop();
  RedrawList();
  c_ = M();
  r_ = M() - t_ + 1;
  DrawText(s_, kHeaderColour, kPanelX + 8, kPanelY,
           run::MessageText(run::message::kModuleListHeader), kFullMarkup);
  FillBand(r_, kBarColour);

  platform::KeyCode key = 0;
  for (;;) {
    key = s_.keyboard.Read();
    if (key == keys::kEsc || IsMenuLeaveKey(key)) break;
    const int m = M();
    if (key == keys::kUp) {
      if (c_ == 0) continue;
      FillBand(r_, kPanelColour);
      --c_;
      if (--r_ < 1) {
        r_ = 1;
        --t_;
      }
      RedrawList();
      Highlight();
    } else if (key == keys::kDown) {
      if (c_ == m) continue;
      ++c_;
      if (++r_ > kRows) {
        r_ = kRows;
        ++t_;
      }
      RedrawList();
      HighlightOrSlot();
    } else if (key == keys::kHome) {
      FillBand(r_, kPanelColour);
      c_ = 0;
      t_ = 0;
      r_ = 1;
      RedrawList();
      HighlightOrSlot();
    } else if (key == keys::kEnd) {
      c_ = m;
      t_ = LastPageTop();
      r_ = m - t_ + 1;
      RedrawList();
      FillBand(r_, kBarColour);
    } else if (key == keys::kPgUp) {
      if (m < kPage) continue;
      if (t_ == 0) r_ = 1;
      t_ -= kPage;
      if (t_ < 0) {
        t_ = 0;
        c_ = r_ == 1 ? 0 : r_ - 1;
      } else {
        c_ -= kPage;
      }
      RedrawList();
      Highlight();
    } else if (key == keys::kPgDn) {
      if (m < kPage) continue;
      if (t_ == m - 11) r_ = kRows;
      t_ += kPage;
      if (t_ > m - 11) {
        t_ = m - 11;
        c_ = r_ == kRows ? m : r_ + t_ - 1;
      } else {
        c_ += kPage;
      }
      FillBand(kRows, kPanelColour);
      RedrawList();
      HighlightOrSlot();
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
  // Modules have moved: the chipset and the flash part are identified again. No reference
  // into the collection holds any more, not even where detection finds nothing (it keeps the
  // references it does not replace) or does not run at all (the hardware probe is off): a
  // stale one would bind and call whatever bytes now lie at its offset.
  if (edited_) {
    ui_.modules.selection = modules::Selection{};
    const modules::DetectionInputs inputs = update::DetectionInputsOf(ui_.program);
    modules::IdentifyBridges(ui_.modules, inputs);
    modules::DetectModules(ui_.modules, modules::DetectMode::DetectAll, inputs);
    DrawInfoPanel(s_, ui_.modules, ui_.program.run.loadedFileSizeBytes);
  }
  return key;
}

}  // namespace

platform::KeyCode ModuleMenu(Interface& ui) {
  return ModuleMenuState(ui).Run();
}

void ShowStoreRefusal(Screen& screen, const modules::StoreResult& result) {
  // The box gives the error's number and text; standard error says why, as /U does.
  if (!result.detail.empty()) std::fprintf(stderr, "vortline: %s\n", result.detail.c_str());
  MessageBox(screen,
             run::ErrorText(static_cast<run::ErrorCode>(modules::StoreErrorNumber(result.status))),
             MessageBoxMode::AnyKey);
}

}  // namespace vortline::ui

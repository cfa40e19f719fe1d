// The File menu: the Load and Save fields and, on Enter, the interactive update or ROM save of
// the shared update entry, shown through this screen's boxes.
#include <optional>
#include <string>

#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "run/messages.h"
#include "ui/dialogs.h"
#include "ui/line_editor.h"
#include "ui/list_cursor.h"
#include "ui/main_menu.h"
#include "ui/menus.h"
#include "ui/panels.h"
#include "ui/saved_area.h"
#include "ui/screen.h"
#include "ui/text.h"
#include "update/interactive_update.h"

namespace vortline::ui {
namespace {

namespace keys = platform::keys;

constexpr int kFieldX = 224;
constexpr int kFieldRight = 608;
constexpr LineRules kNameRules = {47};  // 47 characters
constexpr int kActiveLabelColour = 15;
constexpr int kActiveFieldColour = 15;
constexpr int kDimLabelColour = 7;
constexpr int kDimFieldColour = 7;
constexpr int kDimNameColour = 8;
constexpr int kNameColour = 0;

// The boxes of the update and the save: all of them lie in (176, 192)-(504, 288).
constexpr int kAreaLeft = 176;
constexpr int kAreaTop = 192;
constexpr int kAreaRight = 504;
constexpr int kAreaBottom = 288;

class FileMenuFrontEnd final : public update::InteractiveFrontEnd {
 public:
  explicit FileMenuFrontEnd(Interface& ui) : ui_(ui) {}

  void SaveArea() override {
    area_.emplace(ui_.screen, kAreaLeft, kAreaTop, kAreaRight, kAreaBottom);
  }
  void RestoreArea() override {
    if (area_) area_->PutBack();
  }
  void ShowWait(update::WaitBox box) override {
    struct Wait {
      int columns;
      int textX;
      uint16_t text;
    };
    const Wait wait =
        box == update::WaitBox::LoadingFile     ? Wait{39, 192, run::message::kLoadingBiosFile}
        : box == update::WaitBox::VerifyingPart ? Wait{36, 240, run::message::kVerifyFlash}
                                                : Wait{38, 192, run::message::kSavingSystemBios};
    DrawBox(ui_.screen, kAreaLeft, kAreaTop, wait.columns, kDialogRows);
    DrawText(ui_.screen, 15, wait.textX, kAreaTop + 32, run::MessageText(wait.text), kPlainText);
    // The work goes on without waiting for a key: show the box now, and keep it in the
    // snapshots, which otherwise see only key waits and progress cells.
    ui_.screen.display.Present();
    ui_.screen.display.Snapshot();
  }
  void ShowMessage(const char* text) override {
    MessageBox(ui_.screen, text, MessageBoxMode::AnyKey);
  }
  bool Confirm(const char* text) override {
    return MessageBox(ui_.screen, text, MessageBoxMode::EnterOrEsc) == keys::kEnter;
  }
  void RefreshInfoPanel() override {
    DrawInfoPanel(ui_.screen, ui_.modules, ui_.program.run.loadedFileSizeBytes);
  }
  void ShowProgressBox(const char* text) override {
    DrawProgressBox(ui_.screen, kProgressBoxX, kProgressBoxY, text);
    ui_.screen.display.Present();
  }

 private:
  Interface& ui_;
  std::optional<ScreenCopy> area_;
};

run::FileName& NameOf(Interface& ui, const FileField& field) {
  return field.load ? ui.program.run.loadFileName : ui.program.run.saveFileName;
}

void FillField(Screen& s, const FileField& field, int colour) {
  s.graphics.SetColour(colour);
  s.graphics.Rectangle(platform::Shape::Filled, kFieldX, field.fieldY, kFieldRight,
                       field.fieldY + kCellHeight);
}

void DrawCursor(Screen& s, const FileField& field, size_t n) {
  DrawText(s, kNameColour, kFieldX + kCellWidth * static_cast<int>(n), field.fieldY, "_",
           kPlainText);
}

void Dim(Interface& ui, const FileField& field) {
  Screen& s = ui.screen;
  DrawText(s, kDimLabelColour, kFieldX, field.labelY, run::MessageText(field.label), kEscapesOnly);
  FillField(s, field, kDimFieldColour);
  DrawText(s, kDimNameColour, kFieldX, field.fieldY, NameOf(ui, field).View(), kPlainText);
}

void Highlight(Interface& ui, const FileField& field) {
  Screen& s = ui.screen;
  DrawText(s, kActiveLabelColour, kFieldX, field.labelY, run::MessageText(field.label),
           kFullMarkup);
  FillField(s, field, kActiveFieldColour);
  const run::FileName& name = NameOf(ui, field);
  DrawText(s, kNameColour, kFieldX, field.fieldY, name.View(), kPlainText);
  DrawCursor(s, field, name.length);
}

}  // namespace

MenuOutcome FileMenu(Interface& ui) {
  Screen& s = ui.screen;
  ShowHelp(s, run::MessageText(run::message::kFileHelp), 0);
  const modules::Selection& selection = ui.modules.selection;
  if (selection.selectedChipset == modules::kNoModule ||
      selection.selectedFlash == modules::kNoModule) {
    return MessageBox(s, run::MessageText(run::message::kChipsetNotAvailable),
                      MessageBoxMode::AnyKey)
               ? MenuOutcome::Continue()
               : MenuOutcome::RunEnded();
  }
  FileMenuFrontEnd frontEnd(ui);
  // Up and Down wrap round the two items. Save first: the first key, Up, moves to Load and
  // draws both items.
  const int items = static_cast<int>(kFileFields.size());
  ListCursor cursor(ListRules{items, false, ListEnds::Wrap, false}, items);
  cursor.MoveTo(1);
  platform::KeyCode key = keys::kUp;
  for (;;) {
    if (IsMenuLeaveKey(key)) return MenuOutcome::Leave(key);
    const FileField& field = kFileFields[cursor.Index()];
    run::FileName& name = NameOf(ui, field);
    if (key == keys::kUp || key == keys::kDown) {
      Dim(ui, field);
      cursor.Press(key);
      Highlight(ui, kFileFields[cursor.Index()]);
    } else if (key == keys::kEnter) {
      update::RunUpdateAction(ui.program, cursor.Index(), frontEnd);
      if (ui.program.Ended()) return MenuOutcome::RunEnded();
    } else {
      // The field's editing rules; Right, Tab and the control keys type nothing.
      LineEditor editor(kNameRules, std::string_view(name.text, name.length));
      const EditStep step = editor.Press(key);
      if (step != EditStep::Ignored) {
        name.SetText(editor.Text());
        name.length = static_cast<uint8_t>(editor.Length());
        FillField(s, field, kActiveFieldColour);
        DrawText(s, kNameColour, kFieldX, field.fieldY, name.View(), kPlainText);
        DrawCursor(s, field, name.length);
      }
    }
    const std::optional<platform::KeyCode> typed = s.keyboard.Read();
    if (!typed) return MenuOutcome::RunEnded();
    key = *typed;
    if (key == keys::kEsc) return MenuOutcome::Leave(keys::kEsc);
  }
}

}  // namespace vortline::ui

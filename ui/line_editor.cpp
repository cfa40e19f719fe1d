// The text field's key rules.
#include "ui/line_editor.h"

#include <cstdint>

namespace vortline::ui {

namespace keys = platform::keys;

EditStep LineEditor::Press(platform::KeyCode key) {
  if (key == keys::kBackspace || key == keys::kLeft) {
    if (text_.empty()) return EditStep::Ignored;
    text_.pop_back();
    return EditStep::Deleted;
  }
  if (key == keys::kTab && !rules_.typesTab) return EditStep::Ignored;
  const auto character = static_cast<uint8_t>(key & 0xFF);
  if (character == 0 || character > 0x7F || Full()) return EditStep::Ignored;
  text_.push_back(static_cast<char>(character));
  return EditStep::Appended;
}

}  // namespace vortline::ui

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
  const auto character = static_cast<uint8_t>(key & 0xFF);
  if (character < 0x20 || character > 0x7E || Full()) return EditStep::Ignored;
  text_.push_back(static_cast<char>(character));
  return EditStep::Appended;
}

}  // namespace vortline::ui

// The editing rules every text field of the interface shares: characters are appended at the
// end, Backspace and Left delete the last one, and the field takes at most its length in
// printable characters, 0x20 to 0x7E. Every other key types nothing: a function or cursor key
// (character byte 0), a control key such as Ctrl-C, Ctrl-A or Tab, and bytes from 0x7F up, so a
// name never carries a byte that a terminal or a file name would misread. Enter and Esc end a
// field; they are the menu's to handle, before the key reaches the editor. It draws nothing;
// each field draws its text from it.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/console/keyboard.h"

namespace vortline::ui {

struct LineRules {
  size_t maxLength = 0;
};

enum class EditStep {
  Ignored,   // the key changed nothing (a full or empty field, a key that types nothing)
  Appended,  // a character was added at the end
  Deleted,   // the last character was deleted
};

class LineEditor {
 public:
  // A field holding `text` (a preset name); text longer than the field's length is kept as it
  // is, and can only be shortened.
  explicit LineEditor(LineRules rules, std::string_view text = {}) : rules_(rules), text_(text) {}

  EditStep Press(platform::KeyCode key);

  const std::string& Text() const { return text_; }
  size_t Length() const { return text_.size(); }
  bool Full() const { return text_.size() >= rules_.maxLength; }

 private:
  LineRules rules_;
  std::string text_;
};

}  // namespace vortline::ui

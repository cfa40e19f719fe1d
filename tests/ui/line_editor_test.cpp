// The text field's editing rules driven by key sequences.
#include "ui/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vortline::ui {
namespace {

struct Case {
  std::string name;
  LineRules rules;
  std::string preset;
  std::vector<platform::KeyCode> keys;
  std::string text;  // what the field holds afterwards
  EditStep last;     // the step of the last key
};

TEST(LineEditor, KeySequencesLeaveTheTextTheFieldsRulesSay) {
  namespace k = platform::keys;
  const LineRules three{3};
  const std::vector<Case> cases = {
      {"characters are appended", three, "", {0x1E61, 0x3062}, "ab", EditStep::Appended},
      {"a full field takes no more",
       three,
       "",
       {0x1E61, 0x3062, 0x2E63, 0x2064},
       "abc",
       EditStep::Ignored},
      {"Backspace deletes the last", three, "abc", {k::kBackspace}, "ab", EditStep::Deleted},
      {"Left deletes like Backspace", three, "abc", {k::kLeft, k::kLeft}, "a", EditStep::Deleted},
      {"Backspace on an empty field", three, "", {k::kBackspace}, "", EditStep::Ignored},
      {"deleting frees room at the end",
       three,
       "abc",
       {k::kBackspace, 0x2064},
       "abd",
       EditStep::Appended},
      {"keys without a character type nothing",
       three,
       "a",
       {k::kRight, k::kHome, k::kEnd, k::kIns, k::kDel, k::kUp, k::kF2},
       "a",
       EditStep::Ignored},
      {"characters above 0x7F type nothing", three, "", {0x0082, 0x00E1}, "", EditStep::Ignored},
      {"control keys type nothing",
       three,
       "A",
       {0x2E03 /* Ctrl-C */, 0x1E01 /* Ctrl-A */, 0x3002, 0x1414, 0x1C0A, k::kTab, 0x0E7F},
       "A",
       EditStep::Ignored},
      {"space and tilde are the ends of the typed range",
       three,
       "",
       {0x3920, 0x297E},
       " ~",
       EditStep::Appended},
      {"a preset name longer than the field only shortens",
       three,
       "ABCDE",
       {0x1E61, k::kBackspace},
       "ABCD",
       EditStep::Deleted},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LineEditor editor(c.rules, c.preset);
    EditStep step = EditStep::Ignored;
    for (platform::KeyCode key : c.keys) step = editor.Press(key);
    EXPECT_EQ(editor.Text(), c.text);
    EXPECT_EQ(step, c.last);
  }
}

}  // namespace
}  // namespace vortline::ui

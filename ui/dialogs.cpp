// Message box, input box and progress box.
#include "ui/dialogs.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/console/diagnostics.h"
#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "run/messages.h"
#include "ui/line_editor.h"
#include "ui/saved_area.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace vortline::ui {
namespace {

constexpr int kTextColour = 15;
constexpr int kPromptColour = 9;
constexpr int kFieldColour = 8;
constexpr int kCellColour = 15;
// Rows of a dialog's contents: its text at +32, the input field at +40, the prompt at +63 (one
// pixel above the grid), an input box's own prompt at +16.
constexpr int kMessageTextY = kDialogTop + 32;
constexpr int kInputPromptY = kDialogTop + 16;
constexpr int kInputFieldY = kDialogTop + 40;
constexpr int kPromptY = kDialogTop + 63;

// The area a dialog `columns` wide covers, its shadow included.
SavedArea SaveDialogArea(Screen& screen, int x, int columns) {
  return SavedArea(screen, x, kDialogTop, x + kCellWidth * (columns + 2),
                   kDialogTop + kCellHeight * (kDialogRows + 1));
}

int Length(std::string_view text) {
  return static_cast<int>(std::min(text.find('\0'), text.size()));
}

bool EndsInput(platform::KeyCode key) {
  return key == platform::keys::kEnter || key == platform::keys::kEsc;
}

// The text of a box without its markup: escape pairs dropped, "\\" one backslash, "\n" a blank.
std::string WithoutMarkup(std::string_view text) {
  std::string plain;
  const size_t end = static_cast<size_t>(Length(text));
  for (size_t i = 0; i < end; ++i) {
    if (text[i] != '\\' || i + 1 == end) {
      plain += text[i];
    } else if (text[++i] == '\\') {
      plain += '\\';
    } else if (text[i] == 'n') {
      plain += ' ';
    }
  }
  return plain;
}

// Headless, nobody sees the frames: what a box tells after a piece of work (an update's outcome,
// a file that could not be used, a save) is written on standard output too, a line as the
// command line prints its outcome, so that a script's run of the menus says how it ended.
void TellHeadless(Screen& screen, std::string_view text) {
  if (screen.display.PresenterName() != "headless") return;
  const std::string line = platform::EscapeControlBytes(WithoutMarkup(text)) + "\n";
  std::fputs(line.c_str(), stdout);
  std::fflush(stdout);
}

// Cell i of the progress box at (x, y): an ellipse 7 pixels wide and 9 high.
void ProgressCell(Screen& screen, int x, int y, int i, platform::Shape fill) {
  screen.graphics.Ellipse(fill, x + kCellWidth * (i + 2) + 1, y + 52, x + kCellWidth * (i + 3) - 1,
                          y + 60);
}

}  // namespace

int DialogLeft(int columns) {
  return ((80 - columns) / 2) * kCellWidth;
}

std::optional<platform::KeyCode> MessageBox(Screen& screen, std::string_view text,
                                            MessageBoxMode mode) {
  const std::string_view prompt =
      run::MessageText(mode == MessageBoxMode::AnyKey ? run::message::kAnyKeyPrompt
                                                      : run::message::kContinueOrCancel);
  const int a = Length(text) + 4;
  const int b = Length(prompt) + 4;
  const int w = std::max(a, b);
  const int textIndent = b > a ? (b - a) / 2 : 0;
  const int promptIndent = (w - b) / 2;
  const int x = DialogLeft(w);

  if (mode == MessageBoxMode::AnyKey) TellHeadless(screen, text);
  std::optional<platform::KeyCode> result = 0;
  {
    SavedArea saved = SaveDialogArea(screen, x, w);
    DrawBox(screen, x, kDialogTop, w, kDialogRows);
    DrawText(screen, kTextColour, x + kCellWidth * (2 + textIndent), kMessageTextY, text,
             kEscapesOnly);
    DrawText(screen, kPromptColour, x + kCellWidth * (2 + promptIndent), kPromptY, prompt,
             kEscapesOnly);
    if (mode == MessageBoxMode::AnyKey) {
      if (!screen.keyboard.Read()) result.reset();
    } else {
      do {
        result = screen.keyboard.Read();
      } while (result && !EndsInput(*result));
    }
  }
  return result;
}

std::optional<platform::KeyCode> InputBox(Screen& screen, std::string_view prompt,
                                          std::string& typed, uint8_t maxLength) {
  const std::string_view hint = run::MessageText(run::message::kContinueOrCancel);
  const int a = Length(prompt) + 4;
  const int c = Length(hint) + 4;
  const int maxLen = maxLength;
  int w = 0;
  int promptIndent = 0;
  if (maxLen > a && maxLen > c) {
    w = maxLen + 3;
    promptIndent = (maxLen - a) / 2;
  } else if (c > a) {
    w = c;
    promptIndent = (c - a) / 2;
  } else {
    w = a;
  }
  const int hintIndent = (w - c) / 2;
  const int f = (w - maxLen) / 2;
  const int x = DialogLeft(w);

  LineEditor field(LineRules{maxLength});
  std::optional<platform::KeyCode> key = 0;
  {
    SavedArea saved = SaveDialogArea(screen, x, w);
    DrawBox(screen, x, kDialogTop, w, kDialogRows);
    DrawText(screen, kTextColour, x + kCellWidth * (2 + promptIndent), kInputPromptY, prompt,
             kEscapesOnly);
    DrawText(screen, kPromptColour, x + kCellWidth * (2 + hintIndent), kPromptY, hint,
             kEscapesOnly);
    for (;;) {
      // Only printable characters are stored: control, function and cursor keys and code page
      // 437 characters above 0x7E type nothing.
      field.Press(*key);
      screen.graphics.SetColour(kFieldColour);
      screen.graphics.Rectangle(platform::Shape::Filled, x + kCellWidth * f, kInputFieldY,
                                x + kCellWidth * (maxLen + f + 1), kInputFieldY + kCellHeight);
      // Plain text: backslashes show as typed.
      DrawText(screen, kTextColour, x + kCellWidth * f, kInputFieldY, field.Text(), kPlainText);
      DrawText(screen, kTextColour, x + kCellWidth * (static_cast<int>(field.Length()) + f),
               kInputFieldY, "_", kPlainText);
      key = screen.keyboard.Read();
      if (!key || EndsInput(*key)) break;
    }
  }
  typed = field.Text();
  return key;
}

void DrawProgressBox(Screen& screen, int x, int y, std::string_view title) {
  DrawBox(screen, x, y, kProgressBoxColumns, kDialogRows);
  DrawText(screen, kTextColour, x + 16, y + 16, title, kPlainText);
  screen.graphics.SetColour(kCellColour);
  for (int i = 0; i < kProgressCells; ++i) {
    ProgressCell(screen, x, y, i, platform::Shape::Outline);
  }
}

void ShowProgressTitle(Screen& screen, uint8_t code) {
  const uint16_t title = code == 0   ? run::message::kPutZeroData
                         : code == 1 ? run::message::kErasing
                                     : run::message::kProgramming;
  DrawProgressBox(screen, kProgressBoxX, kProgressBoxY, run::MessageText(title));
}

void ShowProgress(Screen& screen, uint32_t done, uint32_t total) {
  const uint32_t step = total >> 5;
  if (step == 0 || done % step != 0) return;
  const uint32_t k = done / step;
  if (k == 0 || k > kProgressCells) return;
  FillProgressCell(screen, k - 1);
}

void FillProgressCell(Screen& screen, unsigned cell) {
  if (cell >= kProgressCells) return;
  screen.graphics.SetColour(kCellColour);
  ProgressCell(screen, kProgressBoxX, kProgressBoxY, static_cast<int>(cell),
               platform::Shape::Filled);
  // Module code is running: show the cell now, and snapshot it when snapshots are on.
  screen.display.ProgressCellFilled();
}

}  // namespace vortline::ui

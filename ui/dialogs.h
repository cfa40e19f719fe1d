// The three boxes that appear over the main screen: the message box (one line of text, then a
// key), the input box (a short typed name) and the progress box (32 cells that fill while a
// flash part is erased or programmed).
//
// The message box and the input box are 5 rows high, centred across the screen at y = 192,
// and put back the screen area they cover (box and shadow) when they close. The progress box
// is drawn by whoever runs the long work, who saves and restores the area round it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "modules/services.h"
#include "platform/console/keyboard.h"

namespace vortline::ui {

struct Screen;

enum class MessageBoxMode : uint8_t {
  AnyKey = 0,      // "Press any key to continue..."; returns 0 after any key
  EnterOrEsc = 1,  // "[Enter] to continue Or [Esc] to cancel"; returns the key
};
// Both boxes return none when the keys ran out before they were answered.

inline constexpr int kDialogTop = 192;  // ((30 - 5) / 2) * 16
inline constexpr int kDialogRows = 5;

// The left edge of a dialog `columns` wide: ((80 - columns) / 2) * 8, truncating toward zero.
int DialogLeft(int columns);

std::optional<platform::KeyCode> MessageBox(Screen& screen, std::string_view text,
                                            MessageBoxMode mode);

// Lets the user type up to `maxLength` characters into `typed` (cleared first) and returns
// Enter or Esc, whichever ended the input.
std::optional<platform::KeyCode> InputBox(Screen& screen, std::string_view prompt,
                                          std::string& typed, uint8_t maxLength);

// The progress box: a 36 x 5 box at (x, y) with `title` (no markup) and 32 empty cells.
void DrawProgressBox(Screen& screen, int x, int y, std::string_view title);

// The progress box of the modules' services, always at (176, 192).
inline constexpr int kProgressBoxX = 176;
inline constexpr int kProgressBoxY = 192;
inline constexpr int kProgressBoxColumns = 36;
inline constexpr int kProgressCells = static_cast<int>(modules::kProgressCellCount);

// DrawProgressBox at (176, 192) with the phase title: 0 "Put 00h data...", 1 "Erasing...",
// any other code "Programming...".
void ShowProgressTitle(Screen& screen, uint8_t code);

// Fills the cell just completed when `done` bytes of `total` are done: one cell at every
// thirty-second of the total. Nothing for done = 0, counts past the total or totals below 32.
void ShowProgress(Screen& screen, uint32_t done, uint32_t total);

// Fills cell `cell` (0 to 31) of the box at (176, 192).
void FillProgressCell(Screen& screen, unsigned cell);

}  // namespace vortline::ui

// Helpers every text-screen front end of the run shares: blanking a line, the Enter-or-Esc
// question, the file name as the console shows it, and the line that says why a file was refused.
#pragma once

#include <optional>
#include <string_view>

#include "platform/console/console.h"
#include "platform/console/keyboard.h"

namespace vortline::run {

// Blanks the current row (79 blanks from column 1) and leaves the cursor at its column 1.
void ClearLine(platform::Console& console);

// Asks for Enter or Esc and returns whichever came; other keys are ignored. None when the keys
// ran out first.
std::optional<platform::KeyCode> AskContinue(platform::Console& console,
                                             platform::Keyboard& keyboard);

// What follows the last "/", backslash or colon after the first character; the whole name
// when there is none.
std::string_view BaseName(std::string_view name);

// The line on standard error for a file the run cannot use: "vortline: cannot ACTION PATH:
// CAUSE", the path as the program resolved it (ACTION is, say, "read the BIOS file").
void ReportRefusedFile(std::string_view action, std::string_view path, std::string_view cause);

}  // namespace vortline::run

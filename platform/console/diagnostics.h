// The lines of the project's programs on standard error, all written here: the program's name
// ("vortline: " unless a program names itself), then the line. Standard output is flushed first,
// so that on a shared terminal the two streams keep their order.
//
// A line often holds a name the user typed, and a file name may hold any byte but '/' and NUL:
// an escape sequence in one would be acted on by the terminal (colours, a cleared screen, a
// title, a line that seems to say something else). So every control byte of a line is shown
// as \xHH instead.
//
// While the menus are drawn on the terminal that standard error writes to, a line written there
// would land in the middle of the screen and stay there until that part is drawn again. So the
// terminal screen holds the lines while it is shown and writes them, in order, when it is left:
// they then stand on the shell's screen, where the user reads them after the run.
#pragma once

#include <string>
#include <string_view>

namespace vortline::platform {

// `text` with each control byte (0x00-0x1F, 0x7F, and the C1 controls U+0080-U+009F as UTF-8
// writes them) shown as \xHH; every other byte as it stands.
std::string EscapeControlBytes(std::string_view text);

// The name the lines start with, set once by a program's main before its first line (the tools:
// "vortline-module", "vortline-machine", ...); "vortline" until then.
void SetDiagnosticsProgram(std::string_view name);

void Diagnose(std::string_view line);
// A line as it stands, without the program's name: usage text, and the "FILE:LINE: error: ..."
// lines editors read.
void DiagnoseUnprefixed(std::string_view line);
// The line from a printf format.
[[gnu::format(printf, 1, 2)]] void Diagnosef(const char* format, ...);

// From here on the lines are kept instead of written (up to a bound well above what a run says;
// past it one line says that later ones were left out).
void HoldDiagnostics();
// Writes the lines kept since HoldDiagnostics and writes the next ones at once again. Safe in a
// signal handler (the terminal's restorers call it on the way out); harmless when nothing is held.
void ReleaseDiagnostics();

}  // namespace vortline::platform

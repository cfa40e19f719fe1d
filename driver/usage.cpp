// The usage text.
#include "driver/usage.h"

#include <string>

#include "driver/switch_table.h"
#include "run/messages.h"
#include "run/text_box.h"

namespace vortline::driver {
namespace {

using run::BoxRule;
using run::BoxTextLine;
using run::MessageText;
namespace frame = run::frame;
namespace message = run::message;

// Plain ASCII, each line within 80 columns.
constexpr const char* kLinuxSide =
    "\n"
    "On Linux: vortline --help (or -h) prints this text, --version the version.\n"
    "  Switches may be typed in either case; file names keep theirs: NEW.ROM and\n"
    "  new.rom are two files. The BIOS file name comes first: vortline NEW.ROM /A\n"
    "\n"
    "Environment:\n"
    "  VORTLINE_MACHINE=DIR    the simulated machine, a vortline-machine directory;\n"
    "                          unset: $XDG_STATE_HOME/vortline/machine, made on\n"
    "                          first use; host: the real PC (docs/hardware.md)\n"
    "  VORTLINE_KEYS=\"...\"     answers from key names: Enter Esc Up F2 Alt-X a\n"
    "                          0x1C0D (keys piped on standard input: byte by byte)\n"
    "  VORTLINE_DISPLAY=NAME   the menus in a window, terminal or headless\n"
    "  VORTLINE_SNAPSHOTS=DIR  each frame the menus wait on, as a PNG file\n"
    "  VORTLINE_TRACE=FILE     the bus accesses of module code, compacted\n"
    "  VORTLINE_TRACE_FULL=1   with VORTLINE_TRACE: every access\n"
    "  VORTLINE_CHARSET=NAME   console output as cp437 or utf8 (default: locale)\n"
    "  VORTLINE_LOG=FILE       a plain-text log of the console, one line a status\n"
    "                          (also: --log FILE)\n"
    "  VORTLINE_BACKUP=0       no backup of the old ROM before an update (else in\n"
    "                          $XDG_STATE_HOME/vortline/backups, the last five kept)\n"
    "  VORTLINE_RESTORE_ON_FAILURE=1  real board: a failed write is followed by\n"
    "                          writing the backup back\n"
    "  VORTLINE_RISK_BRICKED_BOARD=1  real board: go on past the refusals (laptop,\n"
    "                          UEFI, SPI) and a chipset not in the board table\n"
    "\n"
    "Exit status: 0 passed, saved, or the menus left; 1 the usage text, or the\n"
    "  keys ran out; 2 the machine cannot be used, or a file cannot be created;\n"
    "  3-30 the error number printed (29: passed without the boot block); 31 the\n"
    "  board was reset; 32-34 a real board refused; 35 the write enable did not\n"
    "  take; 36 no backup could be written; 37 the rehearsal on the simulated\n"
    "  twin failed; 128+N ended by signal N (SIGTERM 143), never in the middle\n"
    "  of a write, so it can follow a verified update: the outcome line says\n"
    "  which. Ctrl-C is ignored: a flash must not be cut off.\n"
    "\n"
    "Documentation: README.md, docs/hardware.md (real boards) and docs/modules.md\n"
    "(writing modules) in the source tree, installed in share/doc/vortline (as\n"
    "/usr/share/doc/vortline from the package); man vortline.\n";

}  // namespace

void PrintLinuxSide(std::FILE* out) {
  std::fputs(kLinuxSide, out);
}

void PrintUsage(platform::Console& console) {
  console.Printf("%s", BoxRule(frame::kTopLeft, frame::kTopRight).c_str());
  console.Printf("%s", BoxTextLine(run::kTitleText).c_str());
  console.Printf("%s", BoxTextLine(MessageText(message::kAbout)).c_str());
  console.Printf("%s", BoxRule(frame::kBottomLeft, frame::kBottomRight).c_str());
  // The switch lines in the switch table's order, each row that has one.
  std::string lines = "Usage: VORTLINE ROM_FILE /<COMMAND1> /<COMMAND2>... \n";
  for (const SwitchRow& row : SwitchTable()) {
    if (row.usageLine != nullptr) lines += row.usageLine;
  }
  console.Printf("%s", lines.c_str());
}

}  // namespace vortline::driver

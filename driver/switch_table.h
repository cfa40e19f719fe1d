// The command line's switches as one table: a row per switch letter says what follows the
// letter, which bit of the switch word /x sets and /-x clears, the action it runs, whether its
// presence anywhere on the line stops hardware probing (the first pre-scan), and its line of the
// usage text. Parsing, the pre-scan, applying the switches and the usage text all read it.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "run/program.h"

namespace vortline::driver {

// One argument after the program path.
struct Argument {
  std::string typed;        // as given
  std::string upper;        // a to z upper-cased, for matching switch letters
  bool isSwitch = false;    // begins with "/" and is not the BIOS file
  bool isFileName = false;  // the first argument, naming the BIOS file
};

// The letter after the slash, upper-cased; '\0' for a lone slash.
char SwitchLetter(const Argument& argument);
// The text after the switch letter, as typed.
std::string_view SwitchText(const Argument& argument);

enum class SwitchKind {
  Flag,      // /x sets the row's bit, /-x clears it; letters after x do not count
  Clear,     // /-x clears the bit of flag x; any other letter after "-" is ignored
  FileName,  // the text after the letter names a file, used as typed
  Number,    // the text after the letter is a decimal number
  Action,    // a one-shot action; letters after it do not count
  Usage,     // the usage text; parsing stops
};

using SwitchHandler = void (*)(run::Program& program, const Argument& argument);

struct SwitchRow {
  char letter = '\0';  // upper case
  SwitchKind kind = SwitchKind::Usage;
  uint32_t bit = 0;                 // the FlashSwitches bit set after the handler ran
  SwitchHandler handler = nullptr;  // null: the bit alone
  bool stopsProbing = false;        // present anywhere: no chipset or part is probed this run
  const char* usageLine = nullptr;  // its line of the usage text; null: left out of it
};

// Every switch, in the order of the usage text (the switches it leaves out behind).
std::span<const SwitchRow> SwitchTable();

// The row of an upper-case switch letter; null for a letter of no switch (the usage text).
const SwitchRow* FindSwitch(char letter);

// True when the switch of `letter` takes a file name after its letter (/S, /U, /F).
bool TakesFileName(char letter);

}  // namespace vortline::driver

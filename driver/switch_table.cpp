// The switch table.
#include "driver/switch_table.h"

#include <algorithm>
#include <array>

#include "driver/switch_actions.h"
#include "run/run_state.h"

namespace vortline::driver {
namespace {

namespace flash_switch = run::flash_switch;
using enum SwitchKind;

// Whether the switch's presence anywhere on the line stops hardware probing.
constexpr bool kStopsProbing = true;
constexpr bool kProbes = false;

// /T, /U and /F are left out of the usage text on purpose.
constexpr std::array kSwitches = {
    SwitchRow{'A', Flag, flash_switch::kAuto, nullptr, kProbes, "A: Command Line Mode\n"},
    SwitchRow{'B', Flag, flash_switch::kFlashBootBlock, nullptr, kProbes, "B: Flash Boot Block\n"},
    SwitchRow{'N', Flag, flash_switch::kFlashNvram, nullptr, kProbes, "N: Flash NVRAM\n"},
    SwitchRow{'R', Flag, flash_switch::kResetAfterFlash, nullptr, kProbes,
              "R: Reboot after flash\n"},
    // /INFO (any /I whose next letters are NFO) adds the module report before the bit.
    SwitchRow{'I', Flag, flash_switch::kBiosTagCheck, ModuleReportSwitch, kProbes,
              "I: BIOS Tag check\n"},
    SwitchRow{'E', Flag, flash_switch::kClearCmosAfterFlash, nullptr, kProbes,
              "E: Clear CMOS after flash\n"},
    SwitchRow{'G', Flag, flash_switch::kKeepDmiData, nullptr, kProbes, "G: Keep DMI data\n"},
    SwitchRow{'S', FileName, 0, SaveRomSwitch, kProbes,
              "S<File_name>: Save Flash ROM data to a file\n"},
    SwitchRow{'-', Clear, 0, ClearFlagSwitch, kProbes, "  -<Options>: Disable flag\n"},
    SwitchRow{'L', Action, 0, IteLoadSwitch, kProbes, "L: Load BIOS from ITE8888\n"},
    SwitchRow{'X', Action, 0, IteSaveSwitch, kProbes, "X: Save BIOS to ITE8888\n"},
    SwitchRow{'T', Number, 0, RetryCountSwitch, kProbes, nullptr},
    SwitchRow{'U', FileName, 0, ImportCollectionSwitch, kStopsProbing, nullptr},
    SwitchRow{'F', FileName, 0, FontSwitch, kStopsProbing, nullptr},
    SwitchRow{'H', Usage, 0, nullptr, kStopsProbing, nullptr},
    SwitchRow{'?', Usage, 0, nullptr, kStopsProbing, nullptr},
};

}  // namespace

char SwitchLetter(const Argument& argument) {
  return argument.upper.size() > 1 ? argument.upper[1] : '\0';
}

std::string_view SwitchText(const Argument& argument) {
  return std::string_view(argument.typed).substr(std::min<size_t>(2, argument.typed.size()));
}

std::span<const SwitchRow> SwitchTable() {
  return kSwitches;
}

const SwitchRow* FindSwitch(char letter) {
  if (letter == '\0') return nullptr;
  const auto* row = std::find_if(kSwitches.begin(), kSwitches.end(),
                                 [letter](const SwitchRow& r) { return r.letter == letter; });
  return row == kSwitches.end() ? nullptr : row;
}

bool TakesFileName(char letter) {
  const SwitchRow* row = FindSwitch(letter);
  return row != nullptr && row->kind == FileName;
}

}  // namespace vortline::driver

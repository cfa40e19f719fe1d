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

// /T, /U and /F are left out of the usage text on purpose.
constexpr std::array kSwitches = {
    SwitchRow{'A', Flag, flash_switch::kAuto, nullptr, false, "A: Command Line Mode\n"},
    SwitchRow{'B', Flag, flash_switch::kFlashBootBlock, nullptr, false, "B: Flash Boot Block\n"},
    SwitchRow{'N', Flag, flash_switch::kFlashNvram, nullptr, false, "N: Flash NVRAM\n"},
    SwitchRow{'R', Flag, flash_switch::kResetAfterFlash, nullptr, false, "R: Reboot after flash\n"},
    // /INFO (any /I whose next letters are NFO) adds the module report before the bit.
    SwitchRow{'I', Flag, flash_switch::kBiosTagCheck, ModuleReportSwitch, false,
              "I: BIOS Tag check\n"},
    SwitchRow{'E', Flag, flash_switch::kClearCmosAfterFlash, nullptr, false,
              "E: Clear CMOS after flash\n"},
    SwitchRow{'G', Flag, flash_switch::kKeepDmiData, nullptr, false, "G: Keep DMI data\n"},
    SwitchRow{'S', FileName, 0, SaveRomSwitch, false,
              "S<File_name>: Save Flash ROM data to a file\n"},
    SwitchRow{'-', Clear, 0, ClearFlagSwitch, false, "  -<Options>: Disable flag\n"},
    SwitchRow{'L', Action, 0, IteLoadSwitch, false, "L: Load BIOS from ITE8888\n"},
    SwitchRow{'X', Action, 0, IteSaveSwitch, false, "X: Save BIOS to ITE8888\n"},
    SwitchRow{'T', Number, 0, RetryCountSwitch, false, nullptr},
    SwitchRow{'U', FileName, 0, ImportCollectionSwitch, true, nullptr},
    SwitchRow{'F', FileName, 0, FontSwitch, true, nullptr},
    SwitchRow{'H', Usage, 0, nullptr, true, nullptr},
    SwitchRow{'?', Usage, 0, nullptr, true, nullptr},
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

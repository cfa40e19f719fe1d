// The usage text byte for byte, written out independently of the code that prints it.
#pragma once

#include <string>

namespace vortline::testing {

inline std::string ExpectedUsage() {
  const std::string rule(70, '\xC4');
  const auto framed = [](std::string inner) {
    inner.resize(70, ' ');
    return "\xB3" + inner + "\xB3 \n";
  };
  return "\xDA" + rule + "\xBF \n" + framed(" Flash Utility Ver.848") +
         framed(" BIOS flash-ROM update utility for PC mainboards") + "\xC0" + rule + "\xD9 \n" +
         "Usage: VORTLINE ROM_FILE /<COMMAND1> /<COMMAND2>... \n"
         "A: Command Line Mode\n"
         "B: Flash Boot Block\n"
         "N: Flash NVRAM\n"
         "R: Reboot after flash\n"
         "I: BIOS Tag check\n"
         "E: Clear CMOS after flash\n"
         "G: Keep DMI data\n"
         "S<File_name>: Save Flash ROM data to a file\n"
         "  -<Options>: Disable flag\n"
         "L: Load BIOS from ITE8888\n"
         "X: Save BIOS to ITE8888\n";
}

inline const char* kMenuNotice = "\x10 The interactive interface is not available yet\n";

}  // namespace vortline::testing

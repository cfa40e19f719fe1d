// The usage text byte for byte, written out independently of the code that prints it.
#pragma once

#include <string>
#include <vector>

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

// Keys that leave menu mode on a machine where nothing is detected: the three start-up notices
// ("The Chipset is not supported", "The Flash part is not supported", "Make sure the Flash is
// not protected"), then Alt-X.
inline const std::vector<uint16_t> kLeaveMenuKeys = {0x011B, 0x011B, 0x011B, 0x2D00};

}  // namespace vortline::testing

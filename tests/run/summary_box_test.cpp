// The command-line update's summary box, byte for byte.
#include "run/summary_box.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>

namespace vortline::run {
namespace {

std::string Blanks(size_t count) {
  return std::string(count, ' ');
}

TEST(SummaryBox, LinesAreExactAndFieldsAreCutAtFourteen) {
  SummaryBox box;
  box.chipsetBrandName = "Intel PIIX3 ISA Bridge";
  box.flashCodeName = "SST39SF020A";
  box.flashSizeKb = 256;
  box.fileBaseName = "A.ROM";
  box.loadedSizeBytes = 262144 + 1023;  // rounded down to 256 KB
  box.checksum = 0x1A2B;
  box.switches = 0x333 | 0x08;  // shipped word with the tag check on

  const std::string rule(70, '\xC4');
  const std::string expected =
      "\xDA" + rule + "\xBF \n" + "\xB3 Flash Utility Ver.848" + Blanks(48) + "\xB3 \n" +
      "\xB3 BIOS flash-ROM update utility for PC mainboards" + Blanks(22) + "\xB3 \n" + "\xC3" +
      rule + "\xB4 \n" + "\xB3 Chipset   : Intel PIIX3 IS" + Blanks(43) + "\xB3 \n" +
      "\xB3 Flash Part: SST39SF020A   " + Blanks(7) + "- 256  Kb" + Blanks(10) + Blanks(17) +
      "\xB3 \n" + "\xB3 File Name : A.ROM         " + Blanks(7) + "- 256  Kb" + Blanks(10) +
      Blanks(17) + "\xB3 \n" + "\xB3 Checksum  : 1A2B" + Blanks(53) + "\xB3 \n" + "\xC3" + rule +
      "\xB4 \n" +
      "\xB3 \x04 Flash Boot Block ........... Y    \x04 Flash NVRAM .............. Y   \xB3 \n"
      "\xB3 \x04 Reset after flash .......... N    \x04 BIOS Tag check ........... Y   \xB3 \n"
      "\xB3 \x04 Clear CMOS after flash ..... Y    \x04 Keep DMI data ............ Y   \xB3 \n" +
      "\xC0" + rule + "\xD9 \n";
  const std::string text = FormatSummaryBox(box);
  EXPECT_EQ(text, expected);

  std::istringstream lines(text);
  int count = 0;
  for (std::string line; std::getline(lines, line); ++count) {
    EXPECT_EQ(line.size(), 73u) << count << ": " << line;  // 72 columns and the blank
  }
  EXPECT_EQ(count, 13);
}

}  // namespace
}  // namespace vortline::run

// The usage text.
#include "driver/usage.h"

#include "driver/messages.h"

namespace vortline::driver {
namespace {

constexpr char kHorizontal = '\xC4';
constexpr char kVertical = '\xB3';
constexpr char kTopLeft = '\xDA';
constexpr char kTopRight = '\xBF';
constexpr char kBottomLeft = '\xC0';
constexpr char kBottomRight = '\xD9';

constexpr const char* kTitle = "Flash Utility Ver.848";

// /T, /U and /F are left out on purpose.
constexpr const char* kUsageLines =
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

}  // namespace

std::string BoxRule(char left, char right) {
  std::string line(1, left);
  line.append(kBoxInnerColumns, kHorizontal);
  line += right;
  line += " \n";
  return line;
}

std::string BoxTextLine(const char* text) {
  std::string inner = std::string(" ") + text;
  if (inner.size() < kBoxInnerColumns) inner.append(kBoxInnerColumns - inner.size(), ' ');
  return kVertical + inner + kVertical + " \n";
}

void PrintUsage(platform::Console& console) {
  console.Printf("%s", BoxRule(kTopLeft, kTopRight).c_str());
  console.Printf("%s", BoxTextLine(kTitle).c_str());
  console.Printf("%s", BoxTextLine(MessageText(message::kAbout)).c_str());
  console.Printf("%s", BoxRule(kBottomLeft, kBottomRight).c_str());
  console.Printf("%s", kUsageLines);
}

}  // namespace vortline::driver

// The usage text.
#include "driver/usage.h"

#include "driver/messages.h"

namespace vortline::driver {
namespace {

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
  line.append(kBoxInnerColumns, frame::kHorizontal);
  line += right;
  line += " \n";
  return line;
}

std::string BoxTextLine(const char* text) {
  std::string inner = std::string(" ") + text;
  if (inner.size() < kBoxInnerColumns) inner.append(kBoxInnerColumns - inner.size(), ' ');
  return frame::kVertical + inner + frame::kVertical + " \n";
}

void PrintUsage(platform::Console& console) {
  console.Printf("%s", BoxRule(frame::kTopLeft, frame::kTopRight).c_str());
  console.Printf("%s", BoxTextLine(kTitleText).c_str());
  console.Printf("%s", BoxTextLine(MessageText(message::kAbout)).c_str());
  console.Printf("%s", BoxRule(frame::kBottomLeft, frame::kBottomRight).c_str());
  console.Printf("%s", kUsageLines);
}

}  // namespace vortline::driver

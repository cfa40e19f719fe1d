// The usage text.
#include "driver/usage.h"

#include "run/messages.h"
#include "run/text_box.h"

namespace vortline::driver {
namespace {

using run::BoxRule;
using run::BoxTextLine;
using run::MessageText;
namespace frame = run::frame;
namespace message = run::message;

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

void PrintUsage(platform::Console& console) {
  console.Printf("%s", BoxRule(frame::kTopLeft, frame::kTopRight).c_str());
  console.Printf("%s", BoxTextLine(run::kTitleText).c_str());
  console.Printf("%s", BoxTextLine(MessageText(message::kAbout)).c_str());
  console.Printf("%s", BoxRule(frame::kBottomLeft, frame::kBottomRight).c_str());
  console.Printf("%s", kUsageLines);
}

}  // namespace vortline::driver

// The summary box of the command-line update.
#include "run/summary_box.h"

#include <cstdio>

#include "platform/console/diagnostics.h"
#include "run/messages.h"
#include "run/run_state.h"
#include "run/text_box.h"

namespace vortline::run {
namespace {

std::string Format(const char* format, auto... values) {
  char line[160];
  std::snprintf(line, sizeof line, format, values...);
  return line;
}

// One switch of the box: its name from the message table (the Flag menu's words), a dot leader
// to the value column, and Y or N.
std::string SwitchField(uint32_t switches, int bit, size_t width) {
  std::string field = std::string("\x04 ") +
                      MessageText(static_cast<uint16_t>(message::kFirstFlagName + bit)) + " ";
  while (field.size() + 1 < width) field += '.';
  field += ' ';
  field += (switches >> bit) & 1u ? "Y  " : "N  ";
  return field;
}

// A line of two switches, the left one's field 31 characters wide, the right one's 29.
std::string SwitchLine(uint32_t switches, int left, int right) {
  return "\xB3 " + SwitchField(switches, left, 31) + "  " + SwitchField(switches, right, 29) +
         " \xB3 \n";
}

}  // namespace

std::string FormatSummaryBox(const SummaryBox& box) {
  const std::string chipset(box.chipsetBrandName);
  const std::string flash(box.flashCodeName);
  const std::string file = platform::EscapeControlBytes(box.fileBaseName);  // the user's name
  const uint32_t s = box.switches;
  std::string text;
  text += BoxRule(frame::kTopLeft, frame::kTopRight);
  text += BoxTextLine(kTitleText);
  text += BoxTextLine(MessageText(message::kAbout));
  text += BoxRule(frame::kLeftTee, frame::kRightTee);
  text += Format("\xB3 Chipset   : %-14.14s%43s\xB3 \n", chipset.c_str(), "");
  text += Format("\xB3 Flash Part: %-14.14s       - %-4d Kb%10c                 \xB3 \n",
                 flash.c_str(), box.flashSizeKb, ' ');
  text += Format("\xB3 File Name : %-14.14s       - %-4d Kb%10c                 \xB3 \n",
                 file.c_str(), static_cast<int>(box.loadedSizeBytes / 1024), ' ');
  text += Format("\xB3 Checksum  : %4.4X%53s\xB3 \n", static_cast<unsigned>(box.checksum), "");
  text += BoxRule(frame::kLeftTee, frame::kRightTee);
  // Bits 0 to 5 of the switch word, as the Flag menu orders them.
  text += SwitchLine(s, 0, 1);
  text += SwitchLine(s, 2, 3);
  text += SwitchLine(s, 4, 5);
  text += BoxRule(frame::kBottomLeft, frame::kBottomRight);
  return text;
}

}  // namespace vortline::run

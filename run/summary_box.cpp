// The summary box of the command-line update.
#include "run/summary_box.h"

#include <cstdio>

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

const char* YesNo(uint32_t switches, uint32_t bit) {
  return (switches & bit) ? "Y" : "N";
}

}  // namespace

std::string FormatSummaryBox(const SummaryBox& box) {
  namespace fs = flash_switch;
  const std::string chipset(box.chipsetBrandName);
  const std::string flash(box.flashCodeName);
  const std::string file(box.fileBaseName);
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
  text += Format(
      "\xB3 \x04 Flash Boot Block ........... %-3.3s  \x04 Flash NVRAM .............. %-3.3s \xB3 "
      "\n",
      YesNo(s, fs::kFlashBootBlock), YesNo(s, fs::kFlashNvram));
  text += Format(
      "\xB3 \x04 Reset after flash .......... %-3.3s  \x04 BIOS Tag check ........... %-3.3s \xB3 "
      "\n",
      YesNo(s, fs::kResetAfterFlash), YesNo(s, fs::kBiosTagCheck));
  text += Format(
      "\xB3 \x04 Clear CMOS after flash ..... %-3.3s  \x04 Keep DMI data ............ %-3.3s \xB3 "
      "\n",
      YesNo(s, fs::kClearCmosAfterFlash), YesNo(s, fs::kKeepDmiData));
  text += BoxRule(frame::kBottomLeft, frame::kBottomRight);
  return text;
}

}  // namespace vortline::run

// The message table, the error index and the console report lines.
#include "run/messages.h"

#include <algorithm>
#include <string>

#include "platform/console/diagnostics.h"

namespace vortline::run {
namespace {

// Message 2, the line under the title in the title boxes and on the main screen.
constexpr const char* kAboutLine = "BIOS flash-ROM update utility for PC mainboards";

// Stored as written: backslashes are markup characters of the screen's text drawing.
constexpr std::array<const char*, kMessageCount> kMessageTable = {
    /*   0 */ "",
    /*   1 */ R"(Flash Utility)",
    /*   2 */ kAboutLine,
    /*   3 */ R"(Vortline)",
    /*   4 */ R"(Main)",
    /*   5 */ R"(File)",
    /*   6 */ R"(Flag)",
    /*   7 */ R"(Part List)",
    /*   8 */ R"(Chipset List)",
    /*   9 */ R"(Module)",
    /*  10 */ R"(Exit)",
    /*  11 */ R"(Info)",
    /*  12 */ R"(Help/Message)",
    /*  13 */ R"(Chipset:)",
    /*  14 */ R"(Code :)",
    /*  15 */ R"(Brand:)",
    /*  16 */ R"(Flash  :)",
    /*  17 */ R"(Flash Size:)",
    /*  18 */ R"(File  Size:)",
    /*  19 */ R"([\EEnter\O]\nFlash BIOS)",
    /*  20 */ R"([\EEnter\O]\nInput BIOS file name to load or save)",
    /*  21 */ R"([\EEnter\O]\nSet switch)",
    /*  22 */ R"([\EEnter\O]\nFlash part list)",
    /*  23 */ R"([\EEnter\O]\nChipset list)",
    /*  24 */ R"([\EEnter\O]\nTo handle flash part/chipset module)",
    /*  25 */ R"([\EEnter\O]\nQuit flash utility)",
    /*  26 */ R"(\ELoad\n\1[Drive:\\Path\\Filename])",
    /*  27 */ R"(\ESave\n\1[Drive:\\Path\\Filename])",
    /*  28 */ R"(Flash Boot Block)",
    /*  29 */ R"(Flash NVRAM)",
    /*  30 */ R"(Reset after flash)",
    /*  31 */ R"(BIOS Tag check)",
    /*  32 */ R"(Clear CMOS after flash)",
    /*  33 */ R"(Keep DMI data)",
    /*  34 */ R"(Auto)",
    /*  35 */ R"(\EBrand Name -\nCodeName      VendorID DeviceID PartSize Voltage)",
    /*  36 */
    R"(\EBrand Name -               N/B          S/B\nCodeName               VenID DevID  VenID DevID)",
    /*  37 */ R"(\EID Size  VenID DevID BrandName     CodeName)",
    /*  38 */ R"(\ERomFileName  RomSize  BootBlock  NVRAM   Voltage)",
    /*  39 */ R"(Unknown   Unknown  Unknown  Unknown)",
    /*  40 */ R"([\EUp\O]/[\EDown\O] Select item\n[\EEnter\O] Go\n[\EEsc\O] Exit)",
    /*  41 */
    R"([\EUp\O]/[\EDown\O] Select item\n[\ESpace\O]/[\EEnter\O] Enable/Disable item\n[\EF2\O] Save flags\n[\EEsc\O] Exit)",
    /*  42 */
    R"([\EUp\O]/[\EDown\O] Move light bar\n[\ELeft\O]/[\ERight\O] Change Flash\n[\EEnter\O] Select Flash part\n[\EEsc\O] Exit)",
    /*  43 */
    R"([\EUp\O]/[\EDown\O] Move light bar\n[\ELeft\O]/[\ERight\O] Change Chipset\n[\EEnter\O] Select Chipset\n[\EEsc\O] Exit)",
    /*  44 */
    R"([\EUp\O]/[\EDown\O]/[\EHome\O]/[\EEnd\O]/[\EPgUp\O]/[\EPgDn\O] Move bar\n[\EIns\O]/[\EEnter\O] Insert Module\n[\EDel\O] Delete Module [\EEsc\O] Exit & save\n[\EF2\O] Save Module [\EF3\O] Extract Module)",
    /*  45 */ R"(Input Module name...\n[\EEnter\O] Load Module \n[\EEsc\O] Exit Module mode)",
    /*  46 */ R"(Memory allocation error)",
    /*  47 */ R"(File creation error)",
    /*  48 */ R"(File not found)",
    /*  49 */ R"(File I/O error)",
    /*  50 */ R"(Disk full)",
    /*  51 */ R"(BIOS file size error. Please Download the 4MB BIOS file.)",
    /*  52 */ R"(BIOS file size error. Please Download the 2MB BIOS file.)",
    /*  53 */ R"(BIOS file is incorrect)",
    /*  54 */ R"(BIOS file checksum is bad)",
    /*  55 */ R"(BIOS tag error)",
    /*  56 */ R"(Load CMOS default failed)",
    /*  57 */ R"(Module size error)",
    /*  58 */ R"(Module format error)",
    /*  59 */ R"(Module ID error)",
    /*  60 */ R"(The program file is not in current directory)",
    /*  61 */ R"(Save Module failed)",
    /*  62 */ R"(Save Flag failed)",
    /*  63 */ R"(Flash ROM read error)",
    /*  64 */ R"(Flash ROM program error)",
    /*  65 */ R"(Flash ROM erase error)",
    /*  66 */ R"(Flash ROM verify error)",
    /*  67 */ R"(BIOS Module not found)",
    /*  68 */ R"(The input file is not correctly Flash utility)",
    /*  69 */ R"(The input file may not be a BIOS file)",
    /*  70 */ R"(BIOS file may not be properly for current MB)",
    /*  71 */ R"(BIOS is saved successful)",
    /*  72 */ R"(BIOS Update Completed -Pass)",
    /*  73 */ R"(Press any key to continue...)",
    /*  74 */ R"([Enter] to continue Or [Esc] to cancel)",
    /*  75 */ R"(Delete the Module ?)",
    /*  76 */ R"(Are you sure to save module to file ?)",
    /*  77 */ R"(Module saved)",
    /*  78 */ R"(The Module is used now)",
    /*  79 */ R"(The Chipset is not supported)",
    /*  80 */ R"(The Flash part is not supported)",
    /*  81 */ R"(Make sure the Flash is not protected)",
    /*  82 */ R"(No Chipset Module)",
    /*  83 */ R"(No Flash Module)",
    /*  84 */ R"(Unknown)",
    /*  85 */ R"(Chipset isn't available)",
    /*  86 */ R"(The file is existing. Overwrite it ?)",
    /*  87 */ R"(Are you sure to flash the BIOS ?)",
    /*  88 */ R"(       Programming...)",
    /*  89 */ R"(Put 00h data...)",
    /*  90 */ R"(         Erasing...)",
    /*  91 */ R"(Verify the Flash ROM data...)",
    /*  92 */ R"(The BIOS may not be properly for this MB)",
    /*  93 */ R"(Are you sure to save the new Flags ?)",
    /*  94 */ R"(Flags saved)",
    /*  95 */ R"(Module update)",
    /*  96 */ R"(Module extracted)",
    /*  97 */ R"(Please input module file name)",
    /*  98 */ R"(Please wait for loading BIOS File)",
    /*  99 */ R"(Please wait for saving system BIOS)",
    /* 100 */ R"(Are you sure to EXIT ?)",
    /* 101 */ R"(Update DMI...)",
    /* 102 */ R"(MB mismatch!)",
    /* 103 */ R"(Utility does not flash Boot Block)",
    /* 104 */ R"(Flash part isn't available)",
    /* 105 */ R"(No ITE8888 !)",
    /* 106 */ R"(Check ITE8888 JP4,5 [1-2])",
};

// The table is part of the module interface: every index up to its end holds a text.
static_assert(std::ranges::none_of(kMessageTable, [](const char* text) { return text == nullptr; }),
              "the message table is missing entries");

}  // namespace

constexpr std::array<uint16_t, kErrorCodeCount> kErrorMessageIndex = {
    72,  46, 47, 48, 49, 50, 51, 52,  53,  54,   //  0 to  9
    55,  56, 57, 58, 59, 60, 61, 62,  85,  63,   // 10 to 19
    64,  65, 66, 67, 68, 69, 70, 101, 102, 103,  // 20 to 29
    104,                                         // 30
};
static_assert(std::ranges::all_of(kErrorMessageIndex,
                                  [](uint16_t index) { return index < kMessageCount; }),
              "an error code points past the message table");

const char* MessageText(uint16_t index) {
  return index < kMessageCount ? kMessageTable[index] : kMessageTable[message::kEmpty];
}

const char* ErrorText(ErrorCode code) {
  const auto number = static_cast<size_t>(code);
  return number < kErrorMessageIndex.size() ? MessageText(kErrorMessageIndex[number])
                                            : MessageText(message::kEmpty);
}

void ReportError(platform::Console& console, ErrorCode code) {
  console.Printf("\x10 Error %d - %s\n", static_cast<int>(code), ErrorText(code));
}

void ReportErrorWithName(platform::Console& console, ErrorCode code, const char* name) {
  // The name is the user's: a control byte in it would move the cursor or reach the terminal.
  const std::string shown = platform::EscapeControlBytes(name);
  console.Printf("\x10 Error %d - %s %s\n", static_cast<int>(code), ErrorText(code), shown.c_str());
}

void ReportErrorOpen(platform::Console& console, ErrorCode code) {
  console.Printf("\x10 Error %d - %s", static_cast<int>(code), ErrorText(code));
}

void ReportErrorUnmarked(platform::Console& console, ErrorCode code) {
  console.Printf("Error %d - %s\n", static_cast<int>(code), ErrorText(code));
}

void ReportNotice(platform::Console& console, const char* text) {
  console.Printf("\x10 %s\n", text);
}

void ReportNotice(platform::Console& console, uint16_t messageIndex) {
  ReportNotice(console, MessageText(messageIndex));
}

void ReportRetriesFailed(platform::Console& console, int attempts) {
  console.Printf(
      "\x10 We have reprogramming flash ROM %d times, but it is still failure.\n"
      "  Maybe this is a bad part, change another one and try again.\n",
      attempts);
}

}  // namespace vortline::run

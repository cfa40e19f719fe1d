// The program's texts and error numbers: the indexed message table every screen and report
// takes its words from, the error codes with the table that maps them to texts, and the
// console report lines ("\x10 Error 22 - Flash ROM verify error").
//
// Texts are code page 437 bytes. Texts shown on the graphics screen may carry the backslash
// markup of the screen's text drawing (\E, \O, \n, \1, \\); those backslashes are characters of
// the stored text.
#pragma once

#include <array>
#include <cstdint>

#include "platform/console/console.h"

namespace vortline::run {

enum class ErrorCode : uint8_t {
  Pass = 0,
  MemoryAllocation = 1,
  FileCreation = 2,
  FileNotFound = 3,
  FileIo = 4,
  DiskFull = 5,
  FileSizeNeeds4MB = 6,
  FileSizeNeeds2MB = 7,
  BiosFileIncorrect = 8,
  BiosFileChecksum = 9,
  BiosTag = 10,
  LoadCmosDefault = 11,
  ModuleSize = 12,
  ModuleFormat = 13,
  ModuleId = 14,
  ProgramFileNotInDirectory = 15,
  SaveModule = 16,
  SaveFlag = 17,
  ChipsetNotAvailable = 18,
  FlashRead = 19,
  FlashProgram = 20,
  FlashErase = 21,
  FlashVerify = 22,
  BiosModuleNotFound = 23,
  NotFlashUtility = 24,
  MayNotBeBiosFile = 25,
  MayNotFitBoard = 26,
  UpdateDmi = 27,
  BoardMismatch = 28,
  BootBlockNotFlashed = 29,
  FlashPartNotAvailable = 30,
};

inline constexpr int kMessageCount = 107;
inline constexpr int kErrorCodeCount = 31;

// Every message index the system names, declared here and nowhere else. A name is made by
// MessageIndex, which refuses at compile time an index past the end of the table: the call of
// a function that is not constexpr (and defined nowhere) cannot be evaluated there.
void MessageIndexPastTheEndOfTheTable();
consteval uint16_t MessageIndex(int index) {
  if (index < 0 || index >= kMessageCount) MessageIndexPastTheEndOfTheTable();
  return static_cast<uint16_t>(index);
}

namespace message {
inline constexpr uint16_t kEmpty = MessageIndex(0);
inline constexpr uint16_t kFlashUtility = MessageIndex(1);
inline constexpr uint16_t kAbout = MessageIndex(2);
inline constexpr uint16_t kProgramName = MessageIndex(3);
// Window titles and info-panel labels of the main screen.
inline constexpr uint16_t kMainTitle = MessageIndex(4);
inline constexpr uint16_t kInfoTitle = MessageIndex(11);
inline constexpr uint16_t kHelpTitle = MessageIndex(12);
inline constexpr uint16_t kChipsetLabel = MessageIndex(13);
inline constexpr uint16_t kFlashLabel = MessageIndex(16);
inline constexpr uint16_t kFlashSizeLabel = MessageIndex(17);
inline constexpr uint16_t kFileSizeLabel = MessageIndex(18);
// The main menu's entry names and help lines.
inline constexpr uint16_t kFileEntry = MessageIndex(5);
inline constexpr uint16_t kFlagEntry = MessageIndex(6);
inline constexpr uint16_t kPartListEntry = MessageIndex(7);
inline constexpr uint16_t kChipsetListEntry = MessageIndex(8);
inline constexpr uint16_t kModuleEntry = MessageIndex(9);
inline constexpr uint16_t kExitEntry = MessageIndex(10);
inline constexpr uint16_t kFileEntryHelp = MessageIndex(20);
inline constexpr uint16_t kFlagEntryHelp = MessageIndex(21);
inline constexpr uint16_t kPartListEntryHelp = MessageIndex(22);
inline constexpr uint16_t kChipsetListEntryHelp = MessageIndex(23);
inline constexpr uint16_t kModuleEntryHelp = MessageIndex(24);
inline constexpr uint16_t kExitEntryHelp = MessageIndex(25);
// The submenus: field labels, list headers, help texts.
inline constexpr uint16_t kLoadField = MessageIndex(26);
inline constexpr uint16_t kSaveField = MessageIndex(27);
inline constexpr uint16_t kFirstFlagName = MessageIndex(28);  // the seven switch names follow
inline constexpr uint16_t kLastFlagName = MessageIndex(34);
inline constexpr uint16_t kPartListHeader = MessageIndex(35);
inline constexpr uint16_t kChipsetListHeader = MessageIndex(36);
inline constexpr uint16_t kModuleListHeader = MessageIndex(37);
inline constexpr uint16_t kFileHelp = MessageIndex(40);
inline constexpr uint16_t kFlagHelp = MessageIndex(41);
inline constexpr uint16_t kPartListHelp = MessageIndex(42);
inline constexpr uint16_t kChipsetListHelp = MessageIndex(43);
inline constexpr uint16_t kModuleHelp = MessageIndex(44);
inline constexpr uint16_t kNameFieldHelp = MessageIndex(45);
// Notices, questions and box titles.
inline constexpr uint16_t kBiosSaved = MessageIndex(71);
inline constexpr uint16_t kAnyKeyPrompt = MessageIndex(73);
inline constexpr uint16_t kContinueOrCancel = MessageIndex(74);
inline constexpr uint16_t kDeleteQuestion = MessageIndex(75);
inline constexpr uint16_t kSaveModuleQuestion = MessageIndex(76);
inline constexpr uint16_t kModuleSaved = MessageIndex(77);
inline constexpr uint16_t kChipsetNotSupported = MessageIndex(79);
inline constexpr uint16_t kFlashNotSupported = MessageIndex(80);
inline constexpr uint16_t kFlashProtected = MessageIndex(81);
inline constexpr uint16_t kNoChipsetModule = MessageIndex(82);
inline constexpr uint16_t kNoFlashModule = MessageIndex(83);
inline constexpr uint16_t kUnknown = MessageIndex(84);
inline constexpr uint16_t kChipsetNotAvailable = MessageIndex(85);
inline constexpr uint16_t kFileExists = MessageIndex(86);
inline constexpr uint16_t kFlashQuestion = MessageIndex(87);
inline constexpr uint16_t kProgramming = MessageIndex(88);
inline constexpr uint16_t kPutZeroData = MessageIndex(89);
inline constexpr uint16_t kErasing = MessageIndex(90);
inline constexpr uint16_t kVerifyFlash = MessageIndex(91);
inline constexpr uint16_t kSaveFlagsQuestion = MessageIndex(93);
inline constexpr uint16_t kFlagsSaved = MessageIndex(94);
inline constexpr uint16_t kModuleUpdate = MessageIndex(95);
inline constexpr uint16_t kModuleExtracted = MessageIndex(96);
inline constexpr uint16_t kModuleFileNamePrompt = MessageIndex(97);
inline constexpr uint16_t kLoadingBiosFile = MessageIndex(98);
inline constexpr uint16_t kSavingSystemBios = MessageIndex(99);
inline constexpr uint16_t kExitQuestion = MessageIndex(100);
inline constexpr uint16_t kFlashPartNotAvailable = MessageIndex(104);
inline constexpr uint16_t kNoIte8888 = MessageIndex(105);
inline constexpr uint16_t kCheckIteJumpers = MessageIndex(106);
}  // namespace message

// ErrorMessageIndex: the message index of each error code.
extern const std::array<uint16_t, kErrorCodeCount> kErrorMessageIndex;

// The text of a message index; the empty text for an index outside the table.
const char* MessageText(uint16_t index);
// The text of an error code, through kErrorMessageIndex.
const char* ErrorText(ErrorCode code);

// Console report lines. Every line begins with the byte 0x10 and a blank.
void ReportError(platform::Console& console, ErrorCode code);  // "\x10 Error %d - %s\n"
// "\x10 Error %d - %s %s\n": the error with a file's base name behind it.
void ReportErrorWithName(platform::Console& console, ErrorCode code, const char* name);
// "\x10 Error %d - %s" at the current position, the line left open.
void ReportErrorOpen(platform::Console& console, ErrorCode code);
// "Error %d - %s\n" without the mark, for reports made before the screen is set up.
void ReportErrorUnmarked(platform::Console& console, ErrorCode code);
void ReportNotice(platform::Console& console, const char* text);  // "\x10 %s\n"
void ReportNotice(platform::Console& console, uint16_t messageIndex);
// The two lines after every one of `attempts` programming attempts failed verification:
// "\x10 We have reprogramming flash ROM %d times, but it is still failure.\n  Maybe ...\n".
void ReportRetriesFailed(platform::Console& console, int attempts);

}  // namespace vortline::run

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

// Message indexes the system names.
namespace message {
inline constexpr uint16_t kEmpty = 0;
inline constexpr uint16_t kFlashUtility = 1;
inline constexpr uint16_t kAbout = 2;
inline constexpr uint16_t kProgramName = 3;
inline constexpr uint16_t kBiosSaved = 71;
inline constexpr uint16_t kContinueOrCancel = 74;
inline constexpr uint16_t kChipsetNotAvailable = 85;
inline constexpr uint16_t kFileExists = 86;
inline constexpr uint16_t kFlashQuestion = 87;
inline constexpr uint16_t kProgramming = 88;
inline constexpr uint16_t kVerifyFlash = 91;
inline constexpr uint16_t kModuleUpdate = 95;
inline constexpr uint16_t kLoadingBiosFile = 98;
inline constexpr uint16_t kSavingSystemBios = 99;
inline constexpr uint16_t kFlashPartNotAvailable = 104;
inline constexpr uint16_t kNoIte8888 = 105;
inline constexpr uint16_t kCheckIteJumpers = 106;
}  // namespace message

// The message indexes of the main menu's titles, the File menu's items and the Flag menu's
// labels, in display order.
inline constexpr std::array<uint16_t, 6> kMainMenuTitles = {5, 6, 7, 8, 9, 10};
inline constexpr std::array<uint16_t, 2> kFileMenuItems = {26, 27};
inline constexpr std::array<uint16_t, 7> kFlagMenuLabels = {28, 29, 30, 31, 32, 33, 34};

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

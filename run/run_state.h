// The program-wide run state: the file names of the run, the switch word and the flags that
// decide what the run does, set at start-up and by the switches and read across the system.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "run/messages.h"

namespace vortline::run {

// Bits of the FlashSwitches word. The modules receive the whole word, bits 8 and 9 included,
// which mean nothing to the driver.
namespace flash_switch {
inline constexpr uint32_t kFlashBootBlock = 0x01;
inline constexpr uint32_t kFlashNvram = 0x02;
inline constexpr uint32_t kResetAfterFlash = 0x04;
inline constexpr uint32_t kBiosTagCheck = 0x08;
inline constexpr uint32_t kClearCmosAfterFlash = 0x10;
inline constexpr uint32_t kKeepDmiData = 0x20;
inline constexpr uint32_t kAuto = 0x40;
}  // namespace flash_switch

// The ITE8888 transfer's intermediate file, in the current directory: the run writes it, so
// nothing else the run writes (the trace, the log) may take its place.
inline constexpr const char* kIteTransferFile = "TOLVANEK";

// A file name of the run: at most 127 characters and the terminating zero, with its length
// kept in a byte of its own. The length byte is what tells whether a name was given; some
// callers replace the text alone and leave the length as it was.
struct FileName {
  static constexpr size_t kCapacity = 128;
  static constexpr size_t kMaxLength = kCapacity - 1;

  char text[kCapacity] = {};
  uint8_t length = 0;

  // Copies `name` and records its length. False, and nothing changed, when it does not fit.
  bool Set(std::string_view name) {
    if (!SetText(name)) return false;
    length = static_cast<uint8_t>(name.size());
    return true;
  }
  // Copies `name` and leaves the length byte alone.
  bool SetText(std::string_view name) {
    if (name.size() > kMaxLength) return false;
    name.copy(text, name.size());
    text[name.size()] = '\0';
    return true;
  }
  std::string_view View() const { return text; }
};

struct RunState {
  FileName loadFileName;  // the BIOS file to flash
  FileName saveFileName;  // target of /S, source of /U and /F, the ITE8888 file
  std::string programPath;
  uint8_t hardwareProbeEnabled = 1;  // 0: module detection finds nothing this run
  bool image384K = false;            // the named BIOS file is exactly 0x60000 bytes
  bool noMenu = false;               // a one-shot action ran or Auto is on: no menu mode
  bool commandLineMode = false;      // the command-line update run follows the switches
  bool iteTransfer = false;          // an ITE8888 transfer feeds the command-line run
  uint16_t retryCount = 0;           // programming attempts given with /T
  uint16_t initialRetryCount = 0;
  ErrorCode result = ErrorCode::Pass;  // becomes the exit status
  bool iteBridgeMissing = false;       // an ITE8888 transfer found no bridge: exit status 1
  uint32_t flashSwitches = 0;          // the live switch word
  uint32_t loadedFileSizeBytes = 0;    // size of the BIOS file last loaded
  bool biosIsQuendal = false;          // the running BIOS is of the Quendal family
  bool bffPresent = false;             // the running BIOS holds a "$BFF" record
  uint32_t bffEnableHookOffset = 0;    // its hooks, from the BIOS segment (0xF0000)
  uint32_t bffDisableHookOffset = 0;
  // A failed /S save of this run: an update that passes afterwards does not make it a pass.
  ErrorCode romSaveFailure = ErrorCode::Pass;
};

}  // namespace vortline::run

// Everything one run of the program works with: the machine, the text console, the keyboard,
// the run state and the resources the system set-up holds. Every part of the system that runs
// inside the driver is handed this record.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>

#include "driver/run_state.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/machine.h"

namespace vortline::driver {

inline constexpr uint32_t kFileImageSizeBytes = 0x100000;
inline constexpr uint32_t kRomImageSizeBytes = 0x100000;
inline constexpr uint32_t kProgramFileBufferSizeBytes = 0xA0000;
inline constexpr uint16_t kLowMemoryBlockParagraphs = 0x1000;  // 64 KB
inline constexpr uint32_t kWindowSizeBytes = 0x100000;

// The interrupt vectors kept from set-up to tear-down, in the order they are taken.
inline constexpr std::array<uint8_t, 4> kKeptVectors = {0x16, 0x1B, 0x24, 0x40};

// What SystemSetUp takes and SystemTearDown gives back. A resource not taken (yet) is empty.
struct SystemResources {
  bool setUp = false;
  std::array<platform::ProtectedVector, kKeptVectors.size()> savedVectors{};
  size_t vectorsTaken = 0;  // how many of kKeptVectors are saved (and replaced where we do)
  struct sigaction previousInterruptAction {};
  bool interruptIgnored = false;
  platform::SharedBlock fileImage;          // the BIOS file being flashed
  platform::SharedBlock romImage;           // the contents read back from the flash part
  platform::SharedBlock programFileBuffer;  // the program's own file while it is rewritten
  uint16_t lowMemorySegment = 0;            // LowMemoryBlock: linear address = segment * 16
  uint16_t lowMemorySelector = 0;
  bool lowMemoryAllocated = false;
  uint32_t romWindow = 0;        // linear view of physical 0xFFF00000
  uint32_t registerWindow = 0;   // linear view of physical 0xFFB00000
  bool romWindowMapped = false;  // false: the window is the physical address itself
  bool registerWindowMapped = false;
};

struct Program {
  Program(platform::Machine& m, platform::Console& c, platform::Keyboard& k)
      : machine(m), console(c), keyboard(k) {}

  platform::Machine& machine;
  platform::Console& console;
  platform::Keyboard& keyboard;
  RunState run;
  SystemResources system;
};

}  // namespace vortline::driver

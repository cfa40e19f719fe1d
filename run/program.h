// Everything one run of the program works with: the machine, the text console, the keyboard,
// the run state, the resources the system set-up holds and the module system. Every part of
// the system above the platform is handed this object; nothing of it is kept anywhere else.
#pragma once

#include <array>
#include <csignal>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "modules/collection_layout.h"
#include "modules/module_system.h"
#include "modules/store/program_rewrite.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/machine/machine.h"
#include "platform/settings/run_settings.h"
#include "run/run_end.h"
#include "run/run_state.h"

namespace vortline::run {

inline constexpr uint32_t kFileImageSizeBytes = 0x100000;
inline constexpr uint32_t kRomImageSizeBytes = 0x100000;
inline constexpr uint32_t kProgramFileBufferSizeBytes = 0xA0000;
inline constexpr uint16_t kLowMemoryBlockParagraphs = 0x1000;  // 64 KB
inline constexpr uint32_t kWindowSizeBytes = 0x100000;

// The exit status of a run the board cut short (a power failure, a reset nobody asked for)
// anywhere but while the part was being written: detection, the read-back, a ROM save. Past
// the message table's error numbers, so it is never taken for one of them or for success.
inline constexpr int kExitStatusCutShort = 31;
// The exit status of an update the board's write enable refused: after the chipset module opened
// the write path its register did not read as open, so nothing was erased.
inline constexpr int kExitStatusWriteEnable = 35;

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
  // The windows' linear addresses are the module services' romWindow and registerWindow;
  // these say whether they are mappings to give back (false: the physical address itself).
  bool romWindowMapped = false;
  bool registerWindowMapped = false;
};

class Program {
 public:
  // Starts the module system over `machine` with `collection` (the program's own collection
  // block unless a test gives another): shared with module code, the service entry served.
  // A board reset under module code then records the end of the run (run/run_end.h).
  Program(platform::Machine& m, platform::Console& c, platform::Keyboard& k);
  Program(platform::Machine& m, platform::Console& c, platform::Keyboard& k,
          std::span<uint8_t, modules::kCollectionSizeBytes> collection);
  // Module code holds the module system's address: the program stays where it was made.
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  platform::Machine& machine;
  platform::Console& console;
  platform::Keyboard& keyboard;
  // The run's settings from its environment (the entry reads them once); a program made
  // without them has none set.
  platform::RunSettings settings;
  RunState run;
  SystemResources system;
  modules::ModuleSystem modules;
  // Why the module system could not be started; empty when it was.
  std::string moduleSystemError;
  // The collection as the program file held it when the run began (before module code or an
  // edit changed it), or as this run last saved it: a save finds it there or writes nothing.
  modules::LoadedCollection loadedCollection;

  // The exit status after the board was reset or lost power under foreign code called at
  // `address`: the run's result when the run asked for the reset (after a verified update),
  // 20 when it came under the flash-part module's update routine (the part was being
  // written), kExitStatusCutShort otherwise. Never 0 for a reset the run did not ask for.
  int ExitStatusAfterReset(uint32_t address) const;

  // Whether the run has ended early: the board was reset under module code or refused what a
  // write needs (RecordEnd), or the keys ran out. Whoever calls module routines or reads keys
  // returns at once when it has.
  bool Ended() const { return recordedEnd_.has_value() || keyboard.Ended(); }
  // The end of an ended run: the one recorded when there is one, else the input's (exit
  // status 1, or 128 + the ending signal that woke the key wait).
  RunEnd End() const;
  // Records where the run ends. The first end recorded is the run's; the first one found after
  // it (a board that goes while the exit path finishes it) is kept for its line alone.
  void RecordEnd(RunEnd end) {
    if (!recordedEnd_) {
      recordedEnd_ = std::move(end);
    } else if (!laterEnd_) {
      laterEnd_ = std::move(end);
    }
  }
  const std::optional<RunEnd>& RecordedEnd() const { return recordedEnd_; }
  const std::optional<RunEnd>& LaterEnd() const { return laterEnd_; }

 private:
  std::optional<RunEnd> recordedEnd_;
  std::optional<RunEnd> laterEnd_;
};

}  // namespace vortline::run

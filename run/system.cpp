// System set-up and tear-down.
//
// Ctrl-Break is swallowed for the whole run: the Ctrl-Break vector gets a handler that returns
// at once, and the process ignores SIGINT, the host's Ctrl-C, from set-up to tear-down. The
// termination signals (SIGTERM, SIGHUP, SIGQUIT) are held for the same time, so that they end
// the run through its exit path and never in the middle of a write. The
// critical-error vector gets a handler that fails disk errors (AL = 3) and passes every other
// error to the previous handler; on this host file operations already fail with an error result
// and never prompt, so that handler is there for foreign code that raises the interrupt.
#include "run/system.h"

#include <array>
#include <cstring>

#include "platform/console/ending_signals.h"
#include "run/detection.h"
#include "run/messages.h"
#include "run/running_bios.h"

namespace vortline::run {
namespace {

using platform::ProtectedVector;

constexpr uint8_t kCtrlBreakInterrupt = 0x1B;
constexpr uint8_t kCriticalErrorInterrupt = 0x24;

// The two handlers as 32-bit code in one shared page:
//   0x00  ctrl-break:      iretd
//   0x10  critical error:  test ah, 0x80 ; jnz chain ; mov al, 3 ; iretd
//                   chain: pushfd ; call far [previous] ; iretd
//   0x30  previous:        offset (32 bits), selector (16 bits) of the kept 0x24 vector
constexpr uint32_t kCtrlBreakOffset = 0x00;
constexpr uint32_t kCriticalErrorOffset = 0x10;
constexpr uint32_t kPreviousHandlerOffset = 0x30;
constexpr uint32_t kHandlerPageSizeBytes = 0x1000;

alignas(kHandlerPageSizeBytes) std::array<uint8_t, kHandlerPageSizeBytes> gHandlerPage{};

// Writes the handler code for a page at guest address `pageLinear`.
void WriteHandlers(uint32_t pageLinear) {
  uint8_t* page = gHandlerPage.data();
  page[kCtrlBreakOffset] = 0xCF;  // iretd
  const uint32_t previous = pageLinear + kPreviousHandlerOffset;
  const uint8_t critical[] = {
      0xF6,
      0xC4,
      0x80,  // test ah, 0x80
      0x75,
      0x03,  // jnz chain
      0xB0,
      0x03,  // mov al, 3: fail the call
      0xCF,  // iretd
      0x9C,  // chain: pushfd
      0xFF,
      0x1D,  // call far [previous]
      static_cast<uint8_t>(previous),
      static_cast<uint8_t>(previous >> 8),
      static_cast<uint8_t>(previous >> 16),
      static_cast<uint8_t>(previous >> 24),
      0xCF,  // iretd
  };
  std::memcpy(page + kCriticalErrorOffset, critical, sizeof critical);
}

void KeepPreviousCriticalHandler(ProtectedVector previous) {
  uint8_t* at = gHandlerPage.data() + kPreviousHandlerOffset;
  for (int i = 0; i < 4; ++i) at[i] = static_cast<uint8_t>(previous.offset >> (8 * i));
  at[4] = static_cast<uint8_t>(previous.selector);
  at[5] = static_cast<uint8_t>(previous.selector >> 8);
}

bool AllocateBuffers(Program& program) {
  platform::Machine& machine = program.machine;
  SystemResources& system = program.system;
  system.fileImage = machine.AllocateShared(kFileImageSizeBytes);
  if (!system.fileImage) return false;
  system.romImage = machine.AllocateShared(kRomImageSizeBytes);
  if (!system.romImage) return false;
  system.programFileBuffer = machine.AllocateShared(kProgramFileBufferSizeBytes);
  if (!system.programFileBuffer) return false;
  system.lowMemoryAllocated = machine.AllocateConventional(
      kLowMemoryBlockParagraphs, system.lowMemorySegment, system.lowMemorySelector);
  return system.lowMemoryAllocated;
}

// The window's linear address; the physical address itself when the mapping is refused.
uint32_t MapWindow(platform::Machine& machine, uint32_t physical, bool& mapped) {
  uint32_t linear = 0;
  mapped = machine.MapPhysical(physical, kWindowSizeBytes, linear);
  return mapped ? linear : physical;
}

}  // namespace

bool SystemSetUp(Program& program) {
  platform::Machine& machine = program.machine;
  SystemResources& system = program.system;

  const uint32_t handlerPage = machine.ShareHostBlock(gHandlerPage.data(), kHandlerPageSizeBytes);
  WriteHandlers(handlerPage);

  for (size_t i = 0; i < kKeptVectors.size(); ++i) {
    const uint8_t interrupt = kKeptVectors[i];
    system.savedVectors[i] = machine.GetVector(interrupt);
    system.vectorsTaken = i + 1;
    if (interrupt == kCtrlBreakInterrupt) {
      machine.SetVector(interrupt, {kProgramCodeSelector, handlerPage + kCtrlBreakOffset});
      struct sigaction ignore {};
      ignore.sa_handler = SIG_IGN;
      sigemptyset(&ignore.sa_mask);
      system.interruptIgnored = sigaction(SIGINT, &ignore, &system.previousInterruptAction) == 0;
      platform::HoldEndingSignals();
    } else if (interrupt == kCriticalErrorInterrupt) {
      KeepPreviousCriticalHandler(system.savedVectors[i]);
      machine.SetVector(interrupt, {kProgramCodeSelector, handlerPage + kCriticalErrorOffset});
    }
  }

  if (!AllocateBuffers(program)) {
    ReportError(program.console, ErrorCode::MemoryAllocation);
    SystemTearDown(program);
    return false;
  }

  modules::ServiceState& services = program.modules.services;
  services.romWindow = MapWindow(machine, platform::kRomWindowAddress, system.romWindowMapped);
  services.registerWindow =
      MapWindow(machine, platform::kRegisterWindowAddress, system.registerWindowMapped);

  // The hooks are found first: the write path of detection uses them.
  ProbeRunningBios(program);
  Redetect(program);
  // A board that went under detection ends the run; the caller's exit path gives back what
  // was taken.
  if (program.Ended()) return false;

  system.setUp = true;
  return true;
}

void SystemTearDown(Program& program) {
  platform::Machine& machine = program.machine;
  SystemResources& system = program.system;

  for (size_t i = 0; i < system.vectorsTaken; ++i) {
    machine.SetVector(kKeptVectors[i], system.savedVectors[i]);
  }
  system.vectorsTaken = 0;
  if (system.interruptIgnored) {
    sigaction(SIGINT, &system.previousInterruptAction, nullptr);
    system.interruptIgnored = false;
  }
  platform::ReleaseEndingSignals();

  for (platform::SharedBlock* block :
       {&system.fileImage, &system.romImage, &system.programFileBuffer}) {
    if (*block) machine.FreeShared(*block);
    *block = {};
  }
  if (system.lowMemoryAllocated) machine.FreeConventional(system.lowMemorySelector);
  system.lowMemoryAllocated = false;

  const modules::ServiceState& services = program.modules.services;
  if (system.romWindowMapped) machine.UnmapPhysical(services.romWindow);
  if (system.registerWindowMapped) machine.UnmapPhysical(services.registerWindow);
  system.romWindowMapped = false;
  system.registerWindowMapped = false;
  system.setUp = false;
}

}  // namespace vortline::run

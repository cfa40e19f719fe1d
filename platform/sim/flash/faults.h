// Faults and board conditions of a simulated flash part, given as short text faults (the machine
// keeps them in machine.json and `vortline-machine create --fault FAULT` takes them):
//
//   stuck:OFFSET=MASK        bits of MASK at OFFSET stay 1: programming them fails
//   erase-fails:OFFSET       the erase unit holding OFFSET does not erase
//   never-ready              program and erase operations never complete
//   power-fail-after:N       power fails right after the N-th write cycle reaching the part
//   power-fail-in:PHASE[:N]  power fails at the N-th access (read or write, default the first)
//                            to the part during PHASE: detection, writing or read-back
//   device-id:0xNN           the part answers this device code in its ID modes
//   wp                       the write-protect pin (WP#) is asserted
//   top-block-locked         the top boot block is locked (TBL# asserted, or protected)
//   bottom-block-locked      the lower boot block's lockout is set (parts with two boot blocks)
//   no-vpp                   the board does not supply the programming voltage
//   slow                     every operation takes the datasheet's maximum time
//
// Offsets count from the part's first byte. A fault may start with "part2:" to apply to the
// second part of a two-part machine.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace vortline::sim {

enum class FaultKind {
  StuckBits,
  EraseFails,
  NeverReady,
  PowerFailAfterWrites,
  PowerFailInPhase,
  DeviceId,
  WriteProtect,
  TopBlockLocked,
  BottomBlockLocked,
  NoVpp,
  Slow,
};

struct FlashFault {
  FaultKind kind = FaultKind::NeverReady;
  uint32_t offset = 0;  // StuckBits, EraseFails
  uint32_t value = 0;   // StuckBits: mask; PowerFailAfter/InPhase: count; DeviceId: code
  unsigned part = 0;    // 0 = first part, 1 = second part
  uint32_t phase = 0;   // PowerFailInPhase: the ProtocolPhase (bus.h) as a number
  bool operator==(const FlashFault&) const = default;
};

// Parses one fault; on failure returns nothing and sets `error` to a one-line reason.
std::optional<FlashFault> ParseFault(std::string_view text, std::string& error);
// The canonical text of a fault (what ParseFault reads back to the same fault).
std::string FormatFault(const FlashFault& fault);
// The lines documenting the faults, for `vortline-machine --help`.
std::vector<std::string> FaultHelpLines();

}  // namespace vortline::sim

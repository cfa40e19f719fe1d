// Parsing and printing of the faults of a simulated flash part.
#include "platform/sim/flash/faults.h"

#include <charconv>
#include <cstdio>

#include "platform/sim/bus.h"
#include "platform/text/hex.h"

namespace vortline::sim {
namespace {

// The colon belongs to the prefix, so removing it leaves a text that reads like a first-part
// fault: "part2:wp" becomes part 1 with "wp".
constexpr std::string_view kPart2Prefix = "part2:";

// The phases a power failure can be placed in, by the names the fault uses.
struct PhaseWord {
  std::string_view word;
  ProtocolPhase phase;
};
// ParseFault and FormatFault both search this table, which keeps the two directions in step. A
// phase without a row here cannot be asked for in text.
constexpr PhaseWord kPhaseWords[] = {{"detection", ProtocolPhase::Detection},
                                     {"writing", ProtocolPhase::WritePathOpen},
                                     {"read-back", ProtocolPhase::ReadBack}};

// Decimal, or hexadecimal with a 0x prefix; the whole text must be the number.
bool ParseNumber(std::string_view text, uint32_t& value) {
  // The size test leaves a bare "0x" in base 10, where parsing stops at the x and the end check
  // below refuses it.
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value, base);
  // Comparing ptr with the end refuses trailing text: "12K" parses as 12 but stops at the K. A
  // number too large for 32 bits comes back as an error in ec. After a failure value may already
  // have changed, so callers must not use it.
  return ec == std::errc() && ptr == end;
}

using text::Hex;

}  // namespace

std::optional<FlashFault> ParseFault(std::string_view text, std::string& error) {
  // Kept for the error message, because text loses its part2: prefix below.
  const std::string original(text);
  FlashFault fault;
  if (text.substr(0, kPart2Prefix.size()) == kPart2Prefix) {
    fault.part = 1;
    text.remove_prefix(kPart2Prefix.size());
  }
  // Only the first colon splits: "power-fail-in:writing:3" gives the name "power-fail-in" and the
  // argument "writing:3". Without a colon the whole text is the name.
  const size_t colon = text.find(':');
  const std::string_view name = text.substr(0, colon);
  const std::string_view argument =
      colon == std::string_view::npos ? std::string_view{} : text.substr(colon + 1);
  // Tells "wp:" from "wp". Both have an empty argument, but noArgument refuses the first.
  const bool hasArgument = colon != std::string_view::npos;

  // Sets error and yields the empty result in one step, so each branch can return it directly. On
  // success error is left untouched.
  auto fail = [&](std::string reason) -> std::optional<FlashFault> {
    error = "fault '" + original + "': " + reason;
    return std::nullopt;
  };
  auto noArgument = [&](FaultKind kind) -> std::optional<FlashFault> {
    if (hasArgument) return fail("takes no argument");
    fault.kind = kind;
    return fault;
  };

  if (name == "stuck") {
    // "stuck:0x10=0x81" gives offset 16 and mask 0x81, which holds bits 7 and 0 at 1.
    const size_t equals = argument.find('=');
    if (equals == std::string_view::npos) return fail("expected stuck:OFFSET=MASK");
    if (!ParseNumber(argument.substr(0, equals), fault.offset)) return fail("bad offset");
    // A mask of 0 would hold no bit, and one above 0xFF would lose its upper bits when
    // FlashPart::ApplyFaults narrows it to a byte.
    if (!ParseNumber(argument.substr(equals + 1), fault.value) || fault.value == 0 ||
        fault.value > 0xFF) {
      return fail("mask must be a byte value from 0x01 to 0xFF");
    }
    fault.kind = FaultKind::StuckBits;
    return fault;
  }
  if (name == "erase-fails") {
    // Only the number's form is checked, since the part's size is not known here;
    // FlashPart::Create refuses an offset beyond the part.
    if (!ParseNumber(argument, fault.offset)) return fail("expected erase-fails:OFFSET");
    fault.kind = FaultKind::EraseFails;
    return fault;
  }
  if (name == "power-fail-after") {
    // Zero must be refused because FlashPart::CountWrite takes a count of 0 to mean that no such
    // fault is set.
    if (!ParseNumber(argument, fault.value) || fault.value == 0) {
      return fail("expected power-fail-after:N with N at least 1");
    }
    fault.kind = FaultKind::PowerFailAfterWrites;
    return fault;
  }
  if (name == "power-fail-in") {
    const size_t colon2 = argument.find(':');
    const std::string_view word = argument.substr(0, colon2);
    // The default has to be in place before the optional count is parsed: "writing" keeps 1,
    // "writing:3" gives 3, and "writing:" fails on its empty count.
    fault.value = 1;
    if (colon2 != std::string_view::npos &&
        (!ParseNumber(argument.substr(colon2 + 1), fault.value) || fault.value == 0)) {
      return fail("expected power-fail-in:PHASE[:N] with N at least 1");
    }
    for (const PhaseWord& p : kPhaseWords) {
      if (p.word != word) continue;
      fault.kind = FaultKind::PowerFailInPhase;
      // FlashFault carries the phase as a plain number; ApplyFaults casts it back to
      // ProtocolPhase.
      fault.phase = static_cast<uint32_t>(p.phase);
      return fault;
    }
    return fail("the phase is detection, writing or read-back");
  }
  if (name == "device-id") {
    if (!ParseNumber(argument, fault.value) || fault.value > 0xFF) {
      return fail("expected device-id:0xNN (one byte)");
    }
    fault.kind = FaultKind::DeviceId;
    return fault;
  }
  if (name == "never-ready") return noArgument(FaultKind::NeverReady);
  if (name == "wp") return noArgument(FaultKind::WriteProtect);
  if (name == "top-block-locked") return noArgument(FaultKind::TopBlockLocked);
  if (name == "bottom-block-locked") return noArgument(FaultKind::BottomBlockLocked);
  if (name == "no-vpp") return noArgument(FaultKind::NoVpp);
  if (name == "slow") return noArgument(FaultKind::Slow);
  return fail("unknown fault (see vortline-machine --help)");
}

// Offsets, masks and device codes print in hexadecimal and counts in decimal, both of which
// ParseNumber accepts.
std::string FormatFault(const FlashFault& fault) {
  std::string text = fault.part == 1 ? std::string(kPart2Prefix) : std::string();
  switch (fault.kind) {
    case FaultKind::StuckBits:
      return text + "stuck:" + Hex(fault.offset) + "=" + Hex(fault.value);
    case FaultKind::EraseFails:
      return text + "erase-fails:" + Hex(fault.offset);
    case FaultKind::NeverReady:
      return text + "never-ready";
    case FaultKind::PowerFailAfterWrites:
      return text + "power-fail-after:" + std::to_string(fault.value);
    case FaultKind::PowerFailInPhase:
      for (const PhaseWord& p : kPhaseWords) {
        if (static_cast<uint32_t>(p.phase) == fault.phase) {
          // The count is printed even when it is the default, so "power-fail-in:writing" comes
          // back as "power-fail-in:writing:1", which parses to an equal fault.
          return text + "power-fail-in:" + std::string(p.word) + ":" + std::to_string(fault.value);
        }
      }
      // Reached only for a phase number without a row in kPhaseWords; ParseFault does not accept
      // this text.
      return text + "power-fail-in:?";
    case FaultKind::DeviceId:
      return text + "device-id:" + Hex(fault.value);
    case FaultKind::WriteProtect:
      return text + "wp";
    case FaultKind::TopBlockLocked:
      return text + "top-block-locked";
    case FaultKind::BottomBlockLocked:
      return text + "bottom-block-locked";
    case FaultKind::NoVpp:
      return text + "no-vpp";
    case FaultKind::Slow:
      return text + "slow";
  }
  return text;
}

std::vector<std::string> FaultHelpLines() {
  return {
      "Flash faults and board conditions (--fault FAULT, repeatable; prefix part2: for the",
      "second part; offsets count from the part's first byte, hex with 0x):",
      "  stuck:OFFSET=MASK     bits of MASK at OFFSET stay 1, so programming them fails",
      "  erase-fails:OFFSET    the sector or block holding OFFSET does not erase",
      "  never-ready           program and erase operations never complete",
      "  power-fail-after:N    power fails after the N-th write to the part; the run stops",
      "                        and the part keeps the contents it had reached",
      "  power-fail-in:PHASE[:N]  power fails at the N-th access (default 1) to the part",
      "                        during PHASE: detection, writing (erase and program) or",
      "                        read-back (the update's read-back, the ROM save)",
      "  device-id:0xNN        the part answers this device ID",
      "  wp                    write-protect pin asserted (firmware-hub/LPC parts: all blocks",
      "                        but the top one; 28F002BX/28F004BX: the boot block unless",
      "                        RP# is at 12 V; parts without the pin refuse it)",
      "  top-block-locked      the top boot block is locked (TBL# asserted or protected)",
      "  bottom-block-locked   the lower boot block's lockout is set (AT29C, W29C0x0)",
      "  no-vpp                the board supplies no programming voltage (Vpp parts)",
      "  slow                  every operation takes its datasheet maximum time",
  };
}

}  // namespace vortline::sim

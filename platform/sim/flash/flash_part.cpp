// The parts' common side: decoding on the bus, write gating, faults, protection, register
// space (block lock registers and ID registers at 0xFFBC0000/1) and the protocol record.
#include "platform/sim/flash/flash_part.h"

#include <algorithm>
#include <cstdio>
#include <limits>

#include "platform/text/hex.h"

namespace vortline::sim {
namespace {

// Violation starts this count afresh whenever the bus moves to another protocol phase.
constexpr uint64_t kMaxRecordedViolations = 64;
constexpr uint32_t kIdRegisterAddress = 0xFFBC0000;  // manufacturer code; device code at +1
// A block that starts at 0x10000 therefore has its lock register at 0x10002 of the register space.
constexpr uint32_t kLockRegisterOffset = 2;          // in each block of the register space

}  // namespace

bool FaultFitsPart(const FlashPartRow& row, const FlashFault& fault, std::string& reason) {
  switch (fault.kind) {
    case FaultKind::StuckBits:
    case FaultKind::EraseFails:
      if (fault.offset >= row.sizeBytes) {
        reason = "offset beyond the part's " + std::to_string(row.sizeBytes) + " bytes";
        return false;
      }
      return true;
    case FaultKind::WriteProtect:
      if (row.writeProtect == WriteProtectScope::None) {
        reason = "the part has no write-protect pin";
        return false;
      }
      return true;
    case FaultKind::TopBlockLocked:
      if (!row.topBlockProtectable) {
        reason = "the part has no lockable top block";
        return false;
      }
      return true;
    case FaultKind::BottomBlockLocked:
      if (row.bottomBlockBytes == 0) {
        reason = "the part has no lower boot block";
        return false;
      }
      return true;
    case FaultKind::NoVpp:
      if (!row.hasVppPin) {
        reason = "the part needs no programming voltage";
        return false;
      }
      return true;
    default:
      return true;
  }
}

FlashPart::FlashPart(const FlashPartRow& row, std::vector<uint8_t> contents)
    : row_(row), contents_(std::move(contents)), deviceId_(row.deviceId) {
  // lockUnits_ and lockRegisters_ run in parallel: register i belongs to block i. Both are empty
  // on a part without lock blocks, and the register-space methods use that to tell such a part.
  lockUnits_ = Units(row.lockBlocks);
  lockRegisters_.assign(lockUnits_.size(), kLockPowerOn);
}

FlashPart::~FlashPart() = default;

// Stuck bits and erase failures accumulate, while for the kinds with a single value the last fault
// wins. Two stuck masks 0x01 and 0x80 at one offset together hold 0x81.
void FlashPart::ApplyFaults(std::span<const FlashFault> faults) {
  for (const FlashFault& fault : faults) {
    switch (fault.kind) {
      case FaultKind::StuckBits:
        stuck_.emplace_back(fault.offset, static_cast<uint8_t>(fault.value));
        break;
      case FaultKind::EraseFails:
        eraseFailures_.push_back(fault.offset);
        break;
      case FaultKind::NeverReady:
        neverReady_ = true;
        break;
      case FaultKind::PowerFailAfterWrites:
        powerFailAfter_ = fault.value;
        break;
      case FaultKind::PowerFailInPhase:
        phaseFault_ = true;
        powerFailPhase_ = static_cast<ProtocolPhase>(fault.phase);
        powerFailPhaseAccess_ = fault.value;
        break;
      case FaultKind::DeviceId:
        // Replaces the row's code taken in the constructor, so IdCode and ReadRegisterSpace both
        // answer the new one.
        deviceId_ = static_cast<uint8_t>(fault.value);
        break;
      case FaultKind::WriteProtect:
        writeProtect_ = true;
        break;
      case FaultKind::TopBlockLocked:
        topBlockLock_ = true;
        break;
      case FaultKind::BottomBlockLocked:
        bottomBlockLock_ = true;
        break;
      case FaultKind::NoVpp:
        vppApplied_ = false;
        break;
      case FaultKind::Slow:
        slow_ = true;
        break;
    }
  }
}

// Attaching again to the same bus changes nothing, and moving to another bus gives up the old
// claims first. The test needs decoded_ as well as bus_, because Detach leaves bus_ set.
void FlashPart::Attach(Bus& bus) {
  if (decoded_ && bus_ == &bus) return;
  if (decoded_) Detach();
  bus_ = &bus;
  romHandle_ = ClaimRom(bus);
  registerHandle_ =
      Claim<&FlashPart::ReadRegisterSpace, &FlashPart::WriteRegisterSpace>(bus, RegisterBase());
  decoded_ = true;
}

// The byte handlers are template parameters, so the ROM window and the register window can share
// one splitting of wide accesses. Bytes are little-endian: a four-byte read over 11 22 33 44 (hex)
// returns 0x44332211. Bytes beyond the part read 0xFF, and writes there are dropped.
template <uint8_t (FlashPart::*kRead)(uint32_t), void (FlashPart::*kWrite)(uint32_t, uint8_t)>
BusHandle FlashPart::Claim(Bus& bus, uint32_t base) {
  const uint32_t size = row_.sizeBytes;
  // Both handlers capture this, so the part must stay at its address for as long as the bus can
  // call them.
  return bus.ClaimMemory(
      base, size,
      [this, base, size](uint32_t address, unsigned widthBytes) -> uint32_t {
        const uint32_t first = address - base;
        // No range check is made here; a single-byte read relies on the bus passing only addresses
        // inside the claim.
        if (widthBytes == 1) return (this->*kRead)(first);  // the common case, kept short
        uint32_t value = 0;
        for (unsigned i = 0; i < widthBytes; ++i) {
          const uint32_t offset = first + i;
          const uint32_t byte = offset < size ? (this->*kRead)(offset) : 0xFF;
          value |= byte << (8 * i);
        }
        return value;
      },
      [this, base, size](uint32_t address, unsigned widthBytes, uint32_t value) {
        // The part is eight bits wide: a wider write reaches it as byte cycles, low byte first.
        for (unsigned i = 0; i < widthBytes; ++i) {
          const uint32_t offset = address - base + i;
          if (offset < size) (this->*kWrite)(offset, static_cast<uint8_t>(value >> (8 * i)));
        }
      });
}

void FlashPart::Detach() {
  // Operations keep running while the part is not decoded; the clock they need stays the bus's.
  romHandle_.Release();
  registerHandle_.Release();
  decoded_ = false;
}

const std::vector<uint8_t>& FlashPart::Contents() {
  // After a power failure Settle is skipped, so nothing advances the contents past the point the
  // part had reached.
  if (!powerFailed_) Settle();
  return contents_;
}

bool FlashPart::GateWrite(uint32_t address, uint8_t value) {
  if (powerFailed_) return false;
  if (!writePathOpen_) {
    Violation("write while the write path is closed: " + text::Hex(address, 8) + " <- " +
              text::Hex(value, 2));
    return false;
  }
  if (bus_ != nullptr && bus_->InterruptsEnabled()) {
    Violation("write while the interrupt flag is set: " + text::Hex(address, 8));
  }
  return true;
}

// Runs after the write has been handled, so with a limit of 3 the third write still takes effect
// before power goes. Writes that GateWrite stops are not counted. The test for equality makes the
// failure fire once.
void FlashPart::CountWrite() {
  ++writeCycles_;
  if (powerFailAfter_ != 0 && writeCycles_ == powerFailAfter_) {
    LosePower("power failure after " + std::to_string(writeCycles_) + " writes to the flash part " +
              std::string(row_.name));
  }
}

// Runs before the access is handled, so the N-th access itself already finds the part without
// power, unlike the N-th write in CountWrite. The count includes writes that GateWrite would
// refuse, and it carries on if the phase is left and entered again.
void FlashPart::CountPhaseAccess() {
  if (powerFailed_ || bus_ == nullptr || bus_->Phase() != powerFailPhase_) return;
  if (++phaseAccesses_ != powerFailPhaseAccess_) return;
  LosePower("power failure at access " + std::to_string(phaseAccesses_) + " to the flash part " +
            std::string(row_.name) + " during " + std::string(PhaseName(powerFailPhase_)));
}

// The flag is set before PowerLost runs, so a call to Contents from there would not Settle. A part
// without a bus still loses power; only the reset request is left out.
void FlashPart::LosePower(std::string reason) {
  powerFailed_ = true;
  PowerLost();
  if (bus_ != nullptr) bus_->RequestReset(std::move(reason));
}

void FlashPart::WriteMemory(uint32_t offset, uint8_t value) {
  // Must come before GateWrite: if power fails on this access, GateWrite sees the flag and drops
  // the write.
  if (phaseFault_) CountPhaseAccess();
  if (!GateWrite(RomBase() + offset, value)) return;
  Write(offset, value);
  CountWrite();
}

// Returns -1 for an offset that is no lock register, which callers must test before indexing
// lockRegisters_.
int FlashPart::LockRegisterIndex(uint32_t registerOffset) const {
  for (size_t i = 0; i < lockUnits_.size(); ++i) {
    if (registerOffset == lockUnits_[i].offset + kLockRegisterOffset) return static_cast<int>(i);
  }
  return -1;
}

// Lock registers are looked up first, by offset. The ID registers are compared by absolute
// address, so they answer only when the part's register window covers that address.
uint8_t FlashPart::ReadRegisterSpace(uint32_t offset) {
  if (powerFailed_ || lockUnits_.empty()) return 0xFF;
  const int index = LockRegisterIndex(offset);
  if (index >= 0) return lockRegisters_[static_cast<size_t>(index)];
  const uint32_t address = RegisterBase() + offset;
  if (address == kIdRegisterAddress) return row_.manufacturerId;
  if (address == kIdRegisterAddress + 1) return deviceId_;
  return 0xFF;  // reserved, and the general-purpose inputs (not modelled)
}

void FlashPart::WriteRegisterSpace(uint32_t offset, uint8_t value) {
  const uint32_t address = RegisterBase() + offset;
  if (!GateWrite(address, value)) return;
  if (lockUnits_.empty()) {
    Violation("lock-register write on a part without register space: " + text::Hex(address, 8));
  } else if (const int index = LockRegisterIndex(offset); index >= 0) {
    uint8_t& reg = lockRegisters_[static_cast<size_t>(index)];
    // Lock-down freezes the register until the next reset.
    if ((reg & kLockDown) == 0) reg = value & (kLockWrite | kLockDown | kLockRead);
  } else {
    Violation("write to a read-only or reserved register address: " + text::Hex(address, 8));
  }
  CountWrite();
}

// The 64-bit count widens the product before it is scaled from microseconds to nanoseconds: 20 us
// for 3 units gives 60,000 ns.
uint64_t FlashPart::DurationNs(const Timing& timing, uint64_t count) const {
  return (slow_ ? timing.maximumUs : timing.typicalUs) * count * 1000ull;
}

// Uses the maximum whether or not the slow fault is set, so it serves as a limit and not as the
// simulated time.
uint64_t FlashPart::MaximumNs(const Timing& timing, uint64_t count) const {
  return timing.maximumUs * count * 1000ull;
}

// Under never-ready the end lies at the largest 64-bit value. Adding to this result would wrap it
// to an early time.
uint64_t FlashPart::DoneAt(uint64_t startNs, uint64_t durationNs) const {
  return neverReady_ ? std::numeric_limits<uint64_t>::max() : startNs + durationNs;
}

// Within one phase the first 64 violations are listed. The 65th adds a single closing line, and
// from there on they are only counted. A part that was not attached to a bus records nothing.
void FlashPart::Violation(std::string what) {
  if (bus_ == nullptr) return;
  // The limit is per phase of the record: the identify sequences of detection must not use up
  // the lines of the update, whose entries are the ones that count.
  if (bus_->Phase() != countedPhase_) {
    countedPhase_ = bus_->Phase();
    recorded_ = 0;
    suppressedInPhase_ = 0;
  }
  if (recorded_ < kMaxRecordedViolations) {
    ++recorded_;
    bus_->RecordViolation(std::string(row_.name), std::move(what));
    return;
  }
  // suppressed_ runs over all phases, while suppressedInPhase_ starts again with each phase so
  // that each can have its own closing line.
  ++suppressed_;
  bus_->CountSuppressedViolation();
  if (suppressedInPhase_++ == 0) {
    bus_->RecordViolation(std::string(row_.name), "further violations are counted, not listed");
  }
}

bool FlashPart::WriteLocked(uint32_t offset) const {
  const bool inTop = InTopBlock(offset);
  if (inTop && topBlockLock_) return true;
  if (InBottomBlock(offset) && bottomBlockLock_) return true;
  // 28F..BX: the boot block is unlocked only while RP# is at VHH.
  if (inTop && row_.bootBlockNeedsVhh && !rpHigh_) return true;
  if (writeProtect_) {
    if (row_.writeProtect == WriteProtectScope::AllButTop && !inTop) return true;
    // 28F..BX: RP# at VHH unlocks the boot block whatever WP# says.
    if (row_.writeProtect == WriteProtectScope::BootBlock && inTop && !rpHigh_) return true;
  }
  for (size_t i = 0; i < lockUnits_.size(); ++i) {
    const EraseUnit& unit = lockUnits_[i];
    if (offset - unit.offset < unit.sizeBytes && offset >= unit.offset) {
      return (lockRegisters_[i] & kLockWrite) != 0;
    }
  }
  return false;
}

// Programming can only clear bits, hence the AND with the old cell: 0xF0 programmed with 0x3C
// gives 0x30, and a stuck mask of 0x01 makes that 0x31. The result is returned, not stored.
uint8_t FlashPart::Programmed(uint32_t offset, uint8_t data) const {
  uint8_t value = contents_[offset] & data;
  for (const auto& [where, bits] : stuck_) {
    if (where == offset) value |= bits;
  }
  return value;
}

// Here the data replaces the cell without regard to its old value, so bits can go from 0 to 1.
// Data 0x3C over 0xF0 gives 0x3C, or 0x3D with a stuck mask of 0x01.
uint8_t FlashPart::Rewritten(uint32_t offset, uint8_t data) const {
  uint8_t value = data;
  for (const auto& [where, bits] : stuck_) {
    if (where == offset) value |= bits;
  }
  return value;
}

// The first comparison keeps the subtraction from wrapping for a failing offset below the unit.
bool FlashPart::EraseFails(const EraseUnit& unit) const {
  return std::any_of(eraseFailures_.begin(), eraseFailures_.end(), [&](uint32_t offset) {
    return offset >= unit.offset && offset - unit.offset < unit.sizeBytes;
  });
}

// Protection is not looked at here, so the caller has to leave out locked units. With a failing
// offset of 0x3123, a 64 KB unit made of 4 KB sectors keeps the sector at 0x3000 and sets the
// other 15 to 0xFF.
void FlashPart::EraseCells(const EraseUnit& unit) {
  if (!EraseFails(unit)) {
    // Stuck bits need no handling in an erase, since an erased cell holds 1 in every bit anyway.
    std::fill_n(contents_.begin() + unit.offset, unit.sizeBytes, uint8_t{0xFF});
    return;
  }
  // A failing offset spoils the smallest erase unit around it; the others erase.
  const std::vector<EraseUnit> sectors = Units(row_.sectors);
  for (const EraseUnit& sector : sectors) {
    // A sector is chosen by its start alone, which relies on sectors not straddling the edge of
    // the unit.
    if (sector.offset < unit.offset || sector.offset - unit.offset >= unit.sizeBytes) continue;
    if (!EraseFails(sector)) {
      std::fill_n(contents_.begin() + sector.offset, sector.sizeBytes, uint8_t{0xFF});
    }
  }
}

// The special cases come before the plain decoding of the low address bits. With the bank-2
// prefix, offsets 0 and 1 read 0x7F, while 0x100 and 0x101 give the maker and device codes. Offset
// 2 is left out of the prefix so that it can still report protection.
uint8_t FlashPart::IdCode(uint32_t offset) const {
  // Parts whose maker code lies in JEDEC bank 2 answer the continuation code 0x7F with A8 low.
  if (row_.idBank2Prefix && (offset & 0x100) == 0 && (offset & 0x2) == 0) return 0x7F;
  // Boot-block lockout detection (Atmel, Winbond): the lower block at 00002, the upper one at
  // 14 bytes below the top (3FFF2 on a 2 Mbit part), FF when locked and FE when not; the parts
  // with one boot block report it at 00002 on DQ0.
  if (row_.bootLockout == BootLockout::FfFePair) {
    if (offset == 2) return bottomBlockLock_ ? 0xFF : 0xFE;
    // On a part of 0x40000 bytes this is 0x3FFF2, whose low bits are 2; without this test it would
    // fall through to the sector-protection answer.
    if (offset == row_.sizeBytes - 14) return topBlockLock_ ? 0xFF : 0xFE;
  }
  // The low bits alone are compared, so address 2 of any sector reports the top block's lock.
  if (row_.bootLockout == BootLockout::Dq0At2 && (offset & 0x3) == 2) {
    return topBlockLock_ ? 0x01 : 0x00;
  }
  switch (offset & 0x3) {
    case 0:
      return row_.manufacturerId;
    case 1:
      return deviceId_;
    case 2:
      // WriteLocked gets the full offset, so the answer belongs to the sector being read and not
      // to the start of the part.
      return WriteLocked(offset) ? 0x01 : 0x00;  // sector protection status
    default:
      return 0x00;
  }
}

void FlashPart::SetIdMode(bool on) {
  if (on == idMode_) return;
  // A switch asked for while the previous one is still pending starts from the mode in effect.
  const bool effective = NowNs() >= idSwitchNs_ ? idMode_ : !idMode_;
  idMode_ = on;
  earlyIdReadRecorded_ = false;
  const bool immediate = on == effective || row_.idModeDelayUs == 0;
  idSwitchNs_ = immediate ? 0 : NowNs() + row_.idModeDelayUs * 1000ull;
}

bool FlashPart::AnsweringIds() {
  if (NowNs() >= idSwitchNs_) {
    idSwitchNs_ = 0;
    return idMode_;
  }
  if (idMode_ && !earlyIdReadRecorded_) {
    earlyIdReadRecorded_ = true;
    Violation("ID read before the " + std::to_string(row_.idModeDelayUs) +
              " us ID-mode entry delay has passed: " +
              (row_.earlyIdsAnswered ? "the datasheet gives no codes yet"
                                     : "the part answers array data"));
  }
  return row_.earlyIdsAnswered ? idMode_ : !idMode_;
}

// Keeps the faults in their given order, which matters because ApplyFaults lets a later
// single-value fault replace an earlier one.
std::vector<FlashFault> FaultsForPart(std::span<const FlashFault> faults, unsigned index) {
  std::vector<FlashFault> mine;
  for (const FlashFault& fault : faults) {
    if (fault.part == index) mine.push_back(fault);
  }
  return mine;
}

}  // namespace vortline::sim

// A simulated flash part: the contents, the board's pins and supplies, the injected faults and
// the strict-protocol record, behind the command-set state machine of its family.
//
// A part of S bytes is decoded at 4 GB - S up to 0xFFFFFFFF, and its register space (the block
// lock registers and ID registers of firmware-hub parts) 4 MB lower. A part without register
// space still claims that range so that lock-register writes aimed at it are recorded.
//
// Flash physics common to every family: programming only clears bits (the cell reads old AND
// new), an erase sets its unit to 0xFF, operations take their datasheet time on the virtual
// clock and their effect appears when they complete, so a reader that does not wait sees
// status instead of data. An operation cut by a power failure has no effect.
//
// The strict-protocol record (on the bus) gets: writes while the board's write path is closed
// (ignored), writes while the interrupt flag is set (carried out), commands while busy
// (ignored), out-of-sequence commands (the part returns to read mode), and register-space
// writes a part cannot take. After 64 entries in one phase of the record a part records one more
// line and then only counts (SuppressedViolations, and the bus's count per phase).
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "platform/sim/bus.h"
#include "platform/sim/flash/catalogue.h"
#include "platform/sim/flash/faults.h"

namespace vortline::sim {

inline constexpr uint32_t kRegisterSpaceDistance = 0x400000;  // register space below the ROM
inline constexpr uint8_t kLockWrite = 0x01;                   // lock register: write lock
inline constexpr uint8_t kLockDown = 0x02;                    // lock register: lock-down
inline constexpr uint8_t kLockRead = 0x04;                    // lock register: read lock
inline constexpr uint8_t kLockPowerOn = kLockWrite;           // every block locked at power-on

// A part is made by CreateFlashPart (part_factory.h), which picks the family's class.
class FlashPart {
 public:
  virtual ~FlashPart();
  FlashPart(const FlashPart&) = delete;
  FlashPart& operator=(const FlashPart&) = delete;

  const FlashPartRow& Row() const { return row_; }
  uint32_t SizeBytes() const { return row_.sizeBytes; }
  uint32_t RomBase() const { return static_cast<uint32_t>(0x100000000ull - row_.sizeBytes); }
  uint32_t RegisterBase() const { return RomBase() - kRegisterSpaceDistance; }

  // Decodes the part at the top of the address space (and its register space); a part is
  // attached to at most one bus at a time.
  void Attach(Bus& bus);
  void Detach();

  // The cells as they are now (operations that have completed by the clock are applied).
  const std::vector<uint8_t>& Contents();

  // Board inputs. The write path is open unless a board closes it.
  void SetWritePathOpen(bool open) { writePathOpen_ = open; }
  bool WritePathOpen() const { return writePathOpen_; }
  void SetWriteProtect(bool asserted) { writeProtect_ = asserted; }
  void SetTopBlockLock(bool asserted) { topBlockLock_ = asserted; }
  // RP# at 12 V (VHH): the boot block of a 28F..BX part may be programmed and erased.
  void SetBootBlockRpHigh(bool high) { rpHigh_ = high; }
  bool TopBlockLocked() const { return topBlockLock_; }
  bool BottomBlockLocked() const { return bottomBlockLock_; }
  // The boot-block lockouts the part has set on itself by its command. They are non-volatile:
  // the machine directory keeps them, and a part built for the next run gets them back with
  // RestoreLockout. Nothing clears one.
  bool CommandLockout(BootBlockSide side) const {
    return side == BootBlockSide::Upper ? upperLockout_ : lowerLockout_;
  }
  void RestoreLockout(BootBlockSide side) { SetLockout(side == BootBlockSide::Upper); }
  void SetVppApplied(bool applied) { vppApplied_ = applied; }

  bool PowerFailed() const { return powerFailed_; }
  uint64_t WriteCycles() const { return writeCycles_; }
  uint64_t SuppressedViolations() const { return suppressed_; }
  // Whether a program or erase operation is in progress now.
  virtual bool Busy() = 0;
  uint8_t LockRegister(uint32_t blockIndex) const { return lockRegisters_.at(blockIndex); }

  // One byte cycle, by offset from the part's first byte / from its register space base.
  uint8_t ReadMemory(uint32_t offset) {
    if (phaseFault_) CountPhaseAccess();
    return powerFailed_ ? 0xFF : Read(offset);
  }
  void WriteMemory(uint32_t offset, uint8_t value);
  uint8_t ReadRegisterSpace(uint32_t offset);
  void WriteRegisterSpace(uint32_t offset, uint8_t value);

 protected:
  FlashPart(const FlashPartRow& row, std::vector<uint8_t> contents);

  // The family's side of a byte cycle, and its catching up with the clock.
  virtual uint8_t Read(uint32_t offset) = 0;
  virtual void Write(uint32_t offset, uint8_t value) = 0;
  virtual void Settle() = 0;
  // Power is gone: drop whatever is in progress.
  virtual void PowerLost() = 0;
  // Claims the part's memory range with a reader that calls the family's Read directly, so
  // that a polling read costs the bus one indirect call and no more.
  virtual BusHandle ClaimRom(Bus& bus) = 0;
  template <class Family>
  BusHandle ClaimRomFor(Bus& bus);

  uint64_t NowNs() const { return bus_ != nullptr ? bus_->NowNs() : 0; }
  // Duration of `count` operations of `timing`: typical, or maximum under the slow fault.
  uint64_t DurationNs(const Timing& timing, uint64_t count = 1) const;
  uint64_t MaximumNs(const Timing& timing, uint64_t count = 1) const;
  // The end time of an operation of `durationNs` starting at `startNs` (never, if never ready).
  uint64_t DoneAt(uint64_t startNs, uint64_t durationNs) const;
  void Violation(std::string what);

  bool WriteLocked(uint32_t offset) const;
  bool InTopBlock(uint32_t offset) const {
    return row_.topBlockBytes != 0 && offset >= row_.sizeBytes - row_.topBlockBytes;
  }
  bool InBottomBlock(uint32_t offset) const { return offset < row_.bottomBlockBytes; }
  // The boot-block lockout command took effect on the upper or the lower boot block.
  void SetLockout(bool upper) {
    (upper ? topBlockLock_ : bottomBlockLock_) = true;
    (upper ? upperLockout_ : lowerLockout_) = true;
  }
  // Any lockout the part has set on itself (or was given).
  bool AnyLockout() const { return topBlockLock_ || bottomBlockLock_; }
  bool VppOk() const { return !row_.hasVppPin || vppApplied_; }
  // What a cell holds after programming `data` into it (stuck bits stay 1).
  uint8_t Programmed(uint32_t offset, uint8_t data) const;
  // What a cell holds after an erase-and-write of `data` (page-write parts).
  uint8_t Rewritten(uint32_t offset, uint8_t data) const;
  bool EraseFails(const EraseUnit& unit) const;
  // Sets the cells of `unit` to 0xFF, except the sectors inside it that fail to erase.
  void EraseCells(const EraseUnit& unit);
  // The identifier code the part answers at `offset` in an ID mode.
  uint8_t IdCode(uint32_t offset) const;
  // ID-mode entry and exit take the row's idModeDelayUs: until it has passed the part still
  // answers what it answered before, so an ID read right after the entry command reads array
  // data, as on the board (and is recorded). SetIdMode asks for a mode; AnsweringIds is the mode
  // in effect now; LeaveIdModeNow is the immediate exit of a program or erase command.
  void SetIdMode(bool on);
  bool AnsweringIds();
  bool IdModeAsked() const { return idMode_; }
  bool IdSwitchPending() const { return idSwitchNs_ != 0; }
  void LeaveIdModeNow() {
    idMode_ = false;
    idSwitchNs_ = 0;
  }

  const FlashPartRow& row_;
  std::vector<uint8_t> contents_;
  uint8_t deviceId_ = 0;
  bool neverReady_ = false;
  bool slow_ = false;

 private:
  // The factory injects the faults, once, before the part is attached.
  friend std::unique_ptr<FlashPart> CreateFlashPart(const FlashPartRow& row,
                                                    std::vector<uint8_t> contents,
                                                    std::span<const FlashFault> faults,
                                                    std::string& error);
  void ApplyFaults(std::span<const FlashFault> faults);
  template <uint8_t (FlashPart::*kRead)(uint32_t), void (FlashPart::*kWrite)(uint32_t, uint8_t)>
  BusHandle Claim(Bus& bus, uint32_t base);
  bool GateWrite(uint32_t address, uint8_t value);
  void CountWrite();
  // The power-fail-in fault: counts an access made during its phase.
  void CountPhaseAccess();
  void LosePower(std::string reason);
  int LockRegisterIndex(uint32_t registerOffset) const;

  Bus* bus_ = nullptr;
  bool decoded_ = false;
  BusHandle romHandle_;
  BusHandle registerHandle_;
  bool writePathOpen_ = true;
  bool writeProtect_ = false;
  bool topBlockLock_ = false;
  bool bottomBlockLock_ = false;
  bool idMode_ = false;      // the ID mode the last command asked for
  uint64_t idSwitchNs_ = 0;  // when that mode takes effect
  bool earlyIdReadRecorded_ = false;
  bool upperLockout_ = false;  // set by the part's lockout command (now or in an earlier run)
  bool lowerLockout_ = false;
  bool rpHigh_ = false;
  bool vppApplied_ = true;
  bool powerFailed_ = false;
  uint64_t powerFailAfter_ = 0;
  bool phaseFault_ = false;
  ProtocolPhase powerFailPhase_ = ProtocolPhase::Detection;
  uint64_t powerFailPhaseAccess_ = 0;
  uint64_t phaseAccesses_ = 0;
  uint64_t writeCycles_ = 0;
  ProtocolPhase countedPhase_ = ProtocolPhase::Detection;
  uint64_t recorded_ = 0;           // entries listed in this phase
  uint64_t suppressedInPhase_ = 0;  // entries only counted in this phase
  uint64_t suppressed_ = 0;         // entries only counted, in all phases
  std::vector<EraseUnit> lockUnits_;
  std::vector<uint8_t> lockRegisters_;
  std::vector<std::pair<uint32_t, uint8_t>> stuck_;  // offset, bits that stay 1
  std::vector<uint32_t> eraseFailures_;              // offsets inside units that do not erase
};

template <class Family>
BusHandle FlashPart::ClaimRomFor(Bus& bus) {
  // The readers capture the part alone, small enough for the function object to hold in place
  // (no allocation to reach through on every window access).
  static_assert(std::is_base_of_v<FlashPart, Family>);
  return bus.ClaimMemory(
      RomBase(), row_.sizeBytes,
      [this](uint32_t address, unsigned widthBytes) -> uint32_t {
        const uint32_t first = address - RomBase();
        if (widthBytes == 1) {
          if (phaseFault_) CountPhaseAccess();
          return powerFailed_ ? 0xFF : static_cast<Family*>(this)->Family::Read(first);
        }
        uint32_t value = 0;
        for (unsigned i = 0; i < widthBytes; ++i) {
          const uint32_t offset = first + i;
          const uint32_t byte = offset < row_.sizeBytes ? ReadMemory(offset) : 0xFF;
          value |= byte << (8 * i);
        }
        return value;
      },
      [this](uint32_t address, unsigned widthBytes, uint32_t value) {
        // The part is eight bits wide: a wider write reaches it as byte cycles, low byte first.
        for (unsigned i = 0; i < widthBytes; ++i) {
          const uint32_t offset = address - RomBase() + i;
          if (offset < row_.sizeBytes) WriteMemory(offset, static_cast<uint8_t>(value >> (8 * i)));
        }
      });
}

// Whether the part can have the fault (a write-protect pin, a lockable block, a Vpp pin, an
// offset inside it); false with the reason when it cannot.
bool FaultFitsPart(const FlashPartRow& row, const FlashFault& fault, std::string& reason);

// The faults of a fault list that apply to part `index` (0 or 1).
std::vector<FlashFault> FaultsForPart(std::span<const FlashFault> faults, unsigned index);

}  // namespace vortline::sim

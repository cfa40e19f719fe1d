// JEDEC byte-program parts with sector, block and chip erase: the AMD-compatible 29F parts
// (Am29F002/Am29F040 datasheet command set, as the EON, Fujitsu, ST, Macronix, AMIC, Hyundai,
// Bright and PMC datasheets repeat it), the Atmel AT49F, Winbond W49F/W49V, Mosel Vitelic and
// SyncMOS 29C51 parts, and the SST 39SF and 49LF (SuperFlash, SDP command set) parts.
//
// Command cycles: AA to 5555, 55 to 2AAA, then the command to 5555, with the address bits the
// part decodes (A14-A0, or A10-A0 for parts that document 555/2AA). Autoselect (90) with exit
// by F0 or AA-55-F0; byte program (A0); erase prefix 80-AA-55 then 10 (chip, where the part
// has it), 30 (sector at the address written) or 50 (block). Parts with an erase time-out
// window take more 30 cycles for 50 us after each one.
//
// While busy, reads return status: DQ7 the complement of the data bit 7 (0 while erasing), DQ6
// toggling on every read, DQ5 on parts that have it once the operation has overrun its limit
// (programming a 0 bit back to 1, a unit that does not erase), DQ3 once the erase has begun.
// Reset is ignored while busy; after DQ5 only reset (F0) returns the part to read mode.
// Protected sectors (locked top block, WP#, lock registers): program and erase do nothing after
// a short busy period, as the AMD datasheets describe.
//
// Atmel AT49F: sector erase leaves the boot block alone (only chip erase erases it, and a set
// lockout stops that too); AA-55-80-AA-55-40 sets that lockout, as it does on the Winbond W49V.
// ID address 2 reports the lockout on DQ0 on the Atmel and Winbond parts. The Winbond parts take
// their 10 us ID-mode pause (flash_part.h).
//
// Left out: erase suspend/resume, unlock bypass, DQ2, CFI query, sector protection commands.
#pragma once

#include "platform/sim/flash/flash_part.h"
#include "platform/sim/flash/unlock_decoder.h"

namespace vortline::sim {

class JedecPart final : public FlashPart {
 public:
  JedecPart(const FlashPartRow& row, std::vector<uint8_t> contents);
  bool Busy() override;

 protected:
  friend class FlashPart;
  uint8_t Read(uint32_t offset) override;
  void Write(uint32_t offset, uint8_t value) override;
  void Settle() override;
  void PowerLost() override;
  BusHandle ClaimRom(Bus& bus) override { return ClaimRomFor<JedecPart>(bus); }

 private:
  enum class State {
    Read,         // array or ID mode; the unlock decoder follows any command sequence
    ProgramData,  // A0 taken: the next cycle is the byte to program
    EraseWindow,  // sector erase accepted, more sectors may follow
    Busy,         // embedded program or erase running
    Exceeded,     // DQ5: the operation overran its time limit; waits for reset
  };
  enum class Operation { Program, Erase };
  void Take(const UnlockDecoder::Result& command, uint32_t offset);
  uint8_t Status();
  // Whether a read answers the identifier codes; parts without an ID-mode delay decide it
  // without the clock.
  bool IdsNow() { return (IdModeAsked() || IdSwitchPending()) && AnsweringIds(); }
  void StartProgram(uint32_t offset, uint8_t data);
  void AddEraseUnit(std::span<const EraseRegion> map, uint32_t offset);
  void BeginErase(uint64_t startNs);
  void Finish();

  UnlockDecoder unlock_;
  State state_ = State::Read;
  bool toggle_ = false;
  Operation operation_ = Operation::Program;
  uint64_t doneNs_ = 0;
  uint64_t windowEndNs_ = 0;
  bool fails_ = false;
  bool eraseBegun_ = false;
  uint32_t programOffset_ = 0;
  uint8_t programData_ = 0;
  uint8_t programValue_ = 0;
  Timing eraseTiming_;
  std::vector<EraseUnit> eraseUnits_;
};

}  // namespace vortline::sim

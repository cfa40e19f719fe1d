// Parts with the Intel command user interface and status register: the 28F001BX-T,
// 28F002BX-T and 28F004BX-T boot-block parts and the firmware hubs 82802AB/82802AC and
// M50FW040, after their datasheets.
//
// Commands (one cycle, any address unless noted): FF read array, 90 read identifier codes
// (A0 = 0 maker, A0 = 1 device), 70 read status register, 50 clear status register,
// 20 then D0 at an address in the block: block erase, 40 or 10 then address and data: byte
// program. After a program or erase command the part reads status until another command is
// written; while the write state machine is busy only 70 is taken.
//
// Status register: bit 7 ready, bit 5 erase error, bit 4 program error, bit 3 Vpp low, bit 1
// block locked (firmware hubs). Error bits stay set until 50. An erase setup not followed by
// D0 sets bits 4 and 5. Locked blocks (the boot block under WP#/RP#, firmware-hub lock
// registers, TBL#, WP#) and a missing Vpp make the operation fail at once with those bits.
//
// Left out: erase suspend/resume (B0/D0), the firmware-hub read lock.
#pragma once

#include "platform/sim/flash/flash_part.h"

namespace vortline::sim {

inline constexpr uint8_t kStatusReady = 0x80;
inline constexpr uint8_t kStatusEraseError = 0x20;
inline constexpr uint8_t kStatusProgramError = 0x10;
inline constexpr uint8_t kStatusVppLow = 0x08;
inline constexpr uint8_t kStatusBlockLocked = 0x02;

class StatusRegisterPart final : public FlashPart {
 public:
  StatusRegisterPart(const FlashPartRow& row, std::vector<uint8_t> contents);
  bool Busy() override;

 protected:
  friend class FlashPart;
  uint8_t Read(uint32_t offset) override;
  void Write(uint32_t offset, uint8_t value) override;
  void Settle() override;
  void PowerLost() override;
  BusHandle ClaimRom(Bus& bus) override { return ClaimRomFor<StatusRegisterPart>(bus); }

 private:
  enum class Mode { Array, Identifier, Status };
  enum class Expect { Command, ProgramData, EraseConfirm };
  void StartProgram(uint32_t offset, uint8_t data);
  void StartErase(uint32_t offset);
  void Start(uint64_t durationNs, uint8_t errorBits);
  uint8_t LockedBits(uint8_t operationError) const;

  Mode mode_ = Mode::Array;
  Expect expect_ = Expect::Command;
  uint8_t status_ = kStatusReady;
  bool busy_ = false;
  uint64_t doneNs_ = 0;
  uint8_t errorBits_ = 0;
  bool programPending_ = false;
  uint32_t programOffset_ = 0;
  uint8_t programValue_ = 0;
  bool erasePending_ = false;
  EraseUnit eraseUnit_;
};

}  // namespace vortline::sim

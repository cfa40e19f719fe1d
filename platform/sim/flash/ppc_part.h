// Macronix 12 V parts with automatic program and erase (MX28F1000P, MX28F2000P, MX28F2000T),
// after the MX28F1000P datasheet's command set.
//
// Commands (one cycle, any address unless noted): 00 read array, FF FF reset to read array,
// 90 read silicon ID (A0 = 0 maker, A0 = 1 device; 90 may be written again between reads),
// 30 30 automatic chip erase, 20 then D0 at a block address: automatic block erase, with more
// blocks added by further D0 cycles while the block-select window is open, 40 then address and
// data: automatic program. While an operation runs, reads return DQ7 data polling (the
// complement of the data bit 7; 0 while erasing) and DQ6 toggling; the part returns to read
// array by itself when it is done. Without 12 V on Vpp the command register is disabled and
// the part is a read-only memory.
//
// Left out: erase suspend/resume, block protection.
#pragma once

#include "platform/sim/flash/flash_part.h"

namespace vortline::sim {

class PpcPart final : public FlashPart {
 public:
  PpcPart(const FlashPartRow& row, std::vector<uint8_t> contents);
  bool Busy() override;

 protected:
  friend class FlashPart;
  uint8_t Read(uint32_t offset) override;
  void Write(uint32_t offset, uint8_t value) override;
  void Settle() override;
  void PowerLost() override;
  BusHandle ClaimRom(Bus& bus) override { return ClaimRomFor<PpcPart>(bus); }

 private:
  enum class State {
    Read,
    Identifier,
    ResetPending,    // first FF of the reset
    EraseSetup,      // 20 seen
    BlockSelect,     // D0 seen: more blocks may follow
    ChipEraseSetup,  // 30 seen
    ProgramSetup,    // 40 seen
    Busy,
  };
  void AddBlock(uint32_t offset);
  void BeginErase(uint64_t startNs, bool chip);
  void Command(uint32_t offset, uint8_t value);

  State state_ = State::Read;
  bool toggle_ = false;
  bool programming_ = false;
  uint8_t programData_ = 0;
  uint32_t programOffset_ = 0;
  uint8_t programValue_ = 0;
  uint64_t doneNs_ = 0;
  uint64_t windowEndNs_ = 0;
  std::vector<EraseUnit> blocks_;
};

}  // namespace vortline::sim

// Page-write parts with software data protection: Atmel AT29C010A/AT29C020, Winbond
// W29EE011/W29C020/W29C040 and SST 29EE010/29EE020, after their datasheets.
//
// A page is written by loading its bytes (consecutive write cycles inside one page); the write
// cycle starts when no byte has been loaded for the byte-load time-out, then the part erases the
// whole page by itself and programs the loaded bytes (bytes not loaded read 0xFF afterwards).
// From the first byte load until the write cycle ends, reads return DQ7 as the complement of
// the last byte loaded and DQ6 toggling; writes are ignored while the cycle runs.
//
// Software data protection: with protection on, a page load must follow AA-55-A0 (which also
// turns protection on); other writes are ignored. AA-55-80-AA-55-20 turns it off, after which
// plain byte loads write pages. Product ID entry by AA-55-90 or AA-55-80-AA-55-60, exit by F0 or
// AA-55-F0. AA-55-80-AA-55-10 erases the chip. With protection off, an AA/55 written at the
// command addresses that turns out not to begin a command is loaded as data, as on the part.
//
// Boot blocks (AT29C, W29C0x0): AA-55-80-AA-55-40 followed by a cycle at the part's first byte
// locks the lower boot block, at its last byte the upper one; a cycle anywhere else ends the
// command without a lockout (an AA there at 5555 begins the next command). A locked block
// ignores page writes; on the Winbond parts a set lockout also disables chip erase. ID mode reports
// the lockouts (FF locked, FE not).
//
// ID-mode entry and exit take the part's delay (10 ms Atmel, 10 us Winbond and SST): until it has
// passed the part still answers what it answered before (FlashPart::SetIdMode).
//
// A lockout lasts: the machine directory keeps it across runs (FlashPart::CommandLockout).
#pragma once

#include "platform/sim/flash/flash_part.h"
#include "platform/sim/flash/unlock_decoder.h"

namespace vortline::sim {

class PageWritePart final : public FlashPart {
 public:
  PageWritePart(const FlashPartRow& row, std::vector<uint8_t> contents);
  bool Busy() override;
  bool SoftwareDataProtection() const { return sdp_; }

 protected:
  friend class FlashPart;
  uint8_t Read(uint32_t offset) override;
  void Write(uint32_t offset, uint8_t value) override;
  void Settle() override;
  void PowerLost() override;
  BusHandle ClaimRom(Bus& bus) override { return ClaimRomFor<PageWritePart>(bus); }

 private:
  enum class State {
    Read,          // array or ID mode; the unlock decoder follows any command sequence
    LockoutCycle,  // after AA-55-80-AA-55-40: the lockout's address cycle
    Loading,       // page load window open
    Busy,          // page write or chip erase cycle
  };
  struct Cycle {
    uint32_t offset = 0;
    uint8_t value = 0;
  };
  uint8_t Status();
  void Load(uint32_t offset, uint8_t value);
  void ReplayAsData(uint32_t offset, uint8_t value);
  void Take(const UnlockDecoder::Result& command);
  void StartWriteCycle(uint64_t startNs);
  void Finish();

  UnlockDecoder unlock_;
  State state_ = State::Read;
  bool sdp_ = false;
  bool toggle_ = false;
  bool chipErase_ = false;
  bool pageLatched_ = false;
  uint32_t pageBase_ = 0;
  uint8_t lastLoaded_ = 0;
  uint64_t loadDeadlineNs_ = 0;
  uint64_t doneNs_ = 0;
  std::vector<uint8_t> pageData_;
  std::vector<bool> pageLoaded_;
  std::vector<uint8_t> pageResult_;
  bool pageLocked_ = false;
  Cycle pending_[2];
  int pendingCount_ = 0;
};

}  // namespace vortline::sim

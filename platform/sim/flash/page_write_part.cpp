// The page-write command state machine, page load window and write cycle.
#include "platform/sim/flash/page_write_part.h"

#include <algorithm>

#include "platform/text/hex.h"

namespace vortline::sim {
namespace {

constexpr uint8_t kProtectedWrite = 0xA0;  // also turns protection on
constexpr uint8_t kProtectionOff = 0x20;
constexpr uint8_t kIdEntry = 0x90;
constexpr uint8_t kIdEntryLong = 0x60;
constexpr uint8_t kIdExit = 0xF0;
constexpr uint8_t kChipErase = 0x10;
constexpr uint8_t kBootLockout = 0x40;

// The datasheets' software commands: protected page write and ID entry/exit after AA-55;
// protection off, the long ID entry, chip erase (where the part has it) and the boot-block
// lockout after AA-55-80-AA-55. Every command cycle is at 5555 (A14-A0).
UnlockConfig Commands(const FlashPartRow& row) {
  UnlockConfig config;
  config.commands = {{kProtectedWrite, false}, {kIdEntry, false}, {kIdExit, false}};
  config.setupCommands = {{kProtectionOff, false}, {kIdEntryLong, false}, {kBootLockout, false}};
  if (row.hasChipErase) config.setupCommands.push_back({kChipErase, false});
  return config;
}

}  // namespace

PageWritePart::PageWritePart(const FlashPartRow& row, std::vector<uint8_t> contents)
    : FlashPart(row, std::move(contents)),
      unlock_(Commands(row)),
      sdp_(row.sdpAtPowerOn),
      pageData_(row.pageBytes, 0xFF),
      pageLoaded_(row.pageBytes, false),
      pageResult_(row.pageBytes, 0xFF) {}

bool PageWritePart::Busy() {
  Settle();
  return state_ == State::Busy || state_ == State::Loading;
}

// The write cycle starts at the load deadline rather than at the call, so one late poll may both
// close the load and finish the cycle.
void PageWritePart::Settle() {
  if (state_ == State::Loading && NowNs() >= loadDeadlineNs_) StartWriteCycle(loadDeadlineNs_);
  if (state_ == State::Busy && NowNs() >= doneNs_) Finish();
}

void PageWritePart::PowerLost() {
  state_ = State::Read;
  unlock_.Reset();
  pendingCount_ = 0;
}

uint8_t PageWritePart::Read(uint32_t offset) {
  Settle();
  if (state_ == State::Loading || state_ == State::Busy) return Status();
  return AnsweringIds() ? IdCode(offset) : contents_[offset];
}

uint8_t PageWritePart::Status() {
  toggle_ = !toggle_;
  return static_cast<uint8_t>((~lastLoaded_ & 0x80) | (toggle_ ? 0x40 : 0x00));
}

void PageWritePart::Load(uint32_t offset, uint8_t value) {
  if (!pageLatched_) {
    pageLatched_ = true;
    pageBase_ = offset - offset % row_.pageBytes;
    std::fill(pageLoaded_.begin(), pageLoaded_.end(), false);
  }
  if (offset - pageBase_ >= row_.pageBytes || offset < pageBase_) {
    Violation("byte load outside the page being loaded: " + text::Hex(RomBase() + offset, 8));
    return;
  }
  pageData_[offset - pageBase_] = value;
  pageLoaded_[offset - pageBase_] = true;
  lastLoaded_ = value;
  loadDeadlineNs_ = NowNs() + row_.byteLoadTimeoutUs * 1000ull;
  state_ = State::Loading;
}

// At most two cycles are pending, so three slots suffice. The first one replayed latches the page:
// with 128-byte pages, AA at 5555 opens page 0x5500, a byte at 5556 joins it, and 55 at 2AAA is
// recorded as outside it.
void PageWritePart::ReplayAsData(uint32_t offset, uint8_t value) {
  // Without protection the cycles of a sequence that came to nothing were byte loads.
  Cycle cycles[3];
  int count = 0;
  for (int i = 0; i < pendingCount_; ++i) cycles[count++] = pending_[i];
  cycles[count++] = Cycle{offset, value};
  pendingCount_ = 0;
  state_ = State::Read;
  pageLatched_ = false;
  for (int i = 0; i < count; ++i) Load(cycles[i].offset, cycles[i].value);
}

void PageWritePart::Write(uint32_t offset, uint8_t value) {
  Settle();
  switch (state_) {
    case State::Busy:
      Violation("write while the page write cycle runs: " + text::Hex(RomBase() + offset, 8));
      return;
    case State::Loading:
      Load(offset, value);
      return;
    case State::LockoutCycle:
      // The seventh cycle names the block: the part's first byte the lower boot block, its last
      // byte the upper one. Anywhere else it ends the command with nothing locked; an AA there
      // at 5555 is the first cycle of the next command.
      if (row_.bootLockout == BootLockout::FfFePair) {
        if (offset == 0 && row_.bottomBlockBytes != 0) SetLockout(/*upper=*/false);
        if (offset == row_.sizeBytes - 1 && row_.topBlockBytes != 0) SetLockout(/*upper=*/true);
      }
      state_ = State::Read;
      if (value == kUnlockByte1 && unlock_.AtFirst(offset)) break;
      return;
    case State::Read:
      break;
  }

  const bool wasIdle = unlock_.Idle();
  const bool inSetup = unlock_.InSetup();
  if (wasIdle && value == kIdExit && IdModeAsked()) {
    SetIdMode(false);
    return;
  }
  if (wasIdle) pendingCount_ = 0;
  const UnlockDecoder::Result step = unlock_.Feed(offset, value);
  switch (step.step) {
    case UnlockDecoder::Step::Unlocking:
      // The AA and 55 cycles are kept: without protection they may turn out to be data.
      if (!unlock_.InSetup() && pendingCount_ < 2) pending_[pendingCount_++] = Cycle{offset, value};
      return;
    case UnlockDecoder::Step::Command:
      pendingCount_ = 0;
      Take(step);
      return;
    case UnlockDecoder::Step::Broken:
      break;
  }
  if (wasIdle) {
    if (!sdp_ && !IdModeAsked()) {
      pageLatched_ = false;
      Load(offset, value);
      return;
    }
    Violation("write ignored, software data protection is on: " + text::Hex(RomBase() + offset, 8) +
              " <- " + text::Hex(value, 2));
    return;
  }
  if (!sdp_ && !inSetup) {
    ReplayAsData(offset, value);
    return;
  }
  Violation("out-of-sequence command " + text::Hex(value, 2) + " at " +
            text::Hex(RomBase() + offset, 8));
  pendingCount_ = 0;
}

void PageWritePart::Take(const UnlockDecoder::Result& command) {
  if (!command.afterSetup) {
    switch (command.command) {
      case kProtectedWrite:
        sdp_ = true;
        SetIdMode(false);
        pageLatched_ = false;
        lastLoaded_ = 0xFF;
        state_ = State::Loading;
        loadDeadlineNs_ = NowNs() + row_.byteLoadTimeoutUs * 1000ull;
        return;
      case kIdEntry:
        SetIdMode(true);
        return;
      case kIdExit:
        SetIdMode(false);
        return;
      default:
        return;
    }
  }
  switch (command.command) {
    case kProtectionOff:
      sdp_ = false;
      return;
    case kIdEntryLong:
      SetIdMode(true);
      return;
    case kChipErase:
      if (row_.lockoutStopsChipErase && AnyLockout()) {
        // The datasheet: once a boot-block lockout is set, chip erase is disabled.
        Violation("chip erase refused: a boot-block lockout is set");
        return;
      }
      chipErase_ = true;
      state_ = State::Busy;
      doneNs_ = DoneAt(NowNs(), DurationNs(row_.chipErase));
      return;
    case kBootLockout:
      state_ = State::LockoutCycle;
      return;
    default:
      return;
  }
}

void PageWritePart::StartWriteCycle(uint64_t startNs) {
  if (!pageLatched_) {
    state_ = State::Read;  // AA-55-A0 with nothing loaded: protection is on, nothing written
    return;
  }
  chipErase_ = false;
  // A locked page still takes the full cycle time; Finish then leaves its cells alone.
  pageLocked_ = WriteLocked(pageBase_);
  const bool eraseFails = EraseFails(EraseUnit{pageBase_, row_.pageBytes});
  for (uint32_t i = 0; i < row_.pageBytes; ++i) {
    const uint32_t offset = pageBase_ + i;
    // Bytes not loaded become 0xFF, so loading one byte of a 128-byte page clears the other 127.
    // If the erase fails, 0xFF leaves the old cells as they are, and 0x3C over 0x0F gives 0x0C.
    const uint8_t data = pageLoaded_[i] ? pageData_[i] : uint8_t{0xFF};
    // A page whose automatic erase fails is only programmed over its old contents.
    pageResult_[i] = eraseFails ? Programmed(offset, data) : Rewritten(offset, data);
  }
  state_ = State::Busy;
  doneNs_ = DoneAt(startNs, DurationNs(row_.pageWrite));
}

void PageWritePart::Finish() {
  if (chipErase_) {
    // Going page by page lets locked or unerasable pages keep their data. The part size must be a
    // multiple of pageBytes, or the last fill would run past the end. Locks are checked here at
    // completion, while a page write checks its lock at the start.
    for (uint32_t offset = 0; offset < row_.sizeBytes; offset += row_.pageBytes) {
      const EraseUnit page{offset, row_.pageBytes};
      if (!WriteLocked(offset) && !EraseFails(page)) {
        std::fill_n(contents_.begin() + offset, row_.pageBytes, uint8_t{0xFF});
      }
    }
    chipErase_ = false;
  } else if (!pageLocked_) {
    std::copy(pageResult_.begin(), pageResult_.end(), contents_.begin() + pageBase_);
  }
  pageLatched_ = false;
  state_ = State::Read;
}

}  // namespace vortline::sim

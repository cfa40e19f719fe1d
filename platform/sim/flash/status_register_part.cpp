// The Intel-style command user interface and write state machine.
#include "platform/sim/flash/status_register_part.h"

#include "platform/text/hex.h"

namespace vortline::sim {
namespace {

constexpr uint8_t kReadArray = 0xFF;
constexpr uint8_t kReadIdentifier = 0x90;
constexpr uint8_t kReadStatus = 0x70;
constexpr uint8_t kClearStatus = 0x50;
constexpr uint8_t kEraseSetup = 0x20;
constexpr uint8_t kEraseConfirm = 0xD0;
constexpr uint8_t kProgramSetup = 0x40;
constexpr uint8_t kProgramSetupAlternate = 0x10;

constexpr uint8_t kClearableBits =
    kStatusEraseError | kStatusProgramError | kStatusVppLow | kStatusBlockLocked;
// The write state machine notices a locked block or a low Vpp within a few microseconds.
constexpr uint64_t kRefusalNs = 2'000;

}  // namespace

StatusRegisterPart::StatusRegisterPart(const FlashPartRow& row, std::vector<uint8_t> contents)
    : FlashPart(row, std::move(contents)) {}

bool StatusRegisterPart::Busy() {
  Settle();
  return busy_;
}

void StatusRegisterPart::Settle() {
  if (!busy_ || NowNs() < doneNs_) return;
  if (programPending_) contents_[programOffset_] = programValue_;
  if (erasePending_) EraseCells(eraseUnit_);
  programPending_ = false;
  erasePending_ = false;
  busy_ = false;
  status_ |= kStatusReady | errorBits_;
}

void StatusRegisterPart::PowerLost() {
  busy_ = false;
  programPending_ = false;
  erasePending_ = false;
}

uint8_t StatusRegisterPart::Read(uint32_t offset) {
  Settle();
  if (busy_) return status_;
  switch (mode_) {
    case Mode::Array:
      return contents_[offset];
    case Mode::Identifier:
      return IdCode(offset & 0x1);
    case Mode::Status:
      return status_;
  }
  return 0xFF;
}

void StatusRegisterPart::Write(uint32_t offset, uint8_t value) {
  Settle();
  if (busy_) {
    if (value == kReadStatus) {
      mode_ = Mode::Status;
      return;
    }
    Violation("command while busy: " + text::Hex(RomBase() + offset, 8) + " <- " +
              text::Hex(value, 2));
    return;
  }
  switch (expect_) {
    case Expect::ProgramData:
      expect_ = Expect::Command;
      StartProgram(offset, value);
      return;
    case Expect::EraseConfirm:
      expect_ = Expect::Command;
      if (value == kEraseConfirm) {
        StartErase(offset);
      } else {
        status_ |= kStatusEraseError | kStatusProgramError;  // command sequence error
        mode_ = Mode::Status;
        Violation("erase setup followed by " + text::Hex(value, 2) + " instead of the confirm");
      }
      return;
    case Expect::Command:
      break;
  }
  switch (value) {
    case kReadArray:
      mode_ = Mode::Array;
      return;
    case kReadIdentifier:
      mode_ = Mode::Identifier;
      return;
    case kReadStatus:
      mode_ = Mode::Status;
      return;
    case kClearStatus:
      status_ &= static_cast<uint8_t>(~kClearableBits);
      return;
    case kEraseSetup:
      expect_ = Expect::EraseConfirm;
      mode_ = Mode::Status;
      return;
    case kProgramSetup:
    case kProgramSetupAlternate:
      expect_ = Expect::ProgramData;
      mode_ = Mode::Status;
      return;
    default:
      Violation("unknown command " + text::Hex(value, 2) + " at " +
                text::Hex(RomBase() + offset, 8));
      return;
  }
}

uint8_t StatusRegisterPart::LockedBits(uint8_t operationError) const {
  return static_cast<uint8_t>(operationError | (row_.hasBlockLockStatus ? kStatusBlockLocked : 0));
}

void StatusRegisterPart::Start(uint64_t durationNs, uint8_t errorBits) {
  mode_ = Mode::Status;
  busy_ = true;
  status_ &= static_cast<uint8_t>(~kStatusReady);
  errorBits_ = errorBits;
  doneNs_ = DoneAt(NowNs(), durationNs);
}

void StatusRegisterPart::StartProgram(uint32_t offset, uint8_t data) {
  if (!VppOk()) {
    Start(kRefusalNs, kStatusVppLow | kStatusProgramError);
    return;
  }
  if (WriteLocked(offset)) {
    Start(kRefusalNs, LockedBits(kStatusProgramError));
    return;
  }
  programPending_ = true;
  programOffset_ = offset;
  programValue_ = Programmed(offset, data);
  if (programValue_ != data) {
    // The state machine gives up after its maximum number of program pulses.
    Start(MaximumNs(row_.byteProgram), kStatusProgramError);
    return;
  }
  Start(DurationNs(row_.byteProgram), 0);
}

void StatusRegisterPart::StartErase(uint32_t offset) {
  if (!VppOk()) {
    Start(kRefusalNs, kStatusVppLow | kStatusEraseError);
    return;
  }
  EraseUnit unit;
  UnitAt(row_.sectors, offset, unit);
  if (WriteLocked(unit.offset)) {
    Start(kRefusalNs, LockedBits(kStatusEraseError));
    return;
  }
  erasePending_ = true;
  eraseUnit_ = unit;
  if (EraseFails(unit)) {
    Start(MaximumNs(row_.sectorErase), kStatusEraseError);
    return;
  }
  Start(DurationNs(row_.sectorErase), 0);
}

}  // namespace vortline::sim

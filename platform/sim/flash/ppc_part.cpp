// The Macronix 12 V command register and its automatic operations.
#include "platform/sim/flash/ppc_part.h"

#include "platform/text/hex.h"

namespace vortline::sim {
namespace {

constexpr uint8_t kReadArray = 0x00;
constexpr uint8_t kReset = 0xFF;
constexpr uint8_t kSiliconId = 0x90;
constexpr uint8_t kEraseSetup = 0x20;
constexpr uint8_t kEraseConfirm = 0xD0;
constexpr uint8_t kChipErase = 0x30;
constexpr uint8_t kProgramSetup = 0x40;

}  // namespace

PpcPart::PpcPart(const FlashPartRow& row, std::vector<uint8_t> contents)
    : FlashPart(row, std::move(contents)) {
  blocks_.reserve(64);
}

bool PpcPart::Busy() {
  Settle();
  return state_ == State::Busy || state_ == State::BlockSelect;
}

void PpcPart::Settle() {
  if (state_ == State::BlockSelect && NowNs() >= windowEndNs_) BeginErase(windowEndNs_, false);
  if (state_ != State::Busy || NowNs() < doneNs_) return;
  if (programming_) {
    contents_[programOffset_] = programValue_;
  } else {
    for (const EraseUnit& block : blocks_) EraseCells(block);
    blocks_.clear();
  }
  state_ = State::Read;
}

void PpcPart::PowerLost() {
  state_ = State::Read;
  blocks_.clear();
}

uint8_t PpcPart::Read(uint32_t offset) {
  Settle();
  switch (state_) {
    case State::Busy:
    case State::BlockSelect: {
      toggle_ = !toggle_;
      const uint8_t polling = programming_ ? (~programData_ & 0x80) : 0x00;
      return static_cast<uint8_t>(polling | (toggle_ ? 0x40 : 0x00));
    }
    case State::Identifier:
      return IdCode(offset & 0x1);
    default:
      return contents_[offset];
  }
}

void PpcPart::Write(uint32_t offset, uint8_t value) {
  Settle();
  if (!VppOk()) return;  // command register disabled
  switch (state_) {
    case State::Busy:
      Violation("command while busy: " + text::Hex(RomBase() + offset, 8) + " <- " +
                text::Hex(value, 2));
      return;
    case State::BlockSelect:
      if (value == kEraseConfirm) {
        AddBlock(offset);
        windowEndNs_ = NowNs() + row_.eraseWindowUs * 1000ull;
        return;
      }
      Violation("block erase aborted by " + text::Hex(value, 2) + " in its block-select window");
      blocks_.clear();
      state_ = State::Read;
      return;
    case State::ProgramSetup: {
      programming_ = true;
      programOffset_ = offset;
      programData_ = value;
      programValue_ = Programmed(offset, value);
      state_ = State::Busy;
      const bool fails = programValue_ != value;
      doneNs_ = DoneAt(NowNs(), fails ? MaximumNs(row_.byteProgram) : DurationNs(row_.byteProgram));
      return;
    }
    case State::EraseSetup:
      if (value == kEraseConfirm) {
        blocks_.clear();
        AddBlock(offset);
        state_ = State::BlockSelect;
        windowEndNs_ = NowNs() + row_.eraseWindowUs * 1000ull;
        return;
      }
      break;
    case State::ChipEraseSetup:
      if (value == kChipErase) {
        BeginErase(NowNs(), true);
        return;
      }
      break;
    case State::ResetPending:
      if (value == kReset) {
        state_ = State::Read;
        return;
      }
      break;
    case State::Read:
    case State::Identifier:
      Command(offset, value);
      return;
  }
  Violation("out-of-sequence command " + text::Hex(value, 2) + " at " +
            text::Hex(RomBase() + offset, 8));
  state_ = State::Read;
}

void PpcPart::Command(uint32_t offset, uint8_t value) {
  switch (value) {
    case kReadArray:
      state_ = State::Read;
      return;
    case kReset:
      state_ = State::ResetPending;
      return;
    case kSiliconId:
      state_ = State::Identifier;
      return;
    case kEraseSetup:
      state_ = State::EraseSetup;
      return;
    case kChipErase:
      state_ = State::ChipEraseSetup;
      return;
    case kProgramSetup:
      state_ = State::ProgramSetup;
      return;
    default:
      Violation("unknown command " + text::Hex(value, 2) + " at " +
                text::Hex(RomBase() + offset, 8));
      state_ = State::Read;
      return;
  }
}

void PpcPart::AddBlock(uint32_t offset) {
  EraseUnit unit;
  if (!UnitAt(row_.sectors, offset, unit)) return;
  for (const EraseUnit& block : blocks_) {
    if (block.offset == unit.offset) return;
  }
  blocks_.push_back(unit);
}

void PpcPart::BeginErase(uint64_t startNs, bool chip) {
  programming_ = false;
  state_ = State::Busy;
  if (chip) blocks_ = Units(row_.sectors);
  bool fails = false;
  std::vector<EraseUnit> kept;
  for (const EraseUnit& block : blocks_) {
    if (WriteLocked(block.offset)) continue;
    fails = fails || EraseFails(block);
    kept.push_back(block);
  }
  blocks_ = std::move(kept);
  const Timing& timing = chip ? row_.chipErase : row_.sectorErase;
  const uint64_t count = chip ? 1 : blocks_.size();
  doneNs_ = DoneAt(startNs, fails ? MaximumNs(timing, count) : DurationNs(timing, count));
}

}  // namespace vortline::sim

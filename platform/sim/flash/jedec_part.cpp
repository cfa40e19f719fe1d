// The JEDEC command state machine and its embedded operations.
#include "platform/sim/flash/jedec_part.h"

#include "platform/text/hex.h"

namespace vortline::sim {
namespace {

// These bytes reach Take through the unlock decoder, but two of them are also matched directly in
// Write: F0 as reset and 30 as a further sector inside the erase window.
constexpr uint8_t kAutoselect = 0x90;
constexpr uint8_t kReset = 0xF0;
constexpr uint8_t kProgram = 0xA0;
constexpr uint8_t kChipErase = 0x10;
constexpr uint8_t kSectorErase = 0x30;
constexpr uint8_t kBlockErase = 0x50;
constexpr uint8_t kBootLockout = 0x40;

constexpr uint8_t kDq7DataPolling = 0x80;
constexpr uint8_t kDq6Toggle = 0x40;
constexpr uint8_t kDq5ExceededTiming = 0x20;
constexpr uint8_t kDq3EraseBegun = 0x08;

// How long a part stays busy before it gives up on a protected sector (AMD: about 1 us for a
// program, about 100 us for an erase).
constexpr uint64_t kProtectedProgramNs = 1'000;
constexpr uint64_t kProtectedEraseNs = 100'000;

// The commands the part's datasheet lists: autoselect and program after AA-55; after
// AA-55-80-AA-55 chip erase and the AT49F lockout at 5555, sector and block erase at the unit
// they erase, each where the part has it.
UnlockConfig Commands(const FlashPartRow& row) {
  UnlockConfig config;
  // The flag in each entry below is true for the commands written at the unit they erase and false
  // for those written at the unlock address.
  config.mask = row.unlockMask;
  config.commands = {{kAutoselect, false}, {kProgram, false}};
  if (row.hasChipErase) config.setupCommands.push_back({kChipErase, false});
  if (row.lockoutCommand) config.setupCommands.push_back({kBootLockout, false});
  if (!row.sectors.empty()) config.setupCommands.push_back({kSectorErase, true});
  if (!row.blocks.empty()) config.setupCommands.push_back({kBlockErase, true});
  return config;
}

}  // namespace

JedecPart::JedecPart(const FlashPartRow& row, std::vector<uint8_t> contents)
    : FlashPart(row, std::move(contents)), unlock_(Commands(row)) {
  eraseUnits_.reserve(1024);
}

bool JedecPart::Busy() {
  // Catching up first lets a caller that only polls Busy see the operation end.
  Settle();
  return state_ == State::Busy || state_ == State::EraseWindow || state_ == State::Exceeded;
}

void JedecPart::Settle() {
  // The erase starts at the window's end, not at the time of this call, so late polling does not
  // stretch it. The order lets one call do both steps: with a window ending at 50 us and a
  // protected erase of 100 us, a first read at 200 us already finds the array.
  if (state_ == State::EraseWindow && NowNs() >= windowEndNs_) BeginErase(windowEndNs_);
  if (state_ == State::Busy && NowNs() >= doneNs_) Finish();
}

// Cells change only in Finish, so dropping the state here leaves an interrupted program or erase
// without effect.
void JedecPart::PowerLost() {
  state_ = State::Read;
  unlock_.Reset();
  LeaveIdModeNow();
  eraseUnits_.clear();
}

uint8_t JedecPart::Read(uint32_t offset) {
  // In read mode no operation can fall due, so the common array read skips Settle.
  if (state_ == State::Read) return IdsNow() ? IdCode(offset) : contents_[offset];
  Settle();
  switch (state_) {
    case State::EraseWindow:
    case State::Busy:
    case State::Exceeded:
      return Status();
    default:
      return IdsNow() ? IdCode(offset) : contents_[offset];
  }
}

uint8_t JedecPart::Status() {
  uint8_t status = 0;
  // Programming 00 shows 80 and programming FF shows 00. An erase leaves the bit 0 until the
  // erased cell reads FF.
  if (operation_ == Operation::Program) status |= ~programData_ & kDq7DataPolling;
  toggle_ = !toggle_;
  if (toggle_) status |= kDq6Toggle;
  if (state_ == State::Exceeded) status |= kDq5ExceededTiming;
  // The bit stays 0 during the window, which tells the host that more sectors are still accepted.
  if (operation_ == Operation::Erase && eraseBegun_ && row_.eraseWindowUs != 0) {
    status |= kDq3EraseBegun;
  }
  return status;
}

void JedecPart::Write(uint32_t offset, uint8_t value) {
  // An operation that has run out by now must finish first, or this write would be refused as sent
  // while busy.
  Settle();
  switch (state_) {
    case State::Busy:
      Violation("command while busy: " + text::Hex(RomBase() + offset, 8) + " <- " +
                text::Hex(value, 2));
      return;
    case State::Exceeded:
      if (value == kReset) {
        state_ = State::Read;
        return;
      }
      Violation("command other than reset after exceeded timing: " + text::Hex(value, 2));
      return;
    case State::EraseWindow:
      if (value == kSectorErase) {
        AddEraseUnit(row_.sectors, offset);
        // The window restarts on each 30, even for a sector already listed: with 50 us, cycles at
        // 0 and 40 us end it at 90 us.
        windowEndNs_ = NowNs() + row_.eraseWindowUs * 1000ull;
        return;
      }
      Violation("sector erase aborted by " + text::Hex(value, 2) + " in its time-out window");
      eraseUnits_.clear();
      state_ = State::Read;
      return;
    case State::ProgramData:
      // This case comes before the reset test, so F0 here is programmed as data.
      StartProgram(offset, value);
      return;
    case State::Read:
      break;
  }

  if (value == kReset) {
    // Reset is taken at any point of a command sequence.
    unlock_.Reset();
    SetIdMode(false);
    return;
  }
  const UnlockDecoder::Result step = unlock_.Feed(offset, value);
  switch (step.step) {
    case UnlockDecoder::Step::Unlocking:
      return;
    case UnlockDecoder::Step::Command:
      Take(step, offset);
      return;
    case UnlockDecoder::Step::Broken:
      break;
  }
  // A byte or address the sequence does not allow: the part goes back to reading the array.
  Violation("out-of-sequence command " + text::Hex(value, 2) + " at " +
            text::Hex(RomBase() + offset, 8));
  LeaveIdModeNow();
}

void JedecPart::Take(const UnlockDecoder::Result& command, uint32_t offset) {
  switch (command.command) {
    case kAutoselect:
      SetIdMode(true);
      return;
    case kProgram:
      state_ = State::ProgramData;
      return;
    case kChipErase:
      eraseUnits_.clear();
      // BeginErase recognises a chip erase by this single unit as large as the part.
      eraseUnits_.push_back(EraseUnit{0, row_.sizeBytes});
      eraseTiming_ = row_.chipErase;
      BeginErase(NowNs());
      return;
    case kBootLockout:
      SetLockout(/*upper=*/true);
      return;
    case kSectorErase:
      eraseUnits_.clear();
      AddEraseUnit(row_.sectors, offset);
      eraseTiming_ = row_.sectorErase;
      if (row_.eraseWindowUs != 0) {
        // Status is read before BeginErase runs, so the operation must be set now, or DQ7 would
        // still follow the last programmed byte.
        operation_ = Operation::Erase;
        eraseBegun_ = false;
        LeaveIdModeNow();
        state_ = State::EraseWindow;
        windowEndNs_ = NowNs() + row_.eraseWindowUs * 1000ull;
      } else {
        BeginErase(NowNs());
      }
      return;
    case kBlockErase:
      eraseUnits_.clear();
      AddEraseUnit(row_.blocks, offset);
      eraseTiming_ = row_.blockErase;
      BeginErase(NowNs());
      return;
    default:
      return;
  }
}

void JedecPart::StartProgram(uint32_t offset, uint8_t data) {
  operation_ = Operation::Program;
  LeaveIdModeNow();
  programOffset_ = offset;
  programData_ = data;
  state_ = State::Busy;
  if (WriteLocked(offset)) {
    // The old value is written back and no failure is flagged, so the part returns to read mode
    // without DQ5.
    programValue_ = contents_[offset];
    fails_ = false;
    doneNs_ = DoneAt(NowNs(), kProtectedProgramNs);
    return;
  }
  programValue_ = Programmed(offset, data);
  // Old F0 programmed with 0F gives 00, which differs from the data and counts as a failure. A
  // part without DQ5 then ends in the normal time and simply reads back the wrong value.
  fails_ = programValue_ != data;
  const bool overruns = fails_ && row_.hasExceededTiming;
  doneNs_ = DoneAt(NowNs(), overruns ? MaximumNs(row_.byteProgram) : DurationNs(row_.byteProgram));
}

void JedecPart::AddEraseUnit(std::span<const EraseRegion> map, uint32_t offset) {
  EraseUnit unit;
  if (!UnitAt(map, offset, unit)) return;
  if (row_.bootBlockByChipEraseOnly && InTopBlock(unit.offset)) {
    // The datasheet: the sector erase command erases the main and parameter blocks; the boot
    // block is erased by chip erase alone.
    Violation("sector erase of the boot block at " + text::Hex(RomBase() + offset, 8) +
              ": this part erases it by chip erase only");
    return;
  }
  // A repeated sector is listed once, since the erase time is multiplied by the number of units.
  for (const EraseUnit& existing : eraseUnits_) {
    if (existing.offset == unit.offset) return;
  }
  eraseUnits_.push_back(unit);
}

void JedecPart::BeginErase(uint64_t startNs) {
  operation_ = Operation::Erase;
  LeaveIdModeNow();
  eraseBegun_ = true;
  state_ = State::Busy;
  // Protected units are left out; a chip erase leaves out the protected sectors inside it.
  std::vector<EraseUnit> kept;
  kept.reserve(eraseUnits_.size());
  const bool chip = eraseUnits_.size() == 1 && eraseUnits_[0].sizeBytes == row_.sizeBytes;
  if (chip) {
    const std::vector<EraseUnit> sectors = Units(row_.sectors.empty() ? row_.blocks : row_.sectors);
    for (const EraseUnit& unit : sectors) {
      if (!WriteLocked(unit.offset)) kept.push_back(unit);
    }
    // With nothing protected, the list goes back to the one whole-chip unit.
    if (kept.size() == sectors.size()) kept.assign(1, eraseUnits_[0]);
  } else {
    for (const EraseUnit& unit : eraseUnits_) {
      if (!WriteLocked(unit.offset)) kept.push_back(unit);
    }
  }
  eraseUnits_ = std::move(kept);
  // This also covers a command whose address added no unit.
  if (eraseUnits_.empty()) {
    fails_ = false;
    doneNs_ = DoneAt(startNs, kProtectedEraseNs);
    return;
  }
  fails_ = false;
  for (const EraseUnit& unit : eraseUnits_) fails_ = fails_ || EraseFails(unit);
  // The chip erase time already covers the whole array, even when protected sectors were left out.
  const uint64_t count = chip ? 1 : eraseUnits_.size();
  const bool overruns = fails_ && row_.hasExceededTiming;
  doneNs_ =
      DoneAt(startNs, overruns ? MaximumNs(eraseTiming_, count) : DurationNs(eraseTiming_, count));
}

void JedecPart::Finish() {
  if (operation_ == Operation::Program) {
    contents_[programOffset_] = programValue_;
  } else {
    // EraseCells skips sectors that fail, so the others still become FF when the operation ends in
    // Exceeded.
    for (const EraseUnit& unit : eraseUnits_) EraseCells(unit);
    eraseUnits_.clear();
  }
  state_ = fails_ && row_.hasExceededTiming ? State::Exceeded : State::Read;
}

}  // namespace vortline::sim

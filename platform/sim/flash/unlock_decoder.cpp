// The unlock-cycle sequence shared by the JEDEC-style families.
#include "platform/sim/flash/unlock_decoder.h"

namespace vortline::sim {

UnlockDecoder::Result UnlockDecoder::Feed(uint32_t offset, uint8_t value) {
  const State from = state_;
  state_ = State::Idle;
  switch (from) {
    case State::Idle:
      if (value == kUnlockByte1 && AtFirst(offset)) state_ = State::Unlock1;
      break;
    case State::Unlock1:
      if (value == kUnlockByte2 && AtSecond(offset)) state_ = State::Unlock2;
      break;
    case State::Unlock2:
      if (value == kSetupPrefix && AtFirst(offset) && !config_.setupCommands.empty()) {
        state_ = State::Setup;
        break;
      }
      return Accept(config_.commands, offset, value, /*afterSetup=*/false);
    case State::Setup:
      if (value == kUnlockByte1 && AtFirst(offset)) state_ = State::SetupUnlock1;
      break;
    case State::SetupUnlock1:
      if (value == kUnlockByte2 && AtSecond(offset)) state_ = State::SetupUnlock2;
      break;
    case State::SetupUnlock2:
      return Accept(config_.setupCommands, offset, value, /*afterSetup=*/true);
  }
  return Result{state_ == State::Idle ? Step::Broken : Step::Unlocking, 0, false};
}

UnlockDecoder::Result UnlockDecoder::Accept(const std::vector<UnlockCommand>& list, uint32_t offset,
                                            uint8_t value, bool afterSetup) {
  for (const UnlockCommand& command : list) {
    if (command.code == value && (command.anyAddress || AtFirst(offset))) {
      return Result{Step::Command, value, afterSetup};
    }
  }
  return Result{Step::Broken, 0, false};
}

}  // namespace vortline::sim

// The unlock cycles of the JEDEC-style command sets: AA to the first command address, 55 to the
// second, then the command byte to the first; commands behind the erase/setup prefix (80) take
// a second AA-55 pair before their final byte. The byte-program parts (29F, 39SF, 49F) and the
// page-write parts (29C, 29EE) share these cycles and differ in the commands they accept, so a
// family configures one decoder with its command addresses and its two command lists, and keeps
// only what happens after a command in its own state machine.
//
// The decoder sees the address bits the part decodes (the family's mask), so a part that
// decodes A10-A0 takes 5555/2AAA as 555/2AA, as on the board.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace vortline::sim {

inline constexpr uint8_t kUnlockByte1 = 0xAA;
inline constexpr uint8_t kUnlockByte2 = 0x55;
inline constexpr uint8_t kSetupPrefix = 0x80;

// One command byte a family takes, and where its final cycle must be written.
struct UnlockCommand {
  uint8_t code = 0;
  bool anyAddress = false;  // false: at the first command address; true: at any address (the
                            // sector or block the command names)
};

struct UnlockConfig {
  uint32_t address1 = 0x5555;
  uint32_t address2 = 0x2AAA;
  uint32_t mask = 0x7FFF;  // the address bits the part decodes for command cycles
  // Commands taken after AA-55; the setup prefix (80) is taken when `setupCommands` is not
  // empty and need not be listed.
  std::vector<UnlockCommand> commands;
  // Commands taken after AA-55-80-AA-55.
  std::vector<UnlockCommand> setupCommands;
};

class UnlockDecoder {
 public:
  enum class Step {
    Unlocking,  // the cycle was part of an unlock sequence, which goes on
    Command,    // the sequence ended in an accepted command (see Command, AfterSetup)
    Broken,     // the cycle does not fit: the decoder is idle again
  };
  struct Result {
    Step step = Step::Broken;
    uint8_t command = 0;
    bool afterSetup = false;  // the command came after the setup prefix
  };

  explicit UnlockDecoder(UnlockConfig config) : config_(std::move(config)) {}

  // One write cycle by offset from the part's first byte.
  Result Feed(uint32_t offset, uint8_t value);
  // Back to idle (a reset, a power loss, the end of a command the family took over).
  void Reset() { state_ = State::Idle; }

  bool Idle() const { return state_ == State::Idle; }
  // Past the setup prefix: a broken sequence here is never data, on any part.
  bool InSetup() const { return state_ >= State::Setup; }
  bool AtFirst(uint32_t offset) const {
    return (offset & config_.mask) == (config_.address1 & config_.mask);
  }
  bool AtSecond(uint32_t offset) const {
    return (offset & config_.mask) == (config_.address2 & config_.mask);
  }

 private:
  enum class State { Idle, Unlock1, Unlock2, Setup, SetupUnlock1, SetupUnlock2 };
  Result Accept(const std::vector<UnlockCommand>& list, uint32_t offset, uint8_t value,
                bool afterSetup);

  UnlockConfig config_;
  State state_ = State::Idle;
};

}  // namespace vortline::sim

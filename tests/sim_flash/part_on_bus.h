// A flash part decoded on a bus, driven with datasheet vocabulary: byte cycles at offsets from
// the part's first byte, unlock cycles at the part's own command addresses, waits on the
// virtual clock and bounded polls.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/bus.h"
#include "platform/sim/flash/catalogue.h"
#include "platform/sim/flash/flash_part.h"
#include "platform/sim/flash/part_factory.h"

namespace vortline::sim::testing {

class PartOnBus {
 public:
  explicit PartOnBus(std::string_view name, std::vector<FlashFault> faults = {},
                     std::vector<uint8_t> contents = {})
      : row_(FindFlashPart(name)) {
    EXPECT_NE(row_, nullptr) << name;
    std::string error;
    part_ = CreateFlashPart(*row_, std::move(contents), faults, error);
    EXPECT_NE(part_, nullptr) << error;
    bus_.SetInterruptsEnabled(false);
    part_->Attach(bus_);
  }

  Bus& GetBus() { return bus_; }
  FlashPart& Part() { return *part_; }
  const FlashPartRow& Row() const { return *row_; }

  uint8_t Read(uint32_t offset) {
    return static_cast<uint8_t>(bus_.ReadMemory(part_->RomBase() + offset, 1));
  }
  void Write(uint32_t offset, uint8_t value) {
    bus_.WriteMemory(part_->RomBase() + offset, 1, value);
  }
  uint8_t ReadRegister(uint32_t offset) {
    return static_cast<uint8_t>(bus_.ReadMemory(part_->RegisterBase() + offset, 1));
  }
  void WriteRegister(uint32_t offset, uint8_t value) {
    bus_.WriteMemory(part_->RegisterBase() + offset, 1, value);
  }

  // The command addresses the part decodes (5555/2AAA or 555/2AA).
  uint32_t First() const { return 0x5555 & row_->unlockMask; }
  uint32_t Second() const { return 0x2AAA & row_->unlockMask; }
  void Unlock() {
    Write(First(), 0xAA);
    Write(Second(), 0x55);
  }
  void Command(uint8_t command) {
    Unlock();
    Write(First(), command);
  }
  void EraseCommand(uint32_t offset, uint8_t command) {
    Command(0x80);
    Unlock();
    Write(command == 0x10 ? First() : offset, command);
  }
  void Program(uint32_t offset, uint8_t data) {
    Command(0xA0);
    Write(offset, data);
  }

  void WaitUs(uint64_t us) { bus_.Clock().AdvanceNs(us * 1000); }
  // Toggle-bit poll: read pairs until DQ6 stops toggling; false when it never does.
  bool PollToggle(uint32_t offset, uint64_t maxPairs = 10'000'000) {
    for (uint64_t i = 0; i < maxPairs; ++i) {
      const uint8_t a = Read(offset);
      const uint8_t b = Read(offset);
      if (((a ^ b) & 0x40) == 0) return true;
    }
    return false;
  }

  std::vector<ProtocolViolation> Violations() const { return bus_.Violations(); }
  bool Recorded(std::string_view fragment) const {
    for (const ProtocolViolation& v : bus_.Violations()) {
      if (v.what.find(fragment) != std::string::npos) return true;
    }
    return false;
  }

 private:
  Bus bus_;
  const FlashPartRow* row_ = nullptr;
  std::unique_ptr<FlashPart> part_;
};

inline std::vector<uint8_t> Filled(uint32_t sizeBytes, uint8_t value) {
  return std::vector<uint8_t>(sizeBytes, value);
}

inline FlashFault Fault(std::string_view text) {
  std::string error;
  const auto fault = ParseFault(text, error);
  EXPECT_TRUE(fault.has_value()) << error;
  return fault.value_or(FlashFault{});
}

}  // namespace vortline::sim::testing

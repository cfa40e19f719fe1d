// A machine over plain arrays for driver tests: low megabyte RAM, a vector table, shared blocks
// from the host heap, and a log of the set-up calls in the order they came. Allocations and
// mappings can be made to fail.
#pragma once

#include <array>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/machine/machine.h"

namespace vortline::testing {

class FakeMachine : public platform::Machine {
 public:
  FakeMachine() : low_(platform::kLowMemorySizeBytes) {
    for (unsigned i = 0; i < vectors.size(); ++i) {
      vectors[i] = {static_cast<uint16_t>(0x0100 + i), 0x00400000u + i * 0x10};
    }
  }

  // Failure settings.
  int failSharedAllocation = 0;  // the n-th AllocateShared (from 1) returns an empty block
  bool failConventional = false;
  bool refuseMapping = false;

  // What happened.
  std::array<platform::ProtectedVector, 256> vectors{};
  std::vector<std::string> log;  // set-up and tear-down calls, e.g. "SetVector 1B"
  int liveSharedBlocks = 0;
  bool conventionalHeld = false;
  int persistCalls = 0;
  std::vector<std::vector<uint8_t>> freedBlocks;  // contents of freed shared blocks, in order

  uint8_t Read8(uint32_t address) override { return address < low_.size() ? low_[address] : 0xFF; }
  uint16_t Read16(uint32_t address) override {
    return static_cast<uint16_t>(Read8(address) | (Read8(address + 1) << 8));
  }
  uint32_t Read32(uint32_t address) override {
    return Read16(address) | (static_cast<uint32_t>(Read16(address + 2)) << 16);
  }
  void Write8(uint32_t address, uint8_t value) override {
    if (address < low_.size()) low_[address] = value;
  }
  void Write16(uint32_t address, uint16_t value) override {
    Write8(address, static_cast<uint8_t>(value));
    Write8(address + 1, static_cast<uint8_t>(value >> 8));
  }
  void Write32(uint32_t address, uint32_t value) override {
    Write16(address, static_cast<uint16_t>(value));
    Write16(address + 2, static_cast<uint16_t>(value >> 16));
  }
  uint8_t* LowMemory() override { return low_.data(); }

  uint8_t In8(uint16_t) override { return 0xFF; }
  uint16_t In16(uint16_t) override { return 0xFFFF; }
  uint32_t In32(uint16_t) override { return 0xFFFFFFFF; }
  void Out8(uint16_t, uint8_t) override {}
  void Out16(uint16_t, uint16_t) override {}
  void Out32(uint16_t, uint32_t) override {}

  uint8_t PciFindDevice(uint16_t, uint16_t, uint16_t, uint8_t&, uint8_t&) override {
    return platform::kPciDeviceNotFound;
  }
  uint8_t PciWriteConfigDword(uint8_t, uint8_t, uint16_t, uint32_t) override {
    return platform::kPciSuccessful;
  }

  void DisableInterrupts() override { interrupts_ = false; }
  void EnableInterrupts() override { interrupts_ = true; }
  bool InterruptsEnabled() const override { return interrupts_; }
  uint64_t ReadMsr(uint32_t) override { return 0; }
  void WriteMsr(uint32_t, uint64_t) override {}

  bool AllocateConventional(uint16_t paragraphs, uint16_t& segment, uint16_t& selector) override {
    log.push_back("AllocateConventional " + Hex(paragraphs));
    if (failConventional) return false;
    segment = 0x2000;
    selector = 0x00A7;
    conventionalHeld = true;
    return true;
  }
  void FreeConventional(uint16_t selector) override {
    log.push_back("FreeConventional " + Hex(selector));
    conventionalHeld = false;
  }

  platform::ProtectedVector GetVector(uint8_t interrupt) override {
    log.push_back("GetVector " + Hex(interrupt));
    return vectors[interrupt];
  }
  void SetVector(uint8_t interrupt, platform::ProtectedVector vector) override {
    log.push_back("SetVector " + Hex(interrupt));
    vectors[interrupt] = vector;
  }

  bool MapPhysical(uint32_t physical, uint32_t sizeBytes, uint32_t& linear) override {
    log.push_back("MapPhysical " + Hex(physical) + " " + Hex(sizeBytes));
    if (refuseMapping) return false;
    linear = physical - 0x80000000u;  // anything but the physical address
    return true;
  }
  void UnmapPhysical(uint32_t linear) override { log.push_back("UnmapPhysical " + Hex(linear)); }

  platform::SharedBlock AllocateShared(uint32_t sizeBytes) override {
    log.push_back("AllocateShared " + Hex(sizeBytes));
    if (++sharedAllocations_ == failSharedAllocation) return {};
    auto storage = std::make_unique<std::vector<uint8_t>>(sizeBytes);
    platform::SharedBlock block{storage->data(), nextLinear_, sizeBytes};
    nextLinear_ += (sizeBytes + 0xFFFu) & ~0xFFFu;
    blocks_[block.host] = std::move(storage);
    ++liveSharedBlocks;
    return block;
  }
  void FreeShared(platform::SharedBlock& block) override {
    log.push_back("FreeShared " + Hex(block.sizeBytes));
    if (auto found = blocks_.find(block.host); found != blocks_.end()) {
      freedBlocks.push_back(std::move(*found->second));
      blocks_.erase(found);
      --liveSharedBlocks;
    }
    block = {};
  }
  uint32_t ShareHostBlock(void*, uint32_t) override { return 0x7FFF0000; }

  platform::ExecuteResult Execute(uint32_t, platform::Registers&,
                                  const platform::ExecuteBudget&) override {
    return {};
  }
  uint32_t ServiceEntryAddress() override { return 0x7FFE0000; }
  void SetServiceHandler(platform::ServiceHandler) override {}
  bool ResetRequested() const override { return false; }
  std::string ResetReason() const override { return {}; }
  bool Persist(std::string&) override {
    ++persistCalls;
    return true;
  }

  static std::string Hex(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", value);
    return text;
  }

 private:
  std::vector<uint8_t> low_;
  bool interrupts_ = true;
  int sharedAllocations_ = 0;
  uint32_t nextLinear_ = 0x40000000;
  std::map<uint8_t*, std::unique_ptr<std::vector<uint8_t>>> blocks_;
};

}  // namespace vortline::testing

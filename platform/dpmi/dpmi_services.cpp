// Vectors, conventional memory and shared blocks of an executor-backed machine.
#include "platform/dpmi/dpmi_services.h"

#include <cstdlib>
#include <cstring>

#include "platform/dpmi/zeroed_pages.h"

namespace vortline::platform {
namespace {

constexpr uint32_t kPageBytes = 0x1000;
// Conventional memory handed out by AllocateConventional: segments 0x1000-0x9FFF, above the
// interrupt table and DOS, below the video and BIOS areas.
constexpr uint32_t kConventionalFirstSegment = 0x1000;
constexpr uint32_t kConventionalEndSegment = 0xA000;
// The protected-mode vectors the host hands out before anyone replaces them.
constexpr uint16_t kHostCodeSelector = 0x0010;
constexpr uint32_t kHostVectorBase = 0x00100000;

}  // namespace

DpmiServices::DpmiServices() {
  for (unsigned i = 0; i < vectors_.size(); ++i) {
    vectors_[i] = ProtectedVector{kHostCodeSelector, kHostVectorBase + i * 16};
  }
}

DpmiServices::~DpmiServices() {
  for (auto& [guest, block] : shared_) {
    if (block.owned) FreeZeroedPages(block.host, block.sizeBytes);
  }
}

void DpmiServices::Attach(uint8_t* lowMemory, cpu::Executor& executor) {
  low_ = lowMemory;
  executor_ = &executor;
}

bool DpmiServices::AllocateConventional(uint16_t paragraphs, uint16_t& segment,
                                        uint16_t& selector) {
  if (paragraphs == 0) return false;
  // First fit over the free gaps between the blocks handed out so far.
  uint32_t candidate = kConventionalFirstSegment;
  bool moved = true;
  while (moved) {
    moved = false;
    for (const auto& [sel, block] : conventional_) {
      const uint32_t begin = block.segment;
      const uint32_t end = begin + block.paragraphs;
      if (candidate < end && candidate + paragraphs > begin) {
        candidate = end;
        moved = true;
      }
    }
  }
  if (candidate + paragraphs > kConventionalEndSegment) return false;
  segment = static_cast<uint16_t>(candidate);
  selector = nextSelector_;
  nextSelector_ = static_cast<uint16_t>(nextSelector_ + 8);
  conventional_[selector] = Conventional{segment, paragraphs};
  return true;
}

void DpmiServices::FreeConventional(uint16_t selector) {
  conventional_.erase(selector);
}

SharedBlock DpmiServices::AllocateShared(uint32_t sizeBytes) {
  if (sizeBytes == 0 || executor_ == nullptr) return {};
  const uint32_t rounded = (sizeBytes + kPageBytes - 1) & ~(kPageBytes - 1);
  uint8_t* host = AllocateZeroedPages(rounded);
  if (host == nullptr) return {};
  const uint32_t guest = executor_->MapHostBlock(host, rounded, cpu::Executor::BlockUse::Data);
  if (guest == 0) {
    FreeZeroedPages(host, rounded);
    return {};
  }
  shared_[guest] = Shared{host, rounded, true};
  return SharedBlock{host, guest, sizeBytes};
}

void DpmiServices::FreeShared(SharedBlock& block) {
  auto it = shared_.find(block.linear);
  if (it != shared_.end() && it->second.host == block.host) {
    executor_->UnmapHostBlock(it->first, it->second.sizeBytes);
    if (it->second.owned) FreeZeroedPages(it->second.host, it->second.sizeBytes);
    shared_.erase(it);
  }
  block = SharedBlock{};
}

uint32_t DpmiServices::ShareHostBlock(void* host, uint32_t sizeBytes) {
  if (auto it = sharedByHost_.find(host); it != sharedByHost_.end()) return it->second;
  if (executor_ == nullptr) return 0;
  const uint32_t rounded = (sizeBytes + kPageBytes - 1) & ~(kPageBytes - 1);
  const uint32_t guest = executor_->MapHostBlock(host, rounded);
  if (guest == 0) return 0;
  shared_[guest] = Shared{static_cast<uint8_t*>(host), rounded, false};
  sharedByHost_[host] = guest;
  return guest;
}

uint8_t* DpmiServices::HostByte(uint32_t address) {
  if (address < kLowMemorySizeBytes) return low_ + address;
  auto it = shared_.upper_bound(address);
  if (it == shared_.begin()) return nullptr;
  --it;
  const uint32_t offset = address - it->first;
  return offset < it->second.sizeBytes ? it->second.host + offset : nullptr;
}

uint32_t DpmiServices::Read(uint32_t address, unsigned widthBytes) {
  uint32_t value = 0;
  for (unsigned i = 0; i < widthBytes; ++i) {
    const uint8_t* p = HostByte(address + i);
    value |= uint32_t{p != nullptr ? *p : uint8_t{0xFF}} << (8 * i);
  }
  return value;
}

void DpmiServices::Write(uint32_t address, unsigned widthBytes, uint32_t value) {
  for (unsigned i = 0; i < widthBytes; ++i) {
    if (uint8_t* p = HostByte(address + i)) *p = static_cast<uint8_t>(value >> (8 * i));
  }
}

}  // namespace vortline::platform

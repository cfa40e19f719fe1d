// The DPMI-like services of a machine whose foreign code runs in the x86 executor, the same
// over the simulated PC and the real one: protected-mode vectors, conventional memory below
// 1 MB, blocks of memory shared with foreign code, and the system's view of the memory that is
// neither of the two physical windows (the low megabyte and the shared blocks).
#pragma once

#include <array>
#include <cstdint>
#include <map>

#include "platform/cpu/executor.h"
#include "platform/machine/machine.h"

namespace vortline::platform {

inline bool IsPhysicalWindowAddress(uint32_t address) {
  return address >= kRomWindowAddress ||
         (address >= kRegisterWindowAddress &&
          address - kRegisterWindowAddress < kPhysicalWindowSizeBytes);
}

class DpmiServices {
 public:
  DpmiServices();
  ~DpmiServices();
  DpmiServices(const DpmiServices&) = delete;
  DpmiServices& operator=(const DpmiServices&) = delete;

  // The machine's low megabyte and the executor that maps shared blocks; both outlive this.
  void Attach(uint8_t* lowMemory, cpu::Executor& executor);

  ProtectedVector GetVector(uint8_t interrupt) const { return vectors_[interrupt]; }
  void SetVector(uint8_t interrupt, ProtectedVector vector) { vectors_[interrupt] = vector; }

  bool AllocateConventional(uint16_t paragraphs, uint16_t& segment, uint16_t& selector);
  void FreeConventional(uint16_t selector);

  SharedBlock AllocateShared(uint32_t sizeBytes);
  void FreeShared(SharedBlock& block);
  uint32_t ShareHostBlock(void* host, uint32_t sizeBytes);

  // Memory outside the windows, little-endian: the low megabyte or a shared block; elsewhere
  // reads give all ones and writes are dropped.
  uint32_t Read(uint32_t address, unsigned widthBytes);
  void Write(uint32_t address, unsigned widthBytes, uint32_t value);

 private:
  // Host view of a byte in the low megabyte or a shared block, or null.
  uint8_t* HostByte(uint32_t address);

  struct Shared {
    uint8_t* host = nullptr;
    uint32_t sizeBytes = 0;
    bool owned = false;
  };
  struct Conventional {
    uint16_t segment = 0;
    uint16_t paragraphs = 0;
  };

  uint8_t* low_ = nullptr;
  cpu::Executor* executor_ = nullptr;
  std::array<ProtectedVector, 256> vectors_{};
  std::map<uint16_t, Conventional> conventional_;  // selector -> block
  uint16_t nextSelector_ = 0x0100;
  std::map<uint32_t, Shared> shared_;  // guest address -> block
  std::map<void*, uint32_t> sharedByHost_;
};

}  // namespace vortline::platform

// The IT8888 PCI-to-ISA bridge (PCI 1283:8888) as far as it routes the flash: a machine with
// two flash parts decodes one of them at the top of the address space, and which one follows
// the bridge's memory positive-decode window 0 (configuration dword 0x70).
//
// Window register layout used here: bit 31 enables the window, bits 26-24 give its size as
// 16 KB << n, bits 23-0 hold address bits 31-8 of its base. With the window enabled and
// covering the top byte of the address space (0xE5FFF800: 512 KB at 0xFFF80000, the value the
// program's configuration A writes), memory cycles there go to the ISA side of the bridge and
// part 1, the part behind the bridge, is decoded; otherwise (configuration B clears the window)
// the board's own part 2 is. The other configuration registers 0x50-0x77 are stored and read
// back but have no effect in this model; the second window at 0x74 (0xE3000E00: 128 KB at
// 0xE0000) would map the legacy BIOS segment, which the simulated machine keeps in RAM.
//
// Left out: the bridge's ISA cycles, I/O positive decode, DMA and retry timers.
#pragma once

#include <cstdint>

#include "platform/sim/flash/flash_part.h"
#include "platform/sim/pci.h"

namespace vortline::sim {

inline constexpr uint16_t kIt8888VendorId = 0x1283;
inline constexpr uint16_t kIt8888DeviceId = 0x8888;
inline constexpr uint8_t kIt8888FirstConfigRegister = 0x50;
inline constexpr uint8_t kIt8888LastConfigRegister = 0x77;
inline constexpr uint8_t kIt8888MemoryWindow0 = 0x70;

// Whether a memory-window register value routes the top of the address space to the bridge.
bool It8888WindowCoversTop(uint32_t windowRegister);

class It8888 {
 public:
  // Adds the bridge's function to `tree` at `where` and decodes part 2 (the register reset
  // state leaves the window closed). The bridge must not outlive the tree.
  It8888(Bus& bus, PciTree& tree, PciAddress where, FlashPart& part1, FlashPart& part2);
  ~It8888();
  It8888(const It8888&) = delete;
  It8888& operator=(const It8888&) = delete;

  // 0 while part 1 is decoded, 1 while part 2 is.
  unsigned DecodedPart() const { return decoded_; }

 private:
  void Route(const PciFunction& function);

  Bus& bus_;
  FlashPart& part1_;
  FlashPart& part2_;
  PciFunction* function_ = nullptr;
  unsigned decoded_ = 1;
};

}  // namespace vortline::sim

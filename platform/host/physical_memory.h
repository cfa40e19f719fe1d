// Physical memory of the real PC through /dev/mem: the ROM and register windows mapped into the
// process, and copies read out of the first megabyte.
//
// The windows are mapped uncached (O_SYNC): a flash part answers status and toggle reads that
// must reach the part every time. Every access is one load or store of exactly the width the
// caller asks for, since flash command cycles and lock registers are decoded by width.
//
// The kernel must let a process map the range: with CONFIG_IO_STRICT_DEVMEM (Debian's kernels)
// that takes `iomem=relaxed` on the kernel command line, and a kernel in lockdown (Secure Boot)
// refuses /dev/mem altogether.
#pragma once

#include <cstdint>
#include <string>

namespace vortline::platform::host {

class PhysicalMemory {
 public:
  ~PhysicalMemory();

  // Opens the memory device for reading and writing; false with a one-line reason.
  bool Open(const std::string& devicePath, std::string& error);

  // Maps [physical, physical + sizeBytes) (page-aligned); false with a one-line reason naming
  // the range. `what` names the range for that reason ("the ROM window").
  bool MapWindow(uint32_t physical, uint32_t sizeBytes, const char* what, std::string& error);

  // Reads `sizeBytes` at `physical` into `out` (a copy, for the first megabyte).
  bool Copy(uint32_t physical, uint8_t* out, uint32_t sizeBytes, std::string& error);

  // Access to a mapped window address; false when no window holds [address, address + width).
  bool Read(uint32_t address, unsigned widthBytes, uint32_t& value) const;
  bool Write(uint32_t address, unsigned widthBytes, uint32_t value) const;

 private:
  struct Window {
    uint32_t physical = 0;
    uint32_t sizeBytes = 0;
    volatile uint8_t* view = nullptr;
  };
  volatile uint8_t* Locate(uint32_t address, unsigned widthBytes) const;

  std::string path_;
  int fd_ = -1;
  Window windows_[2];
  unsigned windowCount_ = 0;
};

}  // namespace vortline::platform::host

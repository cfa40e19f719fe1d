// Page-aligned, zero-filled host memory for the blocks foreign code is given (the low megabyte,
// shared buffers), taken from the kernel as fresh pages: a page becomes resident only when it is
// first touched, so a 1 MB buffer holding a 256 KB image costs 256 KB.
#pragma once

#include <sys/mman.h>

#include <cstddef>
#include <cstdint>

namespace vortline::platform {

// Null when the memory cannot be had.
inline uint8_t* AllocateZeroedPages(size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  return p == MAP_FAILED ? nullptr : static_cast<uint8_t*>(p);
}

inline void FreeZeroedPages(void* p, size_t bytes) {
  if (p != nullptr) ::munmap(p, bytes);
}

}  // namespace vortline::platform

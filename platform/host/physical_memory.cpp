// /dev/mem windows and copies.
#include "platform/host/physical_memory.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>

namespace vortline::platform::host {
namespace {

std::string Range(uint32_t physical, uint32_t sizeBytes) {
  char text[48];
  std::snprintf(text, sizeof text, "0x%08" PRIX32 "-0x%08" PRIX32, physical,
                physical + (sizeBytes - 1));
  return text;
}

}  // namespace

PhysicalMemory::~PhysicalMemory() {
  for (unsigned i = 0; i < windowCount_; ++i) {
    ::munmap(const_cast<uint8_t*>(windows_[i].view), windows_[i].sizeBytes);
  }
  if (fd_ >= 0) ::close(fd_);
}

bool PhysicalMemory::Open(const std::string& devicePath, std::string& error) {
  path_ = devicePath;
  fd_ = ::open(devicePath.c_str(), O_RDWR | O_SYNC | O_CLOEXEC);
  if (fd_ < 0) {
    error = devicePath + ": cannot be opened for reading and writing (" + std::strerror(errno) +
            "); it needs root, and a kernel in lockdown (Secure Boot) refuses it";
    return false;
  }
  return true;
}

bool PhysicalMemory::MapWindow(uint32_t physical, uint32_t sizeBytes, const char* what,
                               std::string& error) {
  if (windowCount_ == 2) {
    error = std::string(what) + ": no room for a third window";
    return false;
  }
  void* view = ::mmap(nullptr, sizeBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_,
                      static_cast<off_t>(physical));
  if (view == MAP_FAILED) {
    error = path_ + ": " + what + " " + Range(physical, sizeBytes) + " cannot be mapped (" +
            std::strerror(errno) + "); the kernel needs iomem=relaxed on its command line";
    return false;
  }
  windows_[windowCount_++] = Window{physical, sizeBytes, static_cast<volatile uint8_t*>(view)};
  return true;
}

bool PhysicalMemory::Copy(uint32_t physical, uint8_t* out, uint32_t sizeBytes, std::string& error) {
  const ssize_t got = ::pread(fd_, out, sizeBytes, static_cast<off_t>(physical));
  if (got != static_cast<ssize_t>(sizeBytes)) {
    error = path_ + ": " + Range(physical, sizeBytes) + " cannot be read (" +
            (got < 0 ? std::strerror(errno) : "short read") + ")";
    return false;
  }
  return true;
}

volatile uint8_t* PhysicalMemory::Locate(uint32_t address, unsigned widthBytes) const {
  for (unsigned i = 0; i < windowCount_; ++i) {
    const Window& w = windows_[i];
    if (address >= w.physical && address - w.physical <= w.sizeBytes - widthBytes) {
      return w.view + (address - w.physical);
    }
  }
  return nullptr;
}

bool PhysicalMemory::Read(uint32_t address, unsigned widthBytes, uint32_t& value) const {
  volatile uint8_t* p = Locate(address, widthBytes);
  if (p == nullptr) return false;
  switch (widthBytes) {
    case 1:
      value = *p;
      break;
    case 2:
      value = *reinterpret_cast<volatile uint16_t*>(p);
      break;
    default:
      value = *reinterpret_cast<volatile uint32_t*>(p);
      break;
  }
  return true;
}

bool PhysicalMemory::Write(uint32_t address, unsigned widthBytes, uint32_t value) const {
  volatile uint8_t* p = Locate(address, widthBytes);
  if (p == nullptr) return false;
  switch (widthBytes) {
    case 1:
      *p = static_cast<uint8_t>(value);
      break;
    case 2:
      *reinterpret_cast<volatile uint16_t*>(p) = static_cast<uint16_t>(value);
      break;
    default:
      *reinterpret_cast<volatile uint32_t*>(p) = value;
      break;
  }
  return true;
}

}  // namespace vortline::platform::host

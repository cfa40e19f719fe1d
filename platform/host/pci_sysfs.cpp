// PCI configuration through the kernel's device files, and the mechanism #1 decode over them.
#include "platform/host/pci_sysfs.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace vortline::platform::host {
namespace {

constexpr uint32_t kConfigEnable = 0x80000000u;

bool ReadHexFile(const std::string& path, uint16_t& value) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) return false;
  unsigned parsed = 0;
  const bool ok = std::fscanf(file, "%x", &parsed) == 1 && parsed <= 0xFFFF;
  std::fclose(file);
  value = static_cast<uint16_t>(parsed);
  return ok;
}

}  // namespace

bool SysfsPci::Open(const std::string& devicesDirectory, std::string& error) {
  directory_ = devicesDirectory;
  DIR* dir = ::opendir(devicesDirectory.c_str());
  if (dir == nullptr) {
    error = devicesDirectory + ": cannot be read (" + std::strerror(errno) +
            "); PCI configuration goes through it (is /sys mounted?)";
    return false;
  }
  while (const dirent* entry = ::readdir(dir)) {
    unsigned domain = 0, bus = 0, device = 0, function = 0;
    char tail = 0;
    if (std::sscanf(entry->d_name, "%4x:%2x:%2x.%1x%c", &domain, &bus, &device, &function, &tail) !=
            4 ||
        domain != 0 || bus > 0xFF || device > 31 || function > 7) {
      continue;
    }
    PciFunction f;
    f.bus = static_cast<uint8_t>(bus);
    f.device = static_cast<uint8_t>(device);
    f.function = static_cast<uint8_t>(function);
    const std::string base = devicesDirectory + "/" + entry->d_name;
    if (!ReadHexFile(base + "/vendor", f.vendorId) || !ReadHexFile(base + "/device", f.deviceId)) {
      continue;
    }
    names_[f.Key()] = entry->d_name;
    functions_.push_back(f);
  }
  ::closedir(dir);
  std::sort(functions_.begin(), functions_.end(),
            [](const PciFunction& a, const PciFunction& b) { return a.Key() < b.Key(); });
  return true;
}

SysfsPci::~SysfsPci() {
  for (const auto& [key, fd] : files_) {
    if (fd >= 0) ::close(fd);
  }
}

const PciFunction* SysfsPci::Find(uint16_t vendorId, uint16_t deviceId, uint16_t index) const {
  for (const PciFunction& f : functions_) {
    if (f.vendorId != vendorId || f.deviceId != deviceId) continue;
    if (index == 0) return &f;
    --index;
  }
  return nullptr;
}

int SysfsPci::ConfigFile(uint8_t bus, uint8_t devFn) {
  const uint32_t key = uint32_t{bus} << 8 | devFn;
  if (auto it = files_.find(key); it != files_.end()) return it->second;
  int fd = -1;
  if (auto name = names_.find(key); name != names_.end()) {
    const std::string path = directory_ + "/" + name->second + "/config";
    fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    // A configuration space the kernel lets us read but not write still reads; its writes fail.
    if (fd < 0) {
      fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
      readOnly_[key] = fd >= 0;
    }
  }
  files_[key] = fd;
  return fd;
}

uint32_t SysfsPci::Read(uint8_t bus, uint8_t devFn, uint8_t reg, unsigned widthBytes) {
  const uint32_t allOnes = widthBytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * widthBytes)) - 1;
  const int fd = ConfigFile(bus, devFn);
  uint32_t value = 0;
  if (fd < 0 || ::pread(fd, &value, widthBytes, reg) != static_cast<ssize_t>(widthBytes)) {
    return allOnes;
  }
  return value & allOnes;
}

bool SysfsPci::Write(uint8_t bus, uint8_t devFn, uint8_t reg, unsigned widthBytes, uint32_t value) {
  const uint32_t key = uint32_t{bus} << 8 | devFn;
  auto name = names_.find(key);
  if (name == names_.end()) return true;  // no function there: the write goes nowhere
  const int fd = ConfigFile(bus, devFn);
  const bool readOnly = readOnly_[key];
  if (fd >= 0 && !readOnly &&
      ::pwrite(fd, &value, widthBytes, reg) == static_cast<ssize_t>(widthBytes)) {
    return true;
  }
  const std::string why = readOnly ? "opened for reading only"
                          : fd < 0 ? "cannot be opened"
                                   : std::strerror(errno);
  if (refusedWrite_.empty()) {
    char text[64];
    std::snprintf(text, sizeof text, "register 0x%02X of %02x:%02x.%x (%u bytes)", reg, bus,
                  devFn >> 3, devFn & 7, widthBytes);
    refusedWrite_ =
        std::string(text) + " through " + directory_ + "/" + name->second + "/config: " + why;
  }
  return false;
}

std::string SysfsPci::TakeRefusedWrite() {
  std::string refused;
  refused.swap(refusedWrite_);
  return refused;
}

bool ConfigMechanism1::In(uint16_t port, unsigned widthBytes, uint32_t& value) {
  if (port == kAddressPort && widthBytes == 4) {
    value = address_;
    return true;
  }
  if (port < kDataPort || port > kDataPort + 3) return false;
  const uint32_t allOnes = widthBytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * widthBytes)) - 1;
  if ((address_ & kConfigEnable) == 0) {
    value = allOnes;
    return true;
  }
  value = pci_.Read(static_cast<uint8_t>(address_ >> 16), static_cast<uint8_t>(address_ >> 8),
                    static_cast<uint8_t>((address_ & 0xFC) + (port - kDataPort)), widthBytes);
  return true;
}

bool ConfigMechanism1::Out(uint16_t port, unsigned widthBytes, uint32_t value) {
  if (port == kAddressPort && widthBytes == 4) {
    address_ = value;
    return true;
  }
  if (port < kDataPort || port > kDataPort + 3) return false;
  if ((address_ & kConfigEnable) != 0) {
    pci_.Write(static_cast<uint8_t>(address_ >> 16), static_cast<uint8_t>(address_ >> 8),
               static_cast<uint8_t>((address_ & 0xFC) + (port - kDataPort)), widthBytes, value);
  }
  return true;
}

}  // namespace vortline::platform::host

// A kernel PCI device tree as /sys/bus/pci/devices lays it out, for the real-PC machine's tests:
// one directory per function with its vendor and device files and its configuration space.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace vortline::platform::host::testing {

inline void WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// The function `name` (such as "0000:00:07.0") under `devices`: its IDs and class code (base
// class and subclass) in the header, and every register from 0x40 on holding its own number.
// Returns the directory, so a test can change the configuration space afterwards.
inline std::filesystem::path AddFakePciFunction(const std::filesystem::path& devices,
                                                const std::string& name, uint16_t vendor,
                                                uint16_t device, uint16_t cls = 0,
                                                int registerAt4E = -1) {
  const std::filesystem::path dir = devices / name;
  char text[16];
  std::snprintf(text, sizeof text, "0x%04x\n", vendor);
  WriteFile(dir / "vendor", text);
  std::snprintf(text, sizeof text, "0x%04x\n", device);
  WriteFile(dir / "device", text);
  std::string config(256, '\0');
  config[0] = static_cast<char>(vendor);
  config[1] = static_cast<char>(vendor >> 8);
  config[2] = static_cast<char>(device);
  config[3] = static_cast<char>(device >> 8);
  config[0x0A] = static_cast<char>(cls);
  config[0x0B] = static_cast<char>(cls >> 8);
  for (int reg = 0x40; reg < 0x100; ++reg) config[reg] = static_cast<char>(reg);
  if (registerAt4E >= 0) config[0x4E] = static_cast<char>(registerAt4E);
  WriteFile(dir / "config", config);
  return dir;
}

}  // namespace vortline::platform::host::testing

// The board checks of the real-PC machine: chassis, firmware, flash interface, board table.
#include "platform/host/board_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <fstream>

namespace vortline::platform::host {
namespace {

constexpr uint16_t kIntel = 0x8086;
constexpr uint32_t kClassHostBridge = 0x0600;  // base class and subclass
constexpr uint32_t kClassIsaBridge = 0x0601;
constexpr uint32_t kClassOtherBridge = 0x0680;

// SMBIOS chassis types of computers that carry their own power and usually an embedded
// controller sharing the flash part: portable, laptop, notebook, hand held, docking station,
// sub notebook, tablet, convertible, detachable.
constexpr int kPortableChassis[] = {8, 9, 10, 11, 12, 14, 30, 31, 32};

// Intel ISA and LPC bridges from before the ICH6, none of which has an SPI controller: the PIIX
// family, the 440MX, and the ICH to ICH5 with their mobile and server variants. An Intel LPC
// bridge at device 31 that is not one of these is an ICH6 or later, whose BIOS is almost always
// on an SPI part behind its SPIBAR.
constexpr uint16_t kIntelBridgesWithoutSpi[] = {0x122E, 0x7000, 0x7110, 0x7198, 0x2410, 0x2420,
                                                0x2440, 0x244C, 0x2450, 0x2480, 0x248C, 0x24C0,
                                                0x24CC, 0x24D0, 0x24DC, 0x25A1};
// The AMD and ATI south bridges from the SB600 on, which fetch the BIOS over SPI.
constexpr sim::PciIds kAmdSpiBridges[] = {
    {0x1002, 0x438D}, {0x1002, 0x439D}, {0x1022, 0x780E}, {0x1022, 0x790E}};

std::string Ids(uint16_t vendor, uint16_t device) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", vendor, device);
  return text;
}

std::string Location(const PciFunction& f) {
  char text[16];
  std::snprintf(text, sizeof text, "%02x:%02x.%x", f.bus, f.device, f.function);
  return text;
}

uint32_t ClassOf(SysfsPci& pci, const PciFunction& f) {
  return pci.Read(f.bus, f.DevFn(), 0x08, 4) >> 16;  // base class and subclass
}

const PciFunction* FirstOfClass(SysfsPci& pci, uint32_t classCode) {
  for (const PciFunction& f : pci.Functions()) {
    if (ClassOf(pci, f) == classCode) return &f;
  }
  return nullptr;
}

std::string PortableChassis(const BoardPaths& paths) {
  std::ifstream file(paths.chassisType);
  int type = 0;
  if (!(file >> type)) return {};
  if (std::find(std::begin(kPortableChassis), std::end(kPortableChassis), type) ==
      std::end(kPortableChassis)) {
    return {};
  }
  return "this computer is a portable one (SMBIOS chassis type " + std::to_string(type) + " in " +
         paths.chassisType +
         "): its flash part is usually shared with an embedded controller this program cannot "
         "stop, and a write can leave it without power control or keyboard; use the maker's "
         "own BIOS update tool for this machine";
}

std::string BootedByUefi(const BoardPaths& paths) {
  struct stat st {};
  if (::stat(paths.efiDirectory.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return {};
  return "this computer was booted by UEFI firmware (" + paths.efiDirectory +
         " exists): its firmware is not a BIOS image this program knows, and it is updated "
         "through the firmware's own capsule mechanism; use fwupd or the maker's update tool";
}

std::string SpiFlash(SysfsPci& pci) {
  for (const PciFunction& f : pci.Functions()) {
    const uint32_t cls = ClassOf(pci, f);
    if (cls != kClassIsaBridge) continue;
    const bool intelIch6OrLater =
        f.vendorId == kIntel && f.bus == 0 && f.device == 31 &&
        std::find(std::begin(kIntelBridgesWithoutSpi), std::end(kIntelBridgesWithoutSpi),
                  f.deviceId) == std::end(kIntelBridgesWithoutSpi);
    const bool amdSpi = std::find(std::begin(kAmdSpiBridges), std::end(kAmdSpiBridges),
                                  sim::PciIds{f.vendorId, f.deviceId}) != std::end(kAmdSpiBridges);
    if (!intelIch6OrLater && !amdSpi) continue;
    return "this board's south bridge " + Ids(f.vendorId, f.deviceId) + " at " + Location(f) +
           (intelIch6OrLater ? " is an Intel ICH6 or later" : " is an AMD SB600 or later") +
           ", whose BIOS sits on an SPI part behind its SPI controller, which no module of this "
           "program drives; use an SPI flashing tool that knows this chipset (flashrom) or an "
           "external programmer";
  }
  return {};
}

}  // namespace

HostBoardCheck CheckHostBoard(const BoardPaths& paths, SysfsPci& pci, const HostOptions& options) {
  HostBoardCheck check;
  const struct {
    std::string line;
    int status;
  } refusals[] = {
      {PortableChassis(paths), kExitPortableChassis},
      {BootedByUefi(paths), kExitBootedByUefi},
      {SpiFlash(pci), kExitSpiFlash},
  };
  for (const auto& r : refusals) {
    if (r.line.empty()) continue;
    if (!options.riskBrickedBoard) {
      check.refusalStatus = r.status;
      check.refusal = "refused: " + r.line + " (" + kRiskSetting + "=1 goes on regardless)";
      return check;
    }
    check.notes.push_back(std::string("going on because ") + kRiskSetting + "=1, although " +
                          r.line);
  }

  std::vector<sim::PciIds> present;
  for (const PciFunction& f : pci.Functions()) present.push_back({f.vendorId, f.deviceId});
  check.board = sim::FindBoardByIds(present);
  if (check.board != nullptr) {
    for (const PciFunction& f : pci.Functions()) {
      if (sim::PciIds{f.vendorId, f.deviceId} == check.board->southBridge) {
        check.southBridge = f;
        break;
      }
    }
    check.chipsetModuleAllowed = true;
    return check;
  }
  const PciFunction* host = FirstOfClass(pci, kClassHostBridge);
  const PciFunction* south = FirstOfClass(pci, kClassIsaBridge);
  if (south == nullptr) south = FirstOfClass(pci, kClassOtherBridge);
  std::string found = "host bridge " + (host ? Ids(host->vendorId, host->deviceId) : "none") +
                      ", south bridge " + (south ? Ids(south->vendorId, south->deviceId) : "none");
  check.chipsetModuleAllowed = options.riskBrickedBoard;
  if (options.riskBrickedBoard) {
    check.notes.push_back(found + ": in no row of the board table; going on because " +
                          kRiskSetting +
                          "=1: the chipset module of the host bridge's vendor will run, and "
                          "nothing can check that its write enable took");
  } else {
    check.notes.push_back(found +
                          ": in no row of the board table (docs/hardware.md), so no "
                          "chipset module runs (" +
                          kRiskSetting + "=1 lets the module of the host bridge's vendor run)");
  }
  return check;
}

std::string WriteEnableMismatch(const HostBoardCheck& check, uint8_t value, bool open) {
  if (check.board == nullptr) return {};
  const sim::WriteEnableRegister& we = check.board->writeEnable;
  const bool set = (value & we.bits) == we.bits;
  const bool clear = (value & we.bits) == 0;
  if (open ? set : clear) return {};
  char reg[64];
  if (we.space == sim::WriteEnableRegister::Space::IoPort) {
    std::snprintf(reg, sizeof reg, "port 0x%X", we.reg);
  } else {
    std::snprintf(reg, sizeof reg, "register 0x%02X of %s", we.reg,
                  Location(check.southBridge).c_str());
  }
  char line[320];
  std::snprintf(line, sizeof line,
                "the write enable did not take: after the chipset module %s the write path, "
                "%s (%s) reads 0x%02X, bits 0x%02X %s",
                open ? "opened" : "closed", reg, check.board->name.c_str(), value, we.bits,
                open ? "clear; nothing has been erased or written"
                     : "still set; the flash part may stay writable until the board is reset");
  return line;
}

}  // namespace vortline::platform::host

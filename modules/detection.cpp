// Bridge scan and module detection.
#include "modules/detection.h"

#include "modules/routine_call.h"

namespace vortline::modules {

namespace {

constexpr uint32_t PciAddress(unsigned bus, unsigned device, unsigned function) {
  return 0x80000000u | (bus << 16) | (device << 11) | (function << 8);
}

BridgeIdentity FromScan(const ClassScan& scan) {
  return BridgeIdentity{scan.vendorId, scan.deviceId, scan.configAddress};
}

}  // namespace

bool ScanPciClass(platform::Machine& machine, ClassScan& scan) {
  for (unsigned bus = 0; bus + 2 <= scan.busLimit; ++bus) {
    for (unsigned device = 0; device < 32; ++device) {
      for (unsigned function = 0; function < 8; ++function) {
        const uint32_t address = PciAddress(bus, device, function);
        const uint32_t ids = ReadPciConfig(machine, address, 4);
        if (ids == 0xFFFFFFFFu) continue;
        if ((ReadPciConfig(machine, address | 0x08, 4) >> 8) != scan.classCode) continue;
        scan.configAddress = address;
        scan.vendorId = static_cast<uint16_t>(ids);
        scan.deviceId = static_cast<uint16_t>(ids >> 16);
        return true;
      }
    }
  }
  return false;
}

void IdentifyBridges(ModuleSystem& system, const DetectionInputs& inputs) {
  platform::Machine& machine = *system.machine;
  ClassScan host{.classCode = kClassHostBridge};
  ScanPciClass(machine, host);
  system.services.hostBridge = FromScan(host);
  ClassScan south{.classCode = kClassIsaBridge};
  ScanPciClass(machine, south);
  system.services.southBridge = FromScan(south);
  DetectModules(system, DetectMode::DetectChipset, inputs);
  if (!system.selection.chipsetFound) {
    ClassScan other{.classCode = kClassOtherBridge};
    ScanPciClass(machine, other);
    system.services.southBridge = FromScan(other);
  }
}

void DetectModules(ModuleSystem& system, DetectMode mode, const DetectionInputs& inputs) {
  if (!inputs.hardwareProbeEnabled) return;
  Selection& sel = system.selection;
  sel.chipsetFound = false;
  sel.flashFound = false;
  const CollectionHeader header = ReadCollectionHeader(system.collection.data());
  if (header.chipsetCount == 0) return;

  if (mode == DetectMode::DetectFlash) {
    sel.chipsetFound = true;
  } else if (system.machine->ChipsetModuleAllowed()) {
    const uint16_t hostVendor = system.services.hostBridge.vendorId;
    WalkCollection(system.collection, [&](const WalkedModule& m) {
      if (!m.header.IsChipset() || m.header.vendorId != hostVendor) return true;
      sel.selectedChipset = m.offset;
      sel.detectedChipset = m.offset;
      BindModule(system, m.offset, inputs.flashSwitches);
      sel.chipsetFound = true;
      return false;
    });
  }
  if (mode == DetectMode::DetectChipset) return;
  if (header.flashCount == 0 || !sel.chipsetFound) return;

  platform::Machine& machine = *system.machine;
  machine.MarkFlashPhase(platform::FlashPhase::Detection);
  // One bracket for every identify routine tried.
  const InterruptsOff quiet(machine);
  WritePathScope path(system, inputs.bff);
  WalkCollection(system.collection, [&](const WalkedModule& m) {
    if (!m.header.IsFlash()) return true;
    if (inputs.image384K && m.header.SizeUnits() != k384KSizeUnits) return true;
    // Every read of the part goes through the 1 MB window into 1 MB buffers; a larger part
    // would be read from below the window and past the end of those buffers.
    if (m.header.SizeUnits() > kMaxSizeUnits) return true;
    BindModule(system, m.offset, inputs.flashSwitches);
    const ModuleCallResult identified = CallModule(system, m.header.entryA, m.offset);
    if (machine.ResetRequested()) return false;
    if (!identified.Ok() || identified.ax == 0) return true;
    sel.selectedFlash = m.offset;
    sel.detectedFlash = m.offset;
    sel.flashFound = true;
    return false;
  });
}

}  // namespace vortline::modules

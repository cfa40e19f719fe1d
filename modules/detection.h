// Finding the board's bridges on the PCI bus and choosing the chipset module and the flash-part
// module the rest of the system uses.
//
// The chipset module is the first chipset module in chain order whose vendorId is the host
// bridge's vendor ID (device IDs are the module's own business). The flash-part module is the
// first flash-part module in chain order whose identify routine answers nonzero, asked with the
// write path open and interrupts off; with a 384 KB BIOS file only the 384 KB modules
// (sizeUnits 6) are asked. A module whose part would not fit the 1 MB ROM window (sizeUnits
// above 16) is never asked: no read of the part could hold it.
#pragma once

#include <cstdint>

#include "modules/invocation.h"
#include "modules/module_system.h"

namespace vortline::modules {

// PCI class codes (base class, subclass, programming interface).
inline constexpr uint32_t kClassHostBridge = 0x060000;
inline constexpr uint32_t kClassIsaBridge = 0x060100;
inline constexpr uint32_t kClassOtherBridge = 0x068000;
inline constexpr uint8_t kScanBusLimit = 255;
inline constexpr uint8_t k384KSizeUnits = 6;
inline constexpr uint8_t kMaxSizeUnits = 16;  // 1 MB, the whole ROM window

// In/out record of ScanPciClass.
struct ClassScan {
  uint8_t busLimit = kScanBusLimit;  // buses 0 to busLimit - 2 are scanned
  uint32_t classCode = 0;
  uint32_t configAddress = 0;  // out
  uint16_t vendorId = 0;       // out
  uint16_t deviceId = 0;       // out
};

// Every function (all eight of every device) of buses 0 to limit - 2, in ascending order,
// through configuration mechanism #1; the first whose 24-bit class code matches fills the
// outputs. False, outputs untouched, when none does.
bool ScanPciClass(platform::Machine& machine, ClassScan& scan);

enum class DetectMode { DetectAll = 0, DetectChipset = 1, DetectFlash = 2 };

// What detection takes from the driver's run state.
struct DetectionInputs {
  bool hardwareProbeEnabled = true;
  bool image384K = false;
  uint32_t flashSwitches = 0;  // the live switch word, bound into every module asked
  BffHooks bff;
};

// Host bridge (class 0x060000) and south bridge (0x060100) into the service state, then
// chipset-only detection; when no chipset module matched, the first "other bridge"
// (0x068000) becomes the south bridge.
void IdentifyBridges(ModuleSystem& system, const DetectionInputs& inputs);

// DetectAll: chipset module, then flash part. DetectChipset: the chipset module only.
// DetectFlash: keeps the selected chipset module and identifies the part through it.
// Does nothing at all when the hardware probe is disabled.
void DetectModules(ModuleSystem& system, DetectMode mode, const DetectionInputs& inputs);

}  // namespace vortline::modules

// The ITE8888 bridge configurations and the /L and /X transfers between its two flash parts.
#include "update/ite_transfer.h"

#include <cstring>
#include <span>

#include "driver/call_sites.h"
#include "driver/messages.h"
#include "driver/startup.h"
#include "modules/module_system.h"
#include "update/rom_read.h"
#include "update/write_path.h"

namespace vortline::update {
namespace {

namespace fs = driver::flash_switch;
constexpr uint16_t kIteVendorId = 0x1283;
constexpr uint16_t kIteDeviceId = 0x8888;

void Apply(platform::Machine& machine, uint8_t bus, uint8_t devFn,
           std::span<const PciConfigWrite> list) {
  for (const PciConfigWrite& w : list) {
    if (w.reg == kIteListEnd) break;
    machine.PciWriteConfigDword(bus, devFn, w.reg, w.value);  // the status is not examined
  }
}

// The switch's first steps: NoMenu and IteTransfer on, KeepDmiData off (the DMI data of one
// part means nothing to the other).
void BeginTransfer(driver::Program& program) {
  program.run.noMenu = true;
  program.run.iteTransfer = true;
  program.run.flashSwitches &= ~fs::kKeepDmiData;
}

bool ModulesAvailable(driver::Program& program) {
  const modules::Selection& s = modules::ProgramModuleSystem().selection;
  if (!s.chipsetFound) {
    driver::ReportNotice(program.console, driver::message::kChipsetNotAvailable);
  }
  if (!s.flashFound) {
    driver::ReportNotice(program.console, driver::message::kFlashPartNotAvailable);
    driver::ReportNotice(program.console, driver::message::kCheckIteJumpers);
  }
  return s.chipsetFound && s.flashFound;
}

// Reads the part into RomImage and writes it to the transfer file, twice over for a 256 KB part
// when `doubleSmallPart`. False when the file could not be created (nothing more happens then).
bool SaveToTransferFile(driver::Program& program, bool doubleSmallPart) {
  const uint32_t partSize = SelectedFlashHeader().PartSizeBytes();
  program.run.loadFileName.Set(kIteTransferFile);
  program.run.saveFileName.Set(kIteTransferFile);
  ReadFlashRom(program, partSize, program.system.romImage.host);
  std::FILE* file = CreateRomFile(kIteTransferFile);
  if (file == nullptr) {
    driver::ReportError(program.console, driver::ErrorCode::FileCreation);
    return false;
  }
  program.console.Printf("%s", driver::MessageText(driver::message::kSavingSystemBios));
  uint8_t* rom = program.system.romImage.host;
  uint32_t count = partSize;
  if (doubleSmallPart && partSize == 0x40000) {
    // The same 256 KB twice, so that the file also serves a 512 KB part as a whole image.
    std::memcpy(rom + partSize, rom, partSize);
    count = 2 * partSize;
  }
  const driver::ErrorCode written = WriteRomFile(file, kIteTransferFile, rom, count);
  driver::ClearLine(program.console);
  if (written != driver::ErrorCode::Pass) {
    driver::ReportError(program.console, written);
  } else {
    driver::ReportNotice(program.console, driver::message::kBiosSaved);
  }
  return true;
}

// The flash part seen under the new configuration, through the chipset module kept; the run
// that follows flashes the file into it.
void RedetectFlash(driver::Program& program) {
  driver::DetectFlash(program);
  program.run.flashSwitches |= fs::kAuto;
}

}  // namespace

bool IteSelect(platform::Machine& machine, int configuration) {
  uint8_t bus = 0;
  uint8_t devFn = 0;
  if (machine.PciFindDevice(kIteDeviceId, kIteVendorId, 0, bus, devFn) !=
      platform::kPciSuccessful) {
    return false;
  }
  if (configuration == 0) Apply(machine, bus, devFn, kIteConfigA);
  if (configuration == 1) Apply(machine, bus, devFn, kIteConfigB);
  return true;
}

void IteLoadTransfer(driver::Program& program) {
  BeginTransfer(program);
  if (!IteSelect(program.machine, 0)) {
    driver::ReportNotice(program.console, driver::message::kNoIte8888);
    return;
  }
  if (!ModulesAvailable(program)) return;
  if (!SaveToTransferFile(program, false)) return;
  IteSelect(program.machine, 1);
  RedetectFlash(program);
}

void IteSaveTransfer(driver::Program& program) {
  BeginTransfer(program);
  if (!ModulesAvailable(program)) return;
  if (!IteSelect(program.machine, 1)) {
    driver::ReportNotice(program.console, driver::message::kNoIte8888);
    return;
  }
  if (!SaveToTransferFile(program, true)) return;
  IteSelect(program.machine, 0);
  RedetectFlash(program);
}

}  // namespace vortline::update

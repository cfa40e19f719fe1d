// The ITE8888 bridge configurations and the /L and /X transfers between its two flash parts.
#include "update/ite_transfer.h"

#include <cstring>
#include <span>

#include "modules/module_system.h"
#include "run/console_helpers.h"
#include "run/detection.h"
#include "run/messages.h"
#include "update/rom_read.h"
#include "update/write_path.h"

namespace vortline::update {
namespace {

namespace fs = run::flash_switch;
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
void BeginTransfer(run::Program& program) {
  program.run.noMenu = true;
  program.run.iteTransfer = true;
  program.run.flashSwitches &= ~fs::kKeepDmiData;
}

// A transfer that cannot take place is the run's result (printed lines as before): missing
// modules give their error numbers, a missing bridge exit status 1.
bool ModulesAvailable(run::Program& program) {
  const modules::Selection& s = program.modules.selection;
  if (!s.chipsetFound) {
    program.run.result = run::ErrorCode::ChipsetNotAvailable;
    run::ReportNotice(program.console, run::message::kChipsetNotAvailable);
  }
  if (!s.flashFound) {
    program.run.result = run::ErrorCode::FlashPartNotAvailable;
    run::ReportNotice(program.console, run::message::kFlashPartNotAvailable);
    run::ReportNotice(program.console, run::message::kCheckIteJumpers);
  }
  return s.chipsetFound && s.flashFound;
}

void ReportNoBridge(run::Program& program) {
  program.run.iteBridgeMissing = true;
  run::ReportNotice(program.console, run::message::kNoIte8888);
}

// Reads the part into RomImage and writes it to the transfer file, twice over for a 256 KB part
// when `doubleSmallPart`. False when the file could not be created (nothing more happens then).
bool SaveToTransferFile(run::Program& program, bool doubleSmallPart) {
  const uint32_t partSize = SelectedFlashHeader(program).PartSizeBytes();
  program.run.loadFileName.Set(run::kIteTransferFile);
  program.run.saveFileName.Set(run::kIteTransferFile);
  if (!ReadFlashRom(program, partSize, program.system.romImage.host)) return false;
  std::FILE* file = CreateRomFile(run::kIteTransferFile, "the transfer file");
  if (file == nullptr) {
    program.run.result = run::ErrorCode::FileCreation;
    run::ReportError(program.console, run::ErrorCode::FileCreation);
    return false;
  }
  program.console.Printf("%s", run::MessageText(run::message::kSavingSystemBios));
  uint8_t* rom = program.system.romImage.host;
  uint32_t count = partSize;
  if (doubleSmallPart && partSize == 0x40000) {
    // The same 256 KB twice, so that the file also serves a 512 KB part as a whole image.
    std::memcpy(rom + partSize, rom, partSize);
    count = 2 * partSize;
  }
  const run::ErrorCode written =
      WriteRomFile(file, run::kIteTransferFile, rom, count, "the transfer file");
  run::ClearLine(program.console);
  if (written != run::ErrorCode::Pass) {
    // The file is gone (a partial file is removed): there is nothing to flash from.
    program.run.result = written;
    run::ReportError(program.console, written);
    return false;
  }
  run::ReportNotice(program.console, run::message::kBiosSaved);
  return true;
}

// The flash part seen under the new configuration is identified again, through the chipset
// module kept; the run that follows flashes the file into it.
void RedetectRoutedPart(run::Program& program) {
  run::RedetectFlash(program);
  if (program.Ended()) return;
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

void IteLoadTransfer(run::Program& program) {
  BeginTransfer(program);
  if (!IteSelect(program.machine, 0)) {
    ReportNoBridge(program);
    return;
  }
  if (!ModulesAvailable(program)) return;
  if (!SaveToTransferFile(program, false)) return;
  IteSelect(program.machine, 1);
  RedetectRoutedPart(program);
}

void IteSaveTransfer(run::Program& program) {
  BeginTransfer(program);
  if (!ModulesAvailable(program)) return;
  if (!IteSelect(program.machine, 1)) {
    ReportNoBridge(program);
    return;
  }
  if (!SaveToTransferFile(program, true)) return;
  IteSelect(program.machine, 0);
  RedetectRoutedPart(program);
}

}  // namespace vortline::update

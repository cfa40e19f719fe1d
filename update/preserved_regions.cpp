// DMI carry-over of both BIOS families, CMOS clearing and the board reset after an update.
#include "update/preserved_regions.h"

#include <algorithm>
#include <cstring>

#include "image/image_layout.h"
#include "image/running_bios.h"
#include "modules/invocation.h"
#include "modules/module_system.h"
#include "update/rom_read.h"

namespace vortline::update {
namespace {

constexpr uint32_t k384KDmiQuendalOffset = 0x4C000;
constexpr uint32_t kDmiAreaHeaderBytes = 16;

bool Fits(uint64_t offset, uint64_t count, uint64_t size) {
  return offset <= size && count <= size - offset;
}

}  // namespace

bool KeepDmiQuendal(std::span<const uint8_t> runningMemory, std::span<const uint8_t> rom,
                    std::span<uint8_t> file, uint32_t partSizeBytes, bool image384K) {
  rom = rom.first(std::min<size_t>(rom.size(), partSizeBytes));
  const std::span<const uint8_t> fileView(file.data(),
                                          std::min<size_t>(file.size(), partSizeBytes));
  const auto romId = image::FindQuendalSignature(rom);
  const auto fileId = image::FindQuendalSignature(fileView);
  if (!romId || !fileId) return false;
  // The four bytes behind the eight signature bytes name the BIOS line; DMI data is only
  // carried between images of the same line.
  if (std::memcmp(rom.data() + *romId + 8, fileView.data() + *fileId + 8, 4) != 0) return false;
  const auto descriptor = image::FindDmiDescriptor(runningMemory, 0);
  if (!descriptor) return false;
  const uint32_t offset = image384K
                              ? k384KDmiQuendalOffset
                              : static_cast<uint32_t>(descriptor->areaAddress + partSizeBytes);
  if (!Fits(offset, kDmiAreaHeaderBytes, partSizeBytes)) return false;
  const uint32_t areaBytes =
      uint32_t{static_cast<uint16_t>(rom[offset + 6] | rom[offset + 7] << 8)} * 16;
  // An area or a copy reaching past the part would take bytes that are not the board's data
  // (or write past the image): such a descriptor is not used.
  if (!Fits(offset, areaBytes, partSizeBytes) ||
      !Fits(offset, descriptor->lengthBytes, partSizeBytes)) {
    return false;
  }
  if (image::WordSum16(rom.subspan(offset, areaBytes)) != 0) return false;
  std::memcpy(file.data() + offset, rom.data() + offset, descriptor->lengthBytes);
  return true;
}

bool KeepDmiAward(std::span<const uint8_t> rom, std::span<uint8_t> file, uint32_t partSizeBytes,
                  bool image384K) {
  rom = rom.first(std::min<size_t>(rom.size(), partSizeBytes));
  const std::span<const uint8_t> fileView(file.data(),
                                          std::min<size_t>(file.size(), partSizeBytes));
  const auto bs1 = image::FindBs1Record(fileView);
  if (bs1 && (bs1->flags & 0x01) == 0) {
    const auto fileBbss = image::FindBbssRecord(fileView);
    const auto romBbss = image::FindBbssRecord(rom);
    if (!fileBbss || !romBbss) return false;
    const uint32_t from = image::kBbssDmiBase + romBbss->dmiBlockOffset;
    const uint32_t to = image::kBbssDmiBase + fileBbss->dmiBlockOffset;
    // For parts below 256 KB these positions lie outside the image: nothing is carried.
    if (!Fits(from, kAwardDmiBlockBytes, partSizeBytes) ||
        !Fits(to, kAwardDmiBlockBytes, partSizeBytes)) {
      return false;
    }
    std::memcpy(file.data() + to, rom.data() + from, kAwardDmiBlockBytes);
    return true;
  }
  uint32_t offset = 0;
  if (partSizeBytes == 0x20000) {
    return false;
  } else if (image384K) {
    offset = 0x4F000;
  } else if (partSizeBytes == 0x40000) {
    offset = 0x38000;
  } else if (partSizeBytes == 0x80000 || !bs1) {
    // Without any "*BS1" record the block at offset 0 is the one carried over.
    offset = 0;
  } else {
    // A record that rules "*BBSS*" out on a part of another size leaves the block's place
    // unknown: carrying nothing is the safe choice.
    return false;
  }
  std::memcpy(file.data() + offset, rom.data() + offset, kAwardDmiBlockBytes);
  return true;
}

DmiOutcome CarryDmiOver(run::Program& program, uint32_t partSizeBytes, bool imageIsQuendal) {
  const bool biosIsQuendal = program.run.biosIsQuendal;
  if (biosIsQuendal != imageIsQuendal) return DmiOutcome::NotAttempted;
  if (!ReadFlashRom(program, partSizeBytes, program.system.romImage.host)) {
    return DmiOutcome::NotAttempted;
  }
  const std::span<const uint8_t> rom(program.system.romImage.host, partSizeBytes);
  const std::span<uint8_t> file(program.system.fileImage.host, partSizeBytes);
  const bool carried =
      biosIsQuendal ? KeepDmiQuendal({program.machine.LowMemory(), platform::kLowMemorySizeBytes},
                                     rom, file, partSizeBytes, program.run.image384K)
                    : KeepDmiAward(rom, file, partSizeBytes, program.run.image384K);
  return carried ? DmiOutcome::CarriedOver : DmiOutcome::NotCarriedOver;
}

uint8_t ReadCmos(platform::Machine& machine, uint8_t reg) {
  machine.DisableInterrupts();
  machine.Out8(0x70, static_cast<uint8_t>(reg | 0x80));
  const uint8_t value = machine.In8(0x71);
  machine.EnableInterrupts();
  return value;
}

void WriteCmos(platform::Machine& machine, uint8_t reg, uint8_t value) {
  machine.DisableInterrupts();
  machine.Out8(0x70, static_cast<uint8_t>(reg | 0x80));
  machine.Out8(0x71, value);
  machine.EnableInterrupts();
}

void ClearCmosQuendal(platform::Machine& machine) {
  WriteCmos(machine, 0x0E, static_cast<uint8_t>(ReadCmos(machine, 0x0E) | 0xC0));
  WriteCmos(machine, 0x3E, 0);
  WriteCmos(machine, 0x3F, 0);
}

void ClearCmosRange(platform::Machine& machine) {
  for (uint8_t reg = 0x10; reg <= 0x2E; ++reg) WriteCmos(machine, reg, 0);
}

void ResetAfterFlash(run::Program& program) {
  modules::CallBoardControl(program.modules, modules::BoardControl::BoardReset);
}

}  // namespace vortline::update

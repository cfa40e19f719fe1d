// What an update keeps and what it does afterwards: the board's DMI data carried over from the
// current ROM into the file image, CMOS cleared after a verified update, the board reset.
#pragma once

#include <cstdint>
#include <span>

#include "run/program.h"

namespace vortline::update {

inline constexpr uint32_t kAwardDmiBlockBytes = 4096;

// Copy the DMI data of the QUENDAL layout (through the running BIOS's descriptor) or of the
// Award layout from `rom` (the current ROM) into `file` at the same offset. True when the data
// was carried over. `runningMemory` holds the low megabyte (the running BIOS and its DMI
// pointer); the images are the part's size.
bool KeepDmiQuendal(std::span<const uint8_t> runningMemory, std::span<const uint8_t> rom,
                    std::span<uint8_t> file, uint32_t partSizeBytes, bool image384K);
bool KeepDmiAward(std::span<const uint8_t> rom, std::span<uint8_t> file, uint32_t partSizeBytes,
                  bool image384K);

enum class DmiOutcome {
  NotAttempted,  // the running BIOS and the file are of different families
  CarriedOver,
  NotCarriedOver,  // attempted for a matching pair, but the data could not be taken
};

// The DMI step of an update: the current ROM read into RomImage, then the carry-over that fits
// the two families. NotAttempted, too, when the board went under the read (Program::Ended).
DmiOutcome CarryDmiOver(run::Program& program, uint32_t partSizeBytes, bool imageIsQuendal);

// CMOS register access as the update does it: each access with interrupts off, the index
// written with bit 7 (NMI masked) set.
uint8_t ReadCmos(platform::Machine& machine, uint8_t reg);
void WriteCmos(platform::Machine& machine, uint8_t reg, uint8_t value);

// Register 0x0E gets bits 7 and 6 (the BIOS then loads its defaults), 0x3E and 0x3F become 0.
void ClearCmosQuendal(platform::Machine& machine);
// Registers 0x10 to 0x2E become 0, in increasing order; 0x2F (the checksum's high byte) is
// left alone.
void ClearCmosRange(platform::Machine& machine);

// The selected chipset module's board reset. Returns only when the reset did not take place.
void ResetAfterFlash(run::Program& program);

}  // namespace vortline::update

// Reading the flash ROM through the ROM window, and the command-line save of it to a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string_view>

#include "run/program.h"

namespace vortline::update {

// Address of the part's first byte in the ROM window: the part ends at the top of the 4 GB
// space, so a part of N 64 KB units starts (16 - N) * 64 KB into the window.
uint32_t RomStart(const run::Program& program, uint32_t partSizeBytes);

// Copies `count` bytes from `source` (a linear address) byte by byte, handing each byte to
// ports 0xE0 and 0xE1 before it is stored.
void CopyRomBytes(platform::Machine& machine, uint32_t source, uint8_t* destination,
                  uint32_t count);

// Interrupts off, write path open, the part copied into `destination`, write path closed,
// interrupts on. False when the board went under it (the run has ended: Program::Ended).
bool ReadFlashRom(run::Program& program, uint32_t partSizeBytes, uint8_t* destination);

// Creates (or truncates) the file a ROM is saved to; null, with why on standard error, when it
// cannot be created. `role` names the file in that line.
std::FILE* CreateRomFile(const char* path, std::string_view role = "the ROM file");
// Writes `count` bytes and closes the file. Pass when all of them are on disk; FileIo when
// fewer were written (why on standard error), and the partial file has then been deleted.
run::ErrorCode WriteRomFile(std::FILE* file, const char* path, const uint8_t* bytes, uint32_t count,
                            std::string_view role = "the ROM file");

// The /S save: the selected part read into RomImage and written to saveFileName, with the
// console lines of the command-line save. Both modules must be selected.
void SaveRomCommandLine(run::Program& program);

// Whether a ROM may be saved at `path`: not over the BIOS file being flashed, the program, a file
// of the machine directory or a backup. False with one line on stderr.
bool SaveTargetAllowed(const run::Program& program, const char* path);

}  // namespace vortline::update

// The ITE IT8888 PCI-to-ISA bridge and the BIOS transfer between the two flash parts it can
// route: configuration A or B decides which part is decoded at the top of the address space.
// /L copies the part seen under A into the file "TOLVANEK" and flashes it into the part seen
// under B; /X the other way round. The flashing itself is the command-line update run.
#pragma once

#include <array>
#include <cstdint>

#include "run/program.h"

namespace vortline::update {

struct PciConfigWrite {
  uint16_t reg = 0;
  uint32_t value = 0;
};

inline constexpr uint16_t kIteListEnd = 0xFFFF;
inline constexpr std::array<PciConfigWrite, 8> kIteConfigA = {{{0x50, 0xD000FF08},
                                                               {0x54, 0x08303F3F},
                                                               {0x58, 0x00000080},
                                                               {0x5C, 0xE0000090},
                                                               {0x70, 0xE5FFF800},
                                                               {0x74, 0xE3000E00},
                                                               {0x50, 0xD000FF08},
                                                               {kIteListEnd, 0}}};
inline constexpr std::array<PciConfigWrite, 7> kIteConfigB = {{{0x50, 0x01FFF020},
                                                               {0x54, 0x8C003F3F},
                                                               {0x58, 0x00000000},
                                                               {0x5C, 0x00000000},
                                                               {0x70, 0x00000000},
                                                               {0x74, 0x00000000},
                                                               {kIteListEnd, 0}}};

// Applies configuration A (0) or B (1); any other number only looks for the bridge. True when
// the bridge was found.
bool IteSelect(platform::Machine& machine, int configuration);

// The /L and /X switch actions: one-shot actions that feed the command-line run, so neither the
// usage text nor the menus follow them. A transfer that saved the first part identifies the
// part the bridge routes now (through the chipset module kept) before the command-line run
// flashes the file into it.
void IteLoadTransfer(run::Program& program);
void IteSaveTransfer(run::Program& program);

}  // namespace vortline::update

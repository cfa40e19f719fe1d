// The rows of the board table. IDs from the chipsets' datasheets; the write-enable bits are the
// ones the chipset modules set to open the path (modules/builtin/include/chipset_regs.inc).
#include "platform/sim/boards/board_table.h"

#include <algorithm>

namespace vortline::sim {
namespace {

using Space = WriteEnableRegister::Space;

constexpr WriteEnableRegister Config(uint16_t reg, uint8_t bits) {
  return {Space::SouthBridgeConfig, reg, bits};
}

}  // namespace

const char* BoardTestedText(BoardTested tested) {
  switch (tested) {
    case BoardTested::InVirtualMachine:
      return "tested in a virtual machine";
    case BoardTested::OnHardware:
      return "tested on hardware";
    case BoardTested::Untested:
      break;
  }
  return "untested";
}

const std::vector<BoardInfo>& BoardCatalogue() {
  static const std::vector<BoardInfo> rows = {
      {"intel-piix3",
       "Intel 430HX host bridge with the PIIX3 (X-bus chip select)",
       {0x8086, 0x1250},
       {0x8086, 0x7000},
       Config(0x4E, 0x04),
       BoardTested::Untested,
       ChipsetModel::IntelPiix3},
      // QEMU's -machine pc: the board scripts/vm-test flashes.
      {"intel-440fx",
       "Intel 440FX host bridge with the PIIX3 (X-bus chip select)",
       {0x8086, 0x1237},
       {0x8086, 0x7000},
       Config(0x4E, 0x04),
       BoardTested::InVirtualMachine,
       ChipsetModel::IntelPiix3},
      {"intel-ich2",
       "Intel 815 host bridge with the ICH2 and a firmware hub",
       {0x8086, 0x1130},
       {0x8086, 0x2440},
       Config(0x4E, 0x01),
       BoardTested::Untested,
       ChipsetModel::IntelIch2},
      {"via-686",
       "VIA Apollo Pro 133 with the VT82C686 south bridge",
       {0x1106, 0x0691},
       {0x1106, 0x0686},
       Config(0x40, 0x01),
       BoardTested::Untested,
       ChipsetModel::Via686},
      {"via-8233",
       "VIA Apollo Pro 133 with the VT8233 south bridge at device 17",
       {0x1106, 0x0691},
       {0x1106, 0x3074},
       Config(0x40, 0x10),
       BoardTested::Untested,
       ChipsetModel::Via8233},
      {"amd-686",
       "AMD-761 host bridge with the VIA VT82C686 south bridge",
       {0x1022, 0x700E},
       {0x1106, 0x0686},
       Config(0x40, 0x01),
       BoardTested::Untested,
       ChipsetModel::Amd686},
      {"amd-766",
       "AMD-761 host bridge with the AMD-766 south bridge",
       {0x1022, 0x700E},
       {0x1022, 0x7410},
       Config(0x40, 0x01),
       BoardTested::Untested,
       ChipsetModel::Amd766},
      {"ali-1533",
       "ALi M1541 host bridge with the M1533 south bridge and M7101 PMU",
       {0x10B9, 0x1541},
       {0x10B9, 0x1533},
       Config(0x47, 0x40),
       BoardTested::Untested,
       ChipsetModel::Ali1533},
      {"sis-530",
       "SiS 530 with the SiS 008 south bridge",
       {0x1039, 0x0530},
       {0x1039, 0x0008},
       Config(0x45, 0x04),
       BoardTested::Untested,
       ChipsetModel::Sis530},
      {"sis-730",
       "SiS 730 with the SiS 008 south bridge and a Super I/O ROM select",
       {0x1039, 0x0730},
       {0x1039, 0x0008},
       Config(0x45, 0x40),
       BoardTested::Untested,
       ChipsetModel::Sis730},
      {"rcc-osb4",
       "ServerWorks CNB30LE with the OSB4 south bridge",
       {0x1166, 0x0009},
       {0x1166, 0x0200},
       {Space::IoPort, 0xC06, 0x01},
       BoardTested::Untested,
       ChipsetModel::RccOsb4},
      {"unknown",
       "a host bridge no built-in chipset module serves",
       {0x1078, 0x0001},
       {0x1078, 0x0104},
       {},
       BoardTested::Untested,
       ChipsetModel::NoModule},
  };
  return rows;
}

const BoardInfo* FindBoard(std::string_view name) {
  for (const BoardInfo& row : BoardCatalogue()) {
    if (row.name == name) return &row;
  }
  return nullptr;
}

const BoardInfo* FindBoardByIds(const std::vector<PciIds>& present) {
  auto has = [&present](PciIds ids) {
    return std::find(present.begin(), present.end(), ids) != present.end();
  };
  for (const BoardInfo& row : BoardCatalogue()) {
    if (row.HasChipsetModule() && has(row.hostBridge) && has(row.southBridge)) return &row;
  }
  return nullptr;
}

}  // namespace vortline::sim

// The board catalogue. Each board is its host bridge and south-bridge functions with the
// registers the chipset's flash write path, power management and reset use, modelled after
// the chipsets' datasheets (Intel 82371SB/AB, 82801BA; VIA VT82C686B, VT8233; AMD-766;
// ALi M1533/M7101; SiS 5595-family; ServerWorks OSB4), and the gate of the flash write path:
// writes reach the flash part only while the chipset's ROM write enable is set.
//
// Left out: ROM decode windows (the decode registers are kept and written as on the chipset,
// but reads and writes always reach the part while the write enable is set), SMI on BIOS
// write enable, every register the built-in modules do not touch.
#include <functional>
#include <map>
#include <memory>

#include "platform/sim/boards/board.h"
#include "platform/sim/boards/chipset_board.h"
#include "platform/sim/boards/chipset_registers.h"

namespace vortline::sim {
namespace {

using namespace regs;

PciFunction Function(uint16_t vendor, uint16_t device, uint32_t classCode, bool multiFunction) {
  PciFunction f(vendor, device, classCode);
  if (multiFunction) f.SetByte(kPciHeaderType, 0x80);
  return f;
}

PciFunction Function(PciIds ids, uint32_t classCode, bool multiFunction) {
  return Function(ids.vendorId, ids.deviceId, classCode, multiFunction);
}

PciFunction HostBridge(PciIds ids) {
  return Function(ids, kPciClassHostBridge, false);
}

// A 16-bit I/O base register: bit 0 reads 1, the bits at and above `alignBytes` writable.
void IoBaseRegister(PciFunction& f, uint8_t reg, uint16_t alignBytes) {
  const auto mask = static_cast<uint16_t>(~(alignBytes - 1));
  f.SetWritable(reg, static_cast<uint8_t>(mask));
  f.SetWritable(static_cast<uint8_t>(reg + 1), static_cast<uint8_t>(mask >> 8));
}

// A write to `reg` that leaves `bits` set resets the board.
PciFunction::WriteHook ResetOnBits(ChipsetBoard& board, uint8_t reg, uint8_t bits,
                                   const char* what) {
  return [&board, reg, bits, what](PciFunction& self, uint8_t written, unsigned width, uint32_t) {
    if (reg < written || reg >= written + width) return;
    if ((self.Byte(reg) & bits) == bits) board.Core().GetBus().RequestReset(what);
  };
}

bool Bits(const PciFunction* f, uint8_t reg, uint8_t mask) {
  return (f->Byte(reg) & mask) == mask;
}

// --- Intel -------------------------------------------------------------------------------------

void BuildIntelPiix3(ChipsetBoard& board, const BoardInfo& row) {
  board.AddFunction({0, 0, 0}, HostBridge(row.hostBridge));
  PciFunction isa = Function(row.southBridge, kPciClassIsaBridge, true);
  isa.SetWord(kXbcs, 0x0003);  // RTC and keyboard controller decode
  isa.SetWritable(kXbcs, 0xF7);
  PciFunction* piix = &board.AddFunction({0, 7, 0}, std::move(isa));
  // Power management at function 3 with the PIIX4 layout, where the module looks for it.
  PciFunction pm = Function(0x8086, 0x7113, kPciClassOtherBridge, false);
  IoBaseRegister(pm, kPiix4Pmba, 64);
  PciFunction& pmRef = board.AddFunction({0, 7, 3}, std::move(pm));
  board.AddPm1Block(pmRef, kPiix4Pmba, 0x4000);
  board.SetGate([piix] { return Bits(piix, kXbcs, kXbcsBioscsWe); });
}

void BuildIntelIch2(ChipsetBoard& board, const BoardInfo& row) {
  board.AddFunction({0, 0, 0}, HostBridge(row.hostBridge));
  PciFunction lpc = Function(row.southBridge, kPciClassIsaBridge, true);
  IoBaseRegister(lpc, kIchPmbase, 128);
  lpc.SetByte(kIchAcpiCntl, 0x10);
  lpc.SetWritable(kBiosCntl, kBiosCntlBioswe | kBiosCntlBle);
  lpc.SetByte(kFwhDecEn1, 0xFF);
  lpc.SetWritable(kFwhDecEn1, 0x7F);
  // BIOS lock enable, once set, stays set until the board resets.
  auto locked = std::make_shared<bool>(false);
  PciFunction& ref = board.AddFunction(
      {0, 31, 0}, std::move(lpc), [locked](PciFunction& self, uint8_t, unsigned, uint32_t) {
        if (*locked)
          self.SetByte(kBiosCntl, static_cast<uint8_t>(self.Byte(kBiosCntl) | kBiosCntlBle));
        *locked = (self.Byte(kBiosCntl) & kBiosCntlBle) != 0;
      });
  board.AddPm1Block(ref, kIchPmbase, 0x0400);
  PciFunction* p = &ref;
  board.SetGate([p] { return Bits(p, kBiosCntl, kBiosCntlBioswe); });
}

// --- VIA and AMD -------------------------------------------------------------------------------

// The VT82C686 at device 7: ISA bridge in function 0, power management in function 4.
void AddVia686(ChipsetBoard& board, const BoardInfo& row) {
  PciFunction isa = Function(row.southBridge, kPciClassIsaBridge, true);
  isa.SetWritable(kViaIsaCtl, 0xFF);
  isa.SetByte(kViaRomDecode, 0x00);
  isa.SetWritable(kViaRomDecode, 0xFF);
  isa.SetWritable(kViaResetCtl, 0xFF);
  PciFunction* f = &board.AddFunction(
      {0, 7, 0}, std::move(isa),
      ResetOnBits(board, kViaResetCtl, 0x01, "south bridge software reset (VT82C686 0x47 bit 0)"));
  PciFunction pm = Function(0x1106, 0x3057, kPciClassOtherBridge, false);
  IoBaseRegister(pm, kViaPmBase, 128);
  PciFunction& pmRef = board.AddFunction({0, 7, 4}, std::move(pm));
  board.AddPm1Block(pmRef, kViaPmBase, 0x5000);
  board.SetGate([f] { return Bits(f, kViaIsaCtl, kViaRomWrite); });
}

void BuildVia686(ChipsetBoard& board, const BoardInfo& row) {
  board.AddFunction({0, 0, 0}, HostBridge(row.hostBridge));
  AddVia686(board, row);
}

void BuildVia8233(ChipsetBoard& board, const BoardInfo& row) {
  board.AddFunction({0, 0, 0}, HostBridge(row.hostBridge));
  PciFunction isa = Function(row.southBridge, kPciClassIsaBridge, true);
  isa.SetWritable(kViaIsaCtl, 0xFF);
  isa.SetWritable(kViaRomDecode, 0xFF);
  isa.SetWritable(kVt8233ResetCtl, 0xFF);
  IoBaseRegister(isa, kVt8233PmBase, 128);
  PciFunction& ref = board.AddFunction(
      {0, 17, 0}, std::move(isa),
      ResetOnBits(board, kVt8233ResetCtl, 0x01, "south bridge software reset (VT8233 0x4F bit 0)"));
  board.AddPm1Block(ref, kVt8233PmBase, 0x0800);
  PciFunction* f = &ref;
  board.SetGate([f] { return Bits(f, kViaIsaCtl, kVt8233RomWrite); });
}

void BuildAmd686(ChipsetBoard& board, const BoardInfo& row) {
  board.AddFunction({0, 0, 0}, HostBridge(row.hostBridge));
  AddVia686(board, row);
}

void BuildAmd766(ChipsetBoard& board, const BoardInfo& row) {
  board.AddFunction({0, 0, 0}, HostBridge(row.hostBridge));
  PciFunction isa = Function(row.southBridge, kPciClassIsaBridge, true);
  isa.SetWritable(kViaIsaCtl, 0xFF);
  isa.SetWritable(kViaRomDecode, 0xFF);
  isa.SetWritable(kViaResetCtl, 0xFF);
  PciFunction* f = &board.AddFunction(
      {0, 7, 0}, std::move(isa),
      ResetOnBits(board, kViaResetCtl, 0x01, "south bridge software reset (AMD-766 0x47 bit 0)"));
  PciFunction pm = Function(0x1022, 0x7413, kPciClassOtherBridge, false);
  IoBaseRegister(pm, kAmd766PmBase, 256);
  PciFunction& pmRef = board.AddFunction({0, 7, 3}, std::move(pm));
  board.AddPm1Block(pmRef, kAmd766PmBase, 0xDD00);
  board.SetGate([f] { return Bits(f, kViaIsaCtl, kViaRomWrite); });
}

// --- ALi ---------------------------------------------------------------------------------------

void BuildAli1533(ChipsetBoard& board, const BoardInfo& row) {
  board.AddFunction({0, 0, 0}, HostBridge(row.hostBridge));
  PciFunction pmu = Function(0x10B9, 0x7101, kPciClassOtherBridge, false);
  IoBaseRegister(pmu, kAliPmuBar, 64);
  PciFunction& pmRef = board.AddFunction({0, 3, 0}, std::move(pmu));
  board.AddPm1Block(pmRef, kAliPmuBar, 0xEC00);
  PciFunction isa = Function(row.southBridge, kPciClassIsaBridge, false);
  isa.SetWritable(kAliRomCtl, 0xFF);
  isa.SetWritable(kAliResetCtl, 0xFF);
  PciFunction* f = &board.AddFunction({0, 7, 0}, std::move(isa));
  board.SetGate([f] { return Bits(f, kAliRomCtl, kAliRomWrite); });
}

// --- SiS ---------------------------------------------------------------------------------------

// Super I/O configuration ports with Winbond-style entry (0x87 twice) and exit (0xAA) keys.
class SuperIo {
 public:
  SuperIo(ChipsetBoard& board) : board_(board) {
    ports_ = board.Core().GetBus().ClaimPorts(
        kSioIndex, 2,
        [this](uint16_t port, unsigned) -> uint32_t {
          if (!configMode_) return 0xFF;
          return port == kSioIndex ? index_ : registers_[index_];
        },
        [this](uint16_t port, unsigned, uint32_t value) {
          Write(port, static_cast<uint8_t>(value));
        });
  }
  uint8_t Register(uint8_t index) const { return registers_[index]; }

 private:
  void Write(uint16_t port, uint8_t value) {
    if (port == kSioIndex) {
      if (!configMode_) {
        keys_ = value == kSioEnterKey ? keys_ + 1 : 0;
        configMode_ = keys_ >= 2;
        return;
      }
      if (value == kSioExitKey) {
        configMode_ = false;
        keys_ = 0;
        return;
      }
      index_ = value;
      return;
    }
    if (configMode_) registers_[index_] = value;
    board_.UpdateGate();
  }

  ChipsetBoard& board_;
  bool configMode_ = false;
  int keys_ = 0;
  uint8_t index_ = 0;
  std::array<uint8_t, 256> registers_{};
  BusHandle ports_;
};

struct SisBoard : ChipsetBoard {
  using ChipsetBoard::ChipsetBoard;
  std::unique_ptr<SuperIo> superIo;
};

PciFunction SisSouthBridge(const BoardInfo& row) {
  PciFunction sb = Function(row.southBridge, kPciClassIsaBridge, false);
  sb.SetWritable(kSisBiosCtl, 0xFF);
  sb.SetWritable(kSisRomWe, 0xFF);
  return sb;
}

void BuildSis530(ChipsetBoard& board, const BoardInfo& row) {
  board.AddFunction({0, 0, 0}, HostBridge(row.hostBridge));
  PciFunction sb = SisSouthBridge(row);
  sb.SetByte(kSisRomWe, kSis530Wp);
  sb.SetWritable(kSis530Reset, 0xFF);
  IoBaseRegister(sb, kSis530PmBase, 64);
  PciFunction& ref = board.AddFunction(
      {0, 1, 0}, std::move(sb),
      ResetOnBits(board, kSis530Reset, kSis530ResetBits, "south bridge reset (SiS 0x63)"));
  board.AddPm1Block(ref, kSis530PmBase, 0x1000);
  PciFunction* f = &ref;
  board.SetGate([f] {
    const uint8_t we = f->Byte(kSisRomWe);
    return (we & kSis530We) != 0 && (we & kSis530Wp) == 0;
  });
}

void BuildSis730(SisBoard& board, const BoardInfo& row) {
  board.AddFunction({0, 0, 0}, HostBridge(row.hostBridge));
  PciFunction sb = SisSouthBridge(row);
  sb.SetByte(kSisRomWe, kSis730Wp);
  sb.SetWritable(kSis730Reset, 0xFF);
  IoBaseRegister(sb, kSis730PmBase, 64);
  PciFunction& ref = board.AddFunction(
      {0, 1, 0}, std::move(sb),
      ResetOnBits(board, kSis730Reset, kSis730ResetBits, "south bridge reset (SiS 0x46)"));
  board.AddPm1Block(ref, kSis730PmBase, 0x1000);
  board.superIo = std::make_unique<SuperIo>(board);
  PciFunction* f = &ref;
  SuperIo* sio = board.superIo.get();
  board.SetGate([f, sio] {
    const uint8_t we = f->Byte(kSisRomWe);
    return (we & kSis730We) != 0 && (we & kSis730Wp) == 0 &&
           (sio->Register(kSioCr24) & kSioCr24Rom) != 0;
  });
}

// --- ServerWorks -------------------------------------------------------------------------------

struct Osb4Board : ChipsetBoard {
  using ChipsetBoard::ChipsetBoard;
  uint8_t romCtl = 0;
  uint8_t romDecode = 0;
};

void BuildRccOsb4(Osb4Board& board, const BoardInfo& row) {
  board.AddFunction({0, 0, 0}, HostBridge(row.hostBridge));
  board.AddFunction({0, 15, 0}, Function(row.southBridge, kPciClassIsaBridge, true));
  for (uint16_t port : {kOsb4RomCtl, kOsb4RomDecode}) {
    uint8_t* reg = port == kOsb4RomCtl ? &board.romCtl : &board.romDecode;
    board.KeepPorts(board.Core().GetBus().ClaimPorts(
        port, 1, [reg](uint16_t, unsigned) -> uint32_t { return *reg; },
        [reg, &board](uint16_t, unsigned, uint32_t value) {
          *reg = static_cast<uint8_t>(value);
          board.UpdateGate();
        }));
  }
  board.SetGate([&board] {
    return (board.romCtl & kOsb4RomWe) != 0 && (board.romDecode & kOsb4RomExt) != 0;
  });
}

// --- no module ---------------------------------------------------------------------------------

void BuildUnknown(ChipsetBoard& board, const BoardInfo& row) {
  board.AddFunction({0, 0, 0}, HostBridge(row.hostBridge));
  board.AddFunction({0, 18, 0}, Function(row.southBridge, kPciClassOtherBridge, false));
  board.SetGate([] { return false; });
}

// The builder of each chipset model; a row of the board table names its model.
using Builder = std::function<std::unique_ptr<Board>(PcCore&, const BoardInfo&)>;

template <typename B, typename Build>
Builder Make(Build build) {
  return [build](PcCore& core, const BoardInfo& row) -> std::unique_ptr<Board> {
    auto board = std::make_unique<B>(core);
    build(*board, row);
    return board;
  };
}

const std::map<ChipsetModel, Builder>& Builders() {
  static const std::map<ChipsetModel, Builder> builders = {
      {ChipsetModel::IntelPiix3, Make<ChipsetBoard>(BuildIntelPiix3)},
      {ChipsetModel::IntelIch2, Make<ChipsetBoard>(BuildIntelIch2)},
      {ChipsetModel::Via686, Make<ChipsetBoard>(BuildVia686)},
      {ChipsetModel::Via8233, Make<ChipsetBoard>(BuildVia8233)},
      {ChipsetModel::Amd686, Make<ChipsetBoard>(BuildAmd686)},
      {ChipsetModel::Amd766, Make<ChipsetBoard>(BuildAmd766)},
      {ChipsetModel::Ali1533, Make<ChipsetBoard>(BuildAli1533)},
      {ChipsetModel::Sis530, Make<ChipsetBoard>(BuildSis530)},
      {ChipsetModel::Sis730, Make<SisBoard>(BuildSis730)},
      {ChipsetModel::RccOsb4, Make<Osb4Board>(BuildRccOsb4)},
      {ChipsetModel::NoModule, Make<ChipsetBoard>(BuildUnknown)},
  };
  return builders;
}

}  // namespace

std::unique_ptr<Board> CreateBoard(const std::string& name, PcCore& core) {
  const BoardInfo* row = FindBoard(name);
  if (row == nullptr) return nullptr;
  auto builder = Builders().find(row->model);
  return builder == Builders().end() ? nullptr : builder->second(core, *row);
}

}  // namespace vortline::sim

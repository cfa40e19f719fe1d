// The six built-in chipset modules on the boards they serve: detection picks the expected
// module, opening really opens the board's write path and closing closes it, finishing clears
// the button events, reset resets, and arguments past the tables change nothing.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <vector>

#include "board_rig.h"
#include "platform/sim/boards/chipset_registers.h"
#include "platform/sim/flash/flash_part.h"

namespace vortline::testing {
namespace {

using namespace sim::regs;

// One south-bridge register as the module leaves it after opening and after closing.
struct RegisterState {
  uint8_t reg;
  uint8_t opened;
  uint8_t closed;
};

struct BoardCase {
  const char* board;
  uint16_t chipsetModule;  // chain index of the built-in module detection must choose there
  sim::PciAddress southBridge;
  std::vector<RegisterState> registers;
  bool powerManagement;  // the module quiets and restores a PM1 block
  const char* part = "SST39SF020A";
  uint32_t partSizeBytes = 0x40000;
};

const BoardCase kBoards[] = {
    {"intel-piix3", 0, {0, 7, 0}, {{kXbcs, 0xC7, 0x03}}, true},
    {"intel-440fx", 0, {0, 7, 0}, {{kXbcs, 0xC7, 0x03}}, true},
    {"intel-ich2",
     0,
     {0, 31, 0},
     {{kBiosCntl, 0x01, 0x00}, {kFwhDecEn1, 0xFF, 0xBF}},
     true,
     "82802AC",
     0x100000},
    {"via-686", 1, {0, 7, 0}, {{kViaIsaCtl, 0x01, 0x00}, {kViaRomDecode, 0xC0, 0x00}}, true},
    {"via-8233", 1, {0, 17, 0}, {{kViaIsaCtl, 0x10, 0x00}, {kViaRomDecode, 0xC0, 0x00}}, true},
    {"amd-686", 2, {0, 7, 0}, {{kViaIsaCtl, 0x01, 0x00}, {kViaRomDecode, 0xC0, 0x00}}, true},
    {"amd-766", 2, {0, 7, 0}, {{kViaIsaCtl, 0x01, 0x00}, {kViaRomDecode, 0xFF, 0xF0}}, true},
    {"ali-1533", 3, {0, 7, 0}, {{kAliRomCtl, 0x47, 0x00}}, true},
    {"sis-530", 4, {0, 1, 0}, {{kSisBiosCtl, 0x0B, 0x00}, {kSisRomWe, 0x04, 0x20}}, true},
    {"sis-730", 4, {0, 1, 0}, {{kSisBiosCtl, 0x01, 0x00}, {kSisRomWe, 0x40, 0x00}}, true},
    {"rcc-osb4", 5, {0, 15, 0}, {}, false},
};

class ChipsetModuleOnBoard : public ::testing::TestWithParam<BoardCase> {};

TEST_P(ChipsetModuleOnBoard, StartUpDetectionSelectsTheBoardsModule) {
  BoardRig rig(GetParam().board);
  modules::DetectionInputs inputs;
  inputs.flashSwitches = 0x333;
  rig.Detect(inputs);
  const auto& sel = rig.System().selection;
  ASSERT_TRUE(sel.chipsetFound);
  EXPECT_EQ(sel.selectedChipset, rig.ModuleAt(GetParam().chipsetModule));
  EXPECT_EQ(sel.detectedChipset, sel.selectedChipset);
  const modules::ModuleHeader h = modules::HeaderOf(rig.System(), sel.selectedChipset);
  EXPECT_EQ(h.switches, 0x333u);
  EXPECT_EQ(h.serviceEntry, rig.Machine().ServiceEntryAddress());
  // Whatever the part detection found, its bracket leaves the write path closed and
  // interrupts on.
  EXPECT_FALSE(rig.Board().WritePathOpen());
  EXPECT_TRUE(rig.Machine().InterruptsEnabled());
  EXPECT_EQ(rig.System().services.southBridge.configAddress,
            0x80000000u | (uint32_t{GetParam().southBridge.device} << 11) |
                (uint32_t{GetParam().southBridge.function} << 8));
}

TEST_P(ChipsetModuleOnBoard, OpenAndCloseDriveTheWritePathGate) {
  const BoardCase& c = GetParam();
  BoardRig rig(c.board, c.part, c.partSizeBytes);
  rig.Detect();
  // Detection asks every flash-part module, each in its own command set; only what the chipset
  // module does from here on is judged.
  rig.Machine().Core().GetBus().ClearViolations();
  sim::PciFunction& sb =
      rig.Function(c.southBridge.bus, c.southBridge.device, c.southBridge.function);
  ASSERT_FALSE(rig.Board().WritePathOpen());

  ASSERT_TRUE(rig.WritePath(modules::kWritePathOpen).Ok());
  EXPECT_TRUE(rig.Board().WritePathOpen());
  for (const RegisterState& r : c.registers)
    EXPECT_EQ(sb.Byte(r.reg), r.opened) << "register " << int{r.reg};
  if (c.powerManagement) {
    // Quiet: the power and sleep button enables are off while the path is open.
    EXPECT_EQ(rig.Machine().In16(static_cast<uint16_t>(rig.Board().Pm1()->Base() + kPm1En)) &
                  (kPwrBtn | kSlpBtn),
              0);
  }

  ASSERT_TRUE(rig.WritePath(modules::kWritePathClose).Ok());
  EXPECT_FALSE(rig.Board().WritePathOpen());
  for (const RegisterState& r : c.registers)
    EXPECT_EQ(sb.Byte(r.reg), r.closed) << "register " << int{r.reg};
  for (const sim::ProtocolViolation& v : rig.Machine().Core().GetBus().Violations()) {
    ADD_FAILURE() << v.device << ": " << v.what;
  }
}

// Boards whose module quiets and restores a PM1 block.
class PowerManagedBoard : public ChipsetModuleOnBoard {};

TEST_P(PowerManagedBoard, FinishClearsButtonEventsAndEnablesThePowerButton) {
  const BoardCase& c = GetParam();
  BoardRig rig(c.board);
  rig.Detect();
  const auto base = rig.Board().Pm1()->Base();
  rig.Board().Pm1()->Latch(kSlpBtn);  // a press of each button since boot
  ASSERT_TRUE(rig.WritePath(modules::kWritePathOpen).Ok());
  ASSERT_TRUE(rig.WritePath(modules::kWritePathClose).Ok());
  EXPECT_EQ(rig.Machine().In16(base + kPm1Sts) & (kPwrBtn | kSlpBtn), kPwrBtn | kSlpBtn);
  ASSERT_TRUE(modules::CallBoardControl(rig.System(), modules::BoardControl::BoardFinish).Ok());
  EXPECT_EQ(rig.Machine().In16(base + kPm1Sts) & (kPwrBtn | kSlpBtn), 0);
  EXPECT_EQ(rig.Machine().In16(base + kPm1En) & (kPwrBtn | kSlpBtn), kPwrBtn);
  EXPECT_FALSE(rig.Machine().ResetRequested());
}

TEST_P(ChipsetModuleOnBoard, ResetEndsTheRun) {
  BoardRig rig(GetParam().board);
  rig.Detect();
  std::vector<modules::ForeignCallFailure> failures;
  rig.System().onForeignCallFailed = [&](const modules::ForeignCallFailure& f) {
    failures.push_back(f);
  };
  const modules::ModuleCallResult r =
      modules::CallBoardControl(rig.System(), modules::BoardControl::BoardReset);
  EXPECT_TRUE(rig.Machine().ResetRequested()) << GetParam().board;
  EXPECT_FALSE(rig.Machine().ResetReason().empty());
  // The routine may return after the reset line is pulled or loop until it is stopped; either
  // way the run is told once.
  if (!r.Ok()) {
    EXPECT_EQ(r.execution.status, platform::ExecuteStatus::MachineReset);
  }
  EXPECT_EQ(failures.size(), 1u);
}

// Everything the chipset modules could touch: configuration spaces and the PM1 block.
struct BoardSnapshot {
  std::map<uint32_t, std::array<uint8_t, 256>> config;
  uint16_t pmStatus = 0, pmEnable = 0;
  bool gate = false;
  bool operator==(const BoardSnapshot&) const = default;
};
BoardSnapshot Snapshot(BoardRig& rig) {
  BoardSnapshot s;
  rig.Machine().Core().Pci().ForEach(
      [&](const sim::PciAddress& a, const sim::PciFunction& f) { s.config[a.Key()] = f.Space(); });
  if (rig.Board().Pm1() != nullptr) {
    s.pmStatus = rig.Board().Pm1()->Status();
    s.pmEnable = rig.Board().Pm1()->Enable();
  }
  s.gate = rig.Board().WritePathOpen();
  return s;
}

TEST_P(ChipsetModuleOnBoard, ArgumentsPastTheTablesChangeNothing) {
  BoardRig rig(GetParam().board);
  rig.Detect();
  const BoardSnapshot before = Snapshot(rig);
  for (uint32_t argument : {3u, 4u, 0x80000000u}) {
    ASSERT_TRUE(rig.BoardControl(argument).Ok());
    ASSERT_TRUE(rig.WritePath(argument).Ok());
  }
  if (std::string(GetParam().board) == "rcc-osb4") {
    ASSERT_TRUE(rig.BoardControl(1).Ok());
    ASSERT_TRUE(rig.BoardControl(2).Ok());
  }
  EXPECT_TRUE(Snapshot(rig) == before);
  EXPECT_FALSE(rig.Machine().ResetRequested());
}

INSTANTIATE_TEST_SUITE_P(Boards, ChipsetModuleOnBoard, ::testing::ValuesIn(kBoards),
                         [](const auto& param) {
                           std::string name = param.param.board;
                           for (char& ch : name) ch = ch == '-' ? '_' : ch;
                           return name;
                         });

std::vector<BoardCase> PowerManagedBoards() {
  std::vector<BoardCase> boards;
  for (const BoardCase& c : kBoards) {
    if (c.powerManagement) boards.push_back(c);
  }
  return boards;
}
INSTANTIATE_TEST_SUITE_P(Boards, PowerManagedBoard, ::testing::ValuesIn(PowerManagedBoards()),
                         [](const auto& param) {
                           std::string name = param.param.board;
                           for (char& ch : name) ch = ch == '-' ? '_' : ch;
                           return name;
                         });

TEST(IntelFirmwareHub, OpeningUnlocksAndClosingLocksTheSixteenBlocks) {
  BoardRig rig("intel-ich2", "82802AC", 0x100000);
  rig.Detect();
  sim::FlashPart* part = rig.Machine().Part(0);
  for (uint32_t b = 0; b < 16; ++b) ASSERT_EQ(part->LockRegister(b), sim::kLockPowerOn) << b;
  ASSERT_TRUE(rig.WritePath(modules::kWritePathOpen).Ok());
  for (uint32_t b = 0; b < 16; ++b) EXPECT_EQ(part->LockRegister(b), 0) << b;
  ASSERT_TRUE(rig.WritePath(modules::kWritePathClose).Ok());
  for (uint32_t b = 0; b < 16; ++b) EXPECT_EQ(part->LockRegister(b), sim::kLockWrite) << b;
}

TEST(IntelPiix, OpeningLeavesFirmwareHubLocksAlone) {
  BoardRig rig("intel-piix3", "82802AC", 0x100000);
  rig.Detect();
  ASSERT_TRUE(rig.WritePath(modules::kWritePathOpen).Ok());
  for (uint32_t b = 0; b < 16; ++b)
    EXPECT_EQ(rig.Machine().Part(0)->LockRegister(b), sim::kLockPowerOn) << b;
}

TEST(Amd766, FixedRangeMtrrsAreSavedClearedAndRestored) {
  BoardRig rig("amd-766");
  rig.Detect();
  std::array<uint64_t, 8> before{};
  for (uint32_t i = 0; i < 8; ++i) {
    before[i] = 0x1E1E1E1E1E1E1E1Eull + i;  // RdMem and WrMem set in every type byte
    rig.Machine().WriteMsr(0x268 + i, before[i]);
  }
  ASSERT_TRUE(rig.WritePath(modules::kWritePathOpen).Ok());
  for (uint32_t i = 0; i < 8; ++i) {
    EXPECT_EQ(rig.Machine().ReadMsr(0x268 + i), before[i] & 0xE7E7E7E7E7E7E7E7ull) << i;
  }
  ASSERT_TRUE(rig.WritePath(modules::kWritePathClose).Ok());
  for (uint32_t i = 0; i < 8; ++i) EXPECT_EQ(rig.Machine().ReadMsr(0x268 + i), before[i]) << i;
}

TEST(Amd686, ViaSouthBridgeLeavesTheMtrrsAlone) {
  BoardRig rig("amd-686");
  rig.Detect();
  rig.Machine().WriteMsr(0x26F, 0x1818181818181818ull);
  ASSERT_TRUE(rig.WritePath(modules::kWritePathOpen).Ok());
  EXPECT_EQ(rig.Machine().ReadMsr(0x26F), 0x1818181818181818ull);
}

TEST(Sis730, SuperIoRomSelectIsPartOfTheGate) {
  BoardRig rig("sis-730");
  // With only the south bridge's write enable set the flash chip select stays off.
  rig.Function(0, 1, 0).Write(kSisRomWe, 1, kSis730We);
  EXPECT_FALSE(rig.Board().WritePathOpen());
  rig.Machine().Out8(kSioIndex, kSioEnterKey);
  rig.Machine().Out8(kSioIndex, kSioEnterKey);
  rig.Machine().Out8(kSioIndex, kSioCr24);
  EXPECT_EQ(rig.Machine().In8(kSioData), 0x00);
  rig.Machine().Out8(kSioIndex, kSioExitKey);
  rig.Select(4);
  ASSERT_TRUE(rig.WritePath(modules::kWritePathOpen).Ok());
  EXPECT_TRUE(rig.Board().WritePathOpen());
  // The configuration ports are locked again after the step.
  EXPECT_EQ(rig.Machine().In8(kSioData), 0xFF);
}

TEST(RccOsb4, RomControlPorts) {
  BoardRig rig("rcc-osb4");
  rig.Detect();
  rig.Machine().Out8(kOsb4RomCtl, 0x80);
  rig.Machine().Out8(kOsb4RomDecode, 0x01);
  ASSERT_TRUE(rig.WritePath(modules::kWritePathOpen).Ok());
  EXPECT_EQ(rig.Machine().In8(kOsb4RomCtl), 0x81);
  EXPECT_EQ(rig.Machine().In8(kOsb4RomDecode), 0x41);
  EXPECT_TRUE(rig.Board().WritePathOpen());
  ASSERT_TRUE(rig.WritePath(modules::kWritePathClose).Ok());
  EXPECT_EQ(rig.Machine().In8(kOsb4RomCtl), 0x80);
  EXPECT_EQ(rig.Machine().In8(kOsb4RomDecode), 0x01);
  EXPECT_FALSE(rig.Board().WritePathOpen());
}

TEST(UnknownBoard, NoChipsetModuleAndTheOtherBridgeBecomesTheSouthBridge) {
  BoardRig rig("unknown");
  rig.Detect();
  EXPECT_FALSE(rig.System().selection.chipsetFound);
  EXPECT_FALSE(rig.System().selection.flashFound);
  EXPECT_EQ(rig.System().selection.selectedChipset, modules::kNoModule);
  const modules::BridgeIdentity& south = rig.System().services.southBridge;
  EXPECT_EQ(south.vendorId, 0x1078);
  EXPECT_EQ(south.deviceId, 0x0104);
  EXPECT_EQ(south.configAddress, 0x80000000u | (18u << 11));
}

// Writes to the flash part reach it only while the chipset module has the path open.
TEST(WritePathGate, FlashWritesAreIgnoredWhileClosed) {
  BoardRig rig("via-686");
  rig.Detect();
  auto program = [&](uint32_t offset, uint8_t value) {
    const uint32_t base = 0xFFFC0000;
    rig.Machine().Write8(base + 0x5555, 0xAA);
    rig.Machine().Write8(base + 0x2AAA, 0x55);
    rig.Machine().Write8(base + 0x5555, 0xA0);
    rig.Machine().Write8(base + offset, value);
    for (int i = 0; i < 1000 && rig.Machine().Part(0)->Busy(); ++i) rig.Machine().In8(0x80);
  };
  program(0x100, 0x12);
  EXPECT_EQ(rig.Machine().Read8(0xFFFC0100), 0xFF);
  EXPECT_FALSE(rig.Machine().Core().GetBus().Violations().empty());
  rig.Machine().Core().GetBus().ClearViolations();
  ASSERT_TRUE(rig.WritePath(modules::kWritePathOpen).Ok());
  program(0x100, 0x12);
  EXPECT_EQ(rig.Machine().Read8(0xFFFC0100), 0x12);
}

// The listener hears the state at once and then each change, not every chipset write.
TEST(BoardGate, ListenerHearsEachChange) {
  sim::PcCore core;
  auto board = sim::CreateBoard("via-686", core);
  std::vector<bool> seen;
  board->SetWritePathListener([&](bool open) { seen.push_back(open); });
  sim::PciFunction& isa = *core.Pci().Find({0, 7, 0});
  isa.Write(kViaIsaCtl, 1, kViaRomWrite);
  isa.Write(kViaRomDecode, 1, 0xC0);
  isa.Write(kViaIsaCtl, 1, 0);
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false}));
}

TEST(BoardCatalogue, EveryBoardIsCreatedAndNamed) {
  sim::PcCore core;
  EXPECT_EQ(sim::BoardCatalogue().size(), 12u);
  for (const sim::BoardInfo& info : sim::BoardCatalogue()) {
    sim::PcCore fresh;
    EXPECT_NE(sim::CreateBoard(info.name, fresh), nullptr) << info.name;
    EXPECT_EQ(sim::FindBoard(info.name), &info) << info.name;
    EXPECT_FALSE(info.description.empty());
    // A row with a write-enable register is a chipset some model simulates, and the reverse.
    EXPECT_EQ(info.HasChipsetModule(), info.model != sim::ChipsetModel::NoModule) << info.name;
  }
  EXPECT_EQ(sim::CreateBoard("no-such-board", core), nullptr);
  // Names are matched exactly, as machine.json and --board spell them.
  for (const char* name : {"no-such-board", "", "INTEL-PIIX3", "intel-piix3 "}) {
    EXPECT_EQ(sim::FindBoard(name), nullptr) << '"' << name << '"';
  }
}

// The table's IDs are the simulated board's, the board is found by them, and its write-enable
// register is the one the chipset module sets when it opens the path and clears when it
// closes it: what the real-PC machine reads back.
TEST(BoardTable, EveryRowsWriteEnableRegisterFollowsItsChipsetModule) {
  for (const sim::BoardInfo& row : sim::BoardCatalogue()) {
    if (!row.HasChipsetModule()) continue;
    SCOPED_TRACE(row.name);
    BoardRig rig(row.name);
    rig.Detect();
    ASSERT_TRUE(rig.System().selection.chipsetFound);
    EXPECT_EQ(rig.System().services.hostBridge.vendorId, row.hostBridge.vendorId);
    EXPECT_EQ(rig.System().services.hostBridge.deviceId, row.hostBridge.deviceId);
    EXPECT_EQ(rig.System().services.southBridge.vendorId, row.southBridge.vendorId);
    EXPECT_EQ(rig.System().services.southBridge.deviceId, row.southBridge.deviceId);
    const sim::BoardInfo* found =
        sim::FindBoardByIds({row.southBridge, {0x10EC, 0x8139}, row.hostBridge});
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found->hostBridge, row.hostBridge);
    EXPECT_EQ(found->southBridge, row.southBridge);
    auto writeEnable = [&] {
      platform::Machine& m = rig.Machine();
      if (row.writeEnable.space == sim::WriteEnableRegister::Space::IoPort) {
        return m.In8(row.writeEnable.reg);
      }
      m.Out32(0xCF8,
              rig.System().services.southBridge.configAddress | (row.writeEnable.reg & 0xFC));
      return m.In8(static_cast<uint16_t>(0xCFC + (row.writeEnable.reg & 3)));
    };
    ASSERT_TRUE(rig.WritePath(modules::kWritePathOpen).Ok());
    EXPECT_EQ(writeEnable() & row.writeEnable.bits, row.writeEnable.bits);
    ASSERT_TRUE(rig.WritePath(modules::kWritePathClose).Ok());
    EXPECT_EQ(writeEnable() & row.writeEnable.bits, 0);
  }
  EXPECT_EQ(sim::FindBoardByIds({{0x8086, 0x1237}}), nullptr);  // a host bridge alone
  EXPECT_EQ(sim::FindBoardByIds({{0x1078, 0x0001}, {0x1078, 0x0104}}), nullptr);  // no module
}

}  // namespace
}  // namespace vortline::testing

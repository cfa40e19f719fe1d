// The real-PC machine's judgement of the board, made from the kernel's files before anything of
// the board is touched: each refusal with its line and exit status (through HostMachine::Open,
// which returns before any module could run), the risk setting that goes on past them, the board
// table's choice, and the read-back of the write enable.
#include "platform/host/board_check.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "platform/host/host_machine.h"
#include "tests/host/fake_pci_tree.h"
#include "tests/support/scratch_directory.h"

namespace vortline::platform::host {
namespace {

namespace fs = std::filesystem;

using testing::WriteFile;

// A PC as its kernel describes it: the PCI device tree, the SMBIOS chassis type, the EFI
// directory, and a kernel command line that allows the real machine.
class FakeBoard : public ::testing::Test {
 public:
  void SetUp() override {
    paths_.kernelCommandLine = (scratch_.path() / "cmdline").string();
    WriteFile(paths_.kernelCommandLine, "console=ttyS0 vortline.host=1\n");
    paths_.pciDevices = (scratch_.path() / "pci").string();
    fs::create_directories(paths_.pciDevices);
    paths_.memoryDevice = (scratch_.path() / "no-mem").string();
    paths_.board.chassisType = (scratch_.path() / "chassis_type").string();
    paths_.board.efiDirectory = (scratch_.path() / "efi").string();
  }
  // A function with its class code (base class and subclass); register 0x4E holds `xbcs`.
  void AddFunction(const std::string& name, uint16_t vendor, uint16_t device, uint16_t cls,
                   uint8_t xbcs = 0) {
    testing::AddFakePciFunction(paths_.pciDevices, name, vendor, device, cls, xbcs);
  }
  // QEMU's i440FX board: the row tested in a virtual machine.
  void AddI440fx() {
    AddFunction("0000:00:00.0", 0x8086, 0x1237, 0x0600);
    AddFunction("0000:00:01.0", 0x8086, 0x7000, 0x0601, 0x03);
    AddFunction("0000:00:01.3", 0x8086, 0x7113, 0x0680);
  }
  HostBoardCheck Check(bool risk = false) {
    SysfsPci pci;
    std::string error;
    EXPECT_TRUE(pci.Open(paths_.pciDevices, error)) << error;
    HostOptions options;
    options.riskBrickedBoard = risk;
    return CheckHostBoard(paths_.board, pci, options);
  }

  vortline::testing::ScratchDirectory scratch_;
  HostPaths paths_;
};

TEST_F(FakeBoard, EachRefusalHasItsLineAndExitStatusAndComesBeforeTheMachineOpens) {
  struct Case {
    const char* what;
    std::function<void(FakeBoard&)> make;
    int status;
    const char* says;
  };
  const Case cases[] = {
      {"notebook", [](FakeBoard& b) { WriteFile(b.paths_.board.chassisType, "10\n"); },
       kExitPortableChassis, "SMBIOS chassis type 10"},
      {"convertible", [](FakeBoard& b) { WriteFile(b.paths_.board.chassisType, "31\n"); },
       kExitPortableChassis, "the maker's own BIOS update tool"},
      {"UEFI", [](FakeBoard& b) { fs::create_directories(b.paths_.board.efiDirectory); },
       kExitBootedByUefi, "booted by UEFI firmware"},
      {"ICH9 (q35)",
       [](FakeBoard& b) {
         b.AddFunction("0000:00:00.0", 0x8086, 0x29C0, 0x0600);
         b.AddFunction("0000:00:1f.0", 0x8086, 0x2918, 0x0601);
       },
       kExitSpiFlash, "8086:2918 at 00:1f.0 is an Intel ICH6 or later"},
      {"AMD SB700",
       [](FakeBoard& b) {
         b.AddFunction("0000:00:00.0", 0x1022, 0x9600, 0x0600);
         b.AddFunction("0000:00:14.3", 0x1002, 0x439D, 0x0601);
       },
       kExitSpiFlash, "flashrom"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(paths_.pciDevices);
    fs::create_directories(paths_.pciDevices);
    fs::remove(paths_.board.chassisType);
    fs::remove_all(paths_.board.efiDirectory);
    AddI440fx();  // a known chipset does not lift a refusal
    c.make(*this);

    std::string error;
    int status = 0;
    EXPECT_EQ(HostMachine::Open(paths_, {}, error, status), nullptr);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(error.rfind("refused: ", 0), 0u) << error;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
    EXPECT_NE(error.find("VORTLINE_RISK_BRICKED_BOARD=1"), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;

    // The risk setting goes on, saying what it passed over.
    const HostBoardCheck risked = Check(true);
    EXPECT_EQ(risked.refusalStatus, 0);
    ASSERT_FALSE(risked.notes.empty());
    EXPECT_NE(risked.notes[0].find("going on because VORTLINE_RISK_BRICKED_BOARD=1"),
              std::string::npos);
  }
}

TEST_F(FakeBoard, ADesktopThatIsNoneOfThemPassesToTheNextCheck) {
  WriteFile(paths_.board.chassisType, "3\n");  // desktop
  AddFunction("0000:00:00.0", 0x8086, 0x1130, 0x0600);
  AddFunction("0000:00:1f.0", 0x8086, 0x2440, 0x0601);  // ICH2: firmware hub, no SPI
  std::string error;
  int status = 0;
  EXPECT_EQ(HostMachine::Open(paths_, {}, error, status), nullptr);
  EXPECT_EQ(status, 0);
  if (::geteuid() != 0) {
    EXPECT_NE(error.find("needs root"), std::string::npos) << error;
  }
}

TEST_F(FakeBoard, AChipsetModuleIsChosenOnlyForABoardInTheTable) {
  AddI440fx();
  HostBoardCheck known = Check();
  ASSERT_NE(known.board, nullptr);
  EXPECT_EQ(known.board->name, "intel-440fx");
  EXPECT_EQ(known.board->tested, sim::BoardTested::InVirtualMachine);
  EXPECT_EQ(known.southBridge.device, 1);
  EXPECT_TRUE(known.chipsetModuleAllowed);
  EXPECT_TRUE(known.notes.empty());

  // The same vendor's newer host bridge: the vendor alone no longer picks the module.
  fs::remove_all(fs::path(paths_.pciDevices) / "0000:00:00.0");
  AddFunction("0000:00:00.0", 0x8086, 0x1238, 0x0600);
  HostBoardCheck unknown = Check();
  EXPECT_EQ(unknown.board, nullptr);
  EXPECT_FALSE(unknown.chipsetModuleAllowed);
  ASSERT_EQ(unknown.notes.size(), 1u);
  EXPECT_NE(unknown.notes[0].find("host bridge 8086:1238, south bridge 8086:7000: in no row of "
                                  "the board table"),
            std::string::npos)
      << unknown.notes[0];
  EXPECT_NE(unknown.notes[0].find("no chipset module runs"), std::string::npos);

  HostBoardCheck risked = Check(true);
  EXPECT_TRUE(risked.chipsetModuleAllowed);
  EXPECT_EQ(risked.board, nullptr);
  EXPECT_NE(risked.notes[0].find("nothing can check that its write enable took"),
            std::string::npos);
}

TEST_F(FakeBoard, TheWriteEnableIsJudgedAfterOpeningAndAfterClosing) {
  AddI440fx();
  const HostBoardCheck check = Check();
  ASSERT_NE(check.board, nullptr);
  struct Case {
    uint8_t value;
    bool open;
    bool ok;
  };
  // The PIIX3's XBCS BIOSCS# write enable is bit 2 of register 0x4E.
  for (const Case& c : {Case{0xC7, true, true}, Case{0x03, true, false}, Case{0x03, false, true},
                        Case{0xC7, false, false}, Case{0x04, true, true}}) {
    const std::string line = WriteEnableMismatch(check, c.value, c.open);
    EXPECT_EQ(line.empty(), c.ok) << int{c.value} << " " << c.open << ": " << line;
  }
  const std::string line = WriteEnableMismatch(check, 0x03, true);
  EXPECT_EQ(line,
            "the write enable did not take: after the chipset module opened the write path, "
            "register 0x4E of 00:01.0 (intel-440fx) reads 0x03, bits 0x04 clear; nothing has "
            "been erased or written");
  // The register as the kernel's file holds it.
  SysfsPci pci;
  std::string error;
  ASSERT_TRUE(pci.Open(paths_.pciDevices, error));
  EXPECT_EQ(pci.Read(0, 0x08, 0x4E, 1), 0x03u);
}

// A configuration space the kernel lets us read but not write (here a read-only kernel file,
// which refuses writing even to root): every write to it is an error kept for the module call
// that made it, not silence.
TEST_F(FakeBoard, AConfigurationWriteTheKernelRefusesIsAnError) {
  const fs::path readOnly = "/sys/devices/system/cpu/possible";
  if (!fs::exists(readOnly)) GTEST_SKIP() << readOnly << " is missing";
  AddI440fx();
  const fs::path config = fs::path(paths_.pciDevices) / "0000:00:01.0" / "config";
  fs::remove(config);
  fs::create_symlink(readOnly, config);
  SysfsPci pci;
  std::string error;
  ASSERT_TRUE(pci.Open(paths_.pciDevices, error));
  EXPECT_FALSE(pci.Write(0, 0x08, 0x4E, 1, 0xC7));
  EXPECT_FALSE(pci.Write(0, 0x08, 0x4F, 1, 0x00));
  const std::string refused = pci.TakeRefusedWrite();
  EXPECT_NE(refused.find("register 0x4E of 00:01.0 (1 bytes)"), std::string::npos) << refused;
  EXPECT_NE(refused.find("opened for reading only"), std::string::npos) << refused;
  EXPECT_EQ(pci.TakeRefusedWrite(), "");
  EXPECT_TRUE(pci.Write(0, 0x10, 0x40, 4, 0));  // no function there: nowhere to go, no error
  EXPECT_TRUE(pci.Write(0, 0x00, 0x40, 4, 0));  // a writable one
}

}  // namespace
}  // namespace vortline::platform::host

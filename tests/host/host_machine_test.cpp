// The real-PC machine's parts that can be tried without a real PC: the kernel-argument guard,
// the refusals before anything of the board is touched, PCI configuration through a kernel
// device tree (a fake one here), and the mechanism #1 decode over it.
#include "platform/host/host_machine.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/host/pci_sysfs.h"
#include "tests/host/fake_pci_tree.h"
#include "tests/support/scratch_directory.h"

namespace vortline::platform::host {
namespace {

namespace fs = std::filesystem;

using vortline::testing::ScratchDirectory;

using testing::AddFakePciFunction;
using testing::WriteFile;

TEST(HostKernelArgument, IsOneWholeWordOfTheCommandLine) {
  struct Case {
    const char* commandLine;
    bool carries;
  };
  const Case cases[] = {
      {"BOOT_IMAGE=/vmlinuz vortline.host=1 iomem=relaxed\n", true},
      {"vortline.host=1", true},
      {"quiet\tvortline.host=1\n", true},
      {"vortline.host=10", false},
      {"xvortline.host=1", false},
      {"vortline.host=0", false},
      {"vortline.host", false},
      {"", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CommandLineHasWord(c.commandLine, kHostKernelArgument), c.carries)
        << '"' << c.commandLine << '"';
  }
}

TEST(HostMachineOpen, IsRefusedWithoutTheKernelArgumentNamingWhatIsMissing) {
  ScratchDirectory scratch;
  HostPaths paths;
  paths.kernelCommandLine = (scratch.path() / "cmdline").string();
  WriteFile(paths.kernelCommandLine, "BOOT_IMAGE=/vmlinuz root=/dev/sda1 quiet\n");
  // Whatever the other paths name, nothing past the guard is opened.
  std::string error;
  EXPECT_EQ(HostMachine::Open(paths, error), nullptr);
  EXPECT_NE(error.find("does not carry vortline.host=1"), std::string::npos) << error;
  EXPECT_NE(error.find(paths.kernelCommandLine), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;

  paths.kernelCommandLine = (scratch.path() / "absent").string();
  error.clear();
  EXPECT_EQ(HostMachine::Open(paths, error), nullptr);
  EXPECT_NE(error.find("does not carry vortline.host=1"), std::string::npos) << error;
}

TEST(HostMachineOpen, NamesTheMemoryDeviceItCannotOpen) {
  ScratchDirectory scratch;
  HostPaths paths;
  paths.kernelCommandLine = (scratch.path() / "cmdline").string();
  WriteFile(paths.kernelCommandLine, "console=ttyS0 vortline.host=1\n");
  paths.memoryDevice = (scratch.path() / "no-mem").string();
  // A board with nothing to refuse: an empty device tree, no chassis type, no UEFI.
  fs::create_directories(scratch.path() / "pci");
  paths.pciDevices = (scratch.path() / "pci").string();
  paths.board.chassisType = (scratch.path() / "chassis_type").string();
  paths.board.efiDirectory = (scratch.path() / "efi").string();
  std::string error;
  EXPECT_EQ(HostMachine::Open(paths, error), nullptr);
  if (::geteuid() != 0) {
    EXPECT_NE(error.find("needs root"), std::string::npos) << error;
  } else {
    EXPECT_NE(error.find(paths.memoryDevice + ": cannot be opened"), std::string::npos) << error;
  }
}

// A kernel device tree as /sys/bus/pci/devices lays it out: one directory per function with
// its vendor and device files and its configuration space.
class FakePciTree : public ::testing::Test {
 protected:
  void AddFunction(const std::string& name, uint16_t vendor, uint16_t device) {
    AddFakePciFunction(scratch_.path(), name, vendor, device);
  }
  void SetUp() override {
    // Listed out of order, with a function of another domain and an entry that is no function.
    AddFunction("0000:00:07.1", 0x8086, 0x7111);
    AddFunction("0000:00:00.0", 0x8086, 0x1237);
    AddFunction("0000:00:01.0", 0x8086, 0x7000);
    AddFunction("0000:01:00.0", 0x8086, 0x7000);
    AddFunction("0001:00:00.0", 0x8086, 0x7000);
    fs::create_directories(scratch_.path() / "not-a-function");
    std::string error;
    ASSERT_TRUE(pci_.Open(scratch_.path().string(), error)) << error;
  }
  std::string Config(const std::string& name) const {
    std::ifstream in(scratch_.path() / name / "config", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  ScratchDirectory scratch_;
  SysfsPci pci_;
};

TEST_F(FakePciTree, ListsDomainZeroInScanOrderAndFindsByIndex) {
  std::vector<std::string> seen;
  for (const PciFunction& f : pci_.Functions()) {
    char text[16];
    std::snprintf(text, sizeof text, "%02x:%02x.%x", f.bus, f.device, f.function);
    seen.push_back(text);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"00:00.0", "00:01.0", "00:07.1", "01:00.0"}));

  const PciFunction* first = pci_.Find(0x8086, 0x7000, 0);
  const PciFunction* second = pci_.Find(0x8086, 0x7000, 1);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(first->bus, 0);
  EXPECT_EQ(first->DevFn(), 0x08);
  EXPECT_EQ(second->bus, 1);
  EXPECT_EQ(pci_.Find(0x8086, 0x7000, 2), nullptr);
  EXPECT_EQ(pci_.Find(0x1106, 0x0686, 0), nullptr);
}

TEST_F(FakePciTree, ReadsAndWritesOneAccessOfTheGivenWidth) {
  EXPECT_EQ(pci_.Read(0, 0x08, 0x00, 4), 0x70008086u);
  EXPECT_EQ(pci_.Read(0, 0x08, 0x02, 2), 0x7000u);
  EXPECT_EQ(pci_.Read(0, 0x08, 0x4E, 1), 0x4Eu);
  pci_.Write(0, 0x08, 0x4E, 1, 0xC4);
  pci_.Write(0, 0x08, 0x60, 2, 0xBEEF);
  const std::string config = Config("0000:00:01.0");
  EXPECT_EQ(static_cast<uint8_t>(config[0x4E]), 0xC4);
  EXPECT_EQ(static_cast<uint8_t>(config[0x4F]), 0x4F);
  EXPECT_EQ(static_cast<uint8_t>(config[0x60]), 0xEF);
  EXPECT_EQ(static_cast<uint8_t>(config[0x61]), 0xBE);
  // An absent function reads all ones at every width and takes no write.
  EXPECT_EQ(pci_.Read(0, 0x10, 0x00, 4), 0xFFFFFFFFu);
  EXPECT_EQ(pci_.Read(0, 0x10, 0x00, 2), 0xFFFFu);
  EXPECT_EQ(pci_.Read(0, 0x10, 0x00, 1), 0xFFu);
  pci_.Write(0, 0x10, 0x40, 4, 0);
  EXPECT_FALSE(fs::exists(scratch_.path() / "0000:00:02.0"));
}

TEST_F(FakePciTree, MechanismOneReachesTheAddressedRegisterOnlyWhenEnabled) {
  ConfigMechanism1 mechanism(pci_);
  uint32_t value = 0;
  // Bus 0, device 1, function 0, register 0x4C; the data ports select the byte within it.
  ASSERT_TRUE(mechanism.Out(0xCF8, 4, 0x8000084C));
  ASSERT_TRUE(mechanism.In(0xCF8, 4, value));
  EXPECT_EQ(value, 0x8000084Cu);
  ASSERT_TRUE(mechanism.In(0xCFE, 1, value));
  EXPECT_EQ(value, 0x4Eu);
  ASSERT_TRUE(mechanism.Out(0xCFE, 1, 0xC4));
  EXPECT_EQ(static_cast<uint8_t>(Config("0000:00:01.0")[0x4E]), 0xC4);
  ASSERT_TRUE(mechanism.Out(0xCF8, 4, 0x80000800));
  ASSERT_TRUE(mechanism.In(0xCFC, 4, value));
  EXPECT_EQ(value, 0x70008086u);
  // Enable bit clear: all ones, and a write reaches nothing.
  ASSERT_TRUE(mechanism.Out(0xCF8, 4, 0x0000084C));
  ASSERT_TRUE(mechanism.In(0xCFC, 2, value));
  EXPECT_EQ(value, 0xFFFFu);
  ASSERT_TRUE(mechanism.Out(0xCFC, 4, 0));
  EXPECT_EQ(static_cast<uint8_t>(Config("0000:00:01.0")[0x4C]), 0x4C);
  // Byte and word cycles at 0xCF8-0xCFB are not the address register: 0xCF9 is a chipset's
  // reset control, left to the real port.
  EXPECT_FALSE(mechanism.Out(0xCF9, 1, 0x06));
  EXPECT_FALSE(mechanism.In(0xCF8, 2, value));
  EXPECT_FALSE(mechanism.In(0x80, 1, value));
}

TEST(SysfsPciOpen, NamesTheDirectoryItCannotRead) {
  SysfsPci pci;
  std::string error;
  EXPECT_FALSE(pci.Open("/nonexistent/sys/bus/pci/devices", error));
  EXPECT_NE(error.find("/nonexistent/sys/bus/pci/devices: cannot be read"), std::string::npos)
      << error;
}

}  // namespace
}  // namespace vortline::platform::host

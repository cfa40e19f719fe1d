// A run that ends early ends by returning to the exit path: the brackets on the way are undone,
// the tear-down runs, and the run itself saves nothing (the entry keeps the machine once, after
// RunProgram returns).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "driver/startup.h"
#include "modules/services.h"
#include "platform/console/console.h"
#include "platform/console/keyboard.h"
#include "platform/machine_factory.h"
#include "platform/sim/boards/chipset_registers.h"
#include "platform/simulated/machine_directory.h"
#include "platform/simulated/simulated_machine.h"
#include "run/program.h"
#include "run/system.h"
#include "tests/console/captured_echo.h"
#include "tests/driver/program_fixture.h"
#include "update/write_path.h"

namespace vortline::driver {
namespace {

constexpr uint32_t kPartBytes = 0x40000;  // the default part, SST39SF020A
// The PIIX3's X-bus chip select register (bus 0, device 7, function 0): BIOSCS# write enable.
constexpr uint32_t kXbcsAddress = 0x80000000u | (7u << 11) | sim::regs::kXbcs;

// The default board and part in a machine directory of its own, a program over it, and the
// keys of the case.
class RunEnd : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> faults, std::vector<platform::KeyCode> keys = {}) {
    platform::MachineDescription d =
        platform::DefaultMachineDescription((scratch_.path() / "machine").string());
    d.parts[0].faults = std::move(faults);
    std::string error;
    std::filesystem::create_directories(d.directory);
    ASSERT_TRUE(platform::WriteMachineDirectory(d, error)) << error;
    machine_ = platform::SimulatedMachine::Create(std::move(d), error);
    ASSERT_NE(machine_, nullptr) << error;
    keyboard_ = std::make_unique<platform::Keyboard>(platform::MakeScriptKeySource(keys));
    console_ = std::make_unique<platform::Console>(machine_->LowMemory(), echo_.Fd(),
                                                   platform::EchoMode::Raw);
    program_ = std::make_unique<run::Program>(*machine_, *console_, *keyboard_);
  }
  int Run(const std::vector<std::string>& args) {
    return RunProgram(*program_, "/nonexistent/vortline-test/vortline", args);
  }
  bool WriteEnabled() {
    return (modules::ReadPciConfig(*machine_, kXbcsAddress, 2) & sim::regs::kXbcsBioscsWe) != 0;
  }
  std::vector<uint8_t> SavedPart() {
    std::ifstream in(scratch_.path() / "machine" / "flash0.bin", std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  testing::ScratchDirectory scratch_;
  testing::CapturedEcho echo_;
  std::unique_ptr<platform::SimulatedMachine> machine_;
  std::unique_ptr<platform::Keyboard> keyboard_;
  std::unique_ptr<platform::Console> console_;
  std::unique_ptr<run::Program> program_;
};

// The power fails in the middle of programming: the board resets under the flash-part module.
TEST_F(RunEnd, ABoardResetUnderModuleCodeReturnsTheResultWithEverythingUndone) {
  Start({"power-fail-after:1000"}, {platform::keys::kEnter});  // Enter at the family warning
  const std::string file = scratch_.MakeFile("BIOS.ROM", kPartBytes);
  const auto vectorsBefore =
      std::vector<platform::ProtectedVector>{machine_->GetVector(0x16), machine_->GetVector(0x1B),
                                             machine_->GetVector(0x24), machine_->GetVector(0x40)};
  ::testing::internal::CaptureStderr();
  const int status = Run({file, "/A", "/-G"});
  const std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(status, 20) << "an update cut short is a programming failure";
  EXPECT_NE(err.find("vortline: the board was reset (power failure after 1000 writes"),
            std::string::npos)
      << err;
  EXPECT_TRUE(machine_->InterruptsEnabled());
  EXPECT_FALSE(program_->system.setUp);
  EXPECT_EQ(vectorsBefore, (std::vector<platform::ProtectedVector>{
                               machine_->GetVector(0x16), machine_->GetVector(0x1B),
                               machine_->GetVector(0x24), machine_->GetVector(0x40)}));
  EXPECT_EQ(echo_.Bytes().find("BIOS Update Completed"), std::string::npos);
  // Nothing saved yet: keeping the machine is the entry's, once, after the run returned.
  EXPECT_EQ(SavedPart(), std::vector<uint8_t>(kPartBytes, 0xFF));
}

// Keys that run out while the write path is open: leaving the brackets closes it and turns
// interrupts on again before the end reaches the caller.
TEST_F(RunEnd, InputThatEndsInsideTheBracketsUndoesThem) {
  Start({});
  ASSERT_TRUE(SystemSetUp(*program_));
  ASSERT_TRUE(program_->modules.selection.chipsetFound);
  bool openInside = false;
  const auto readInside = [&] {
    update::InterruptsOff quiet(*machine_);
    update::WritePathBracket bracket(*program_);
    openInside = WriteEnabled();
    if (!keyboard_->Read()) return false;  // the scope's way out, as every reader's
    ADD_FAILURE() << "a key came from an empty script";
    return true;
  };
  EXPECT_FALSE(readInside());
  EXPECT_TRUE(program_->Ended());
  EXPECT_TRUE(openInside);
  EXPECT_FALSE(WriteEnabled());
  EXPECT_TRUE(machine_->InterruptsEnabled());
  SystemTearDown(*program_);
}

// The read-back in a bracket of its own keeps interrupts off between the two brackets: an inner
// bracket gives interrupts back as it found them.
TEST_F(RunEnd, InterruptBracketsNest) {
  Start({});
  {
    update::InterruptsOff outer(*machine_);
    { update::InterruptsOff inner(*machine_); }
    EXPECT_FALSE(machine_->InterruptsEnabled());
  }
  EXPECT_TRUE(machine_->InterruptsEnabled());
}

// Close says whether the closing routines came back, and the object that ends afterwards
// closes nothing a second time.
TEST_F(RunEnd, AClosedBracketClosesOnce) {
  Start({});
  ASSERT_TRUE(SystemSetUp(*program_));
  {
    update::InterruptsOff quiet(*machine_);
    update::WritePathBracket bracket(*program_);
    ASSERT_TRUE(WriteEnabled());
    EXPECT_TRUE(bracket.Close());
    EXPECT_FALSE(WriteEnabled());
    EXPECT_TRUE(bracket.Close());
  }
  EXPECT_FALSE(WriteEnabled());
  SystemTearDown(*program_);
}

// Keys that run out at the family warning: exit status 1, one line on standard error, the
// board's finishing call and the tear-down done, the part untouched.
TEST_F(RunEnd, InputThatEndsAtThePromptReturnsThroughTheExitPath) {
  Start({});
  const std::string file = scratch_.MakeFile("ODD.ROM", kPartBytes);
  ::testing::internal::CaptureStderr();
  const int status = Run({file, "/A"});
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, platform::Keyboard::kInputEndedExitStatus);
  EXPECT_EQ(err, "vortline: the key script in VORTLINE_KEYS has no more keys (0 used)\n");
  EXPECT_NE(echo_.Bytes().find("Please press [Enter]"), std::string::npos) << echo_.Bytes();
  EXPECT_FALSE(program_->system.setUp);
  EXPECT_TRUE(machine_->InterruptsEnabled());
  EXPECT_EQ(machine_->Part(0)->Contents(), std::vector<uint8_t>(kPartBytes, 0xFF));
}

}  // namespace
}  // namespace vortline::driver

// The console helpers of the command-line run and the end of a run.
#include "driver/startup.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "run/console_helpers.h"
#include "tests/driver/program_fixture.h"

namespace vortline::driver {
namespace {

using platform::keys::kEnter;
using platform::keys::kEsc;
using run::AskContinue;
using run::ClearLine;
using run::ErrorCode;
using testing::ProgramFixture;

TEST(ClearLine, BlanksTheRowAndReturnsToItsStart) {
  ProgramFixture fixture;
  platform::Console& console = fixture.console;
  console.SetPosition(8, 1);
  console.Printf("Please wait for loading BIOS File");
  ClearLine(console);
  EXPECT_EQ(console.Row(), 8);
  EXPECT_EQ(console.Column(), 1);
  EXPECT_EQ(console.RowText(8), std::string(80, ' '));
  EXPECT_EQ(fixture.Output(), "Please wait for loading BIOS File" + std::string(79, ' '));
}

TEST(AskContinue, IgnoresOtherKeysUntilEnterOrEsc) {
  for (platform::KeyCode answer : {kEnter, kEsc}) {
    ProgramFixture fixture({0x1E61, platform::keys::kUp, 0x3920, answer, kEnter});
    EXPECT_EQ(AskContinue(fixture.console, fixture.keyboard), answer);
    EXPECT_EQ(fixture.Output(),
              "\x10 Please press [Enter] key to continue Or [Esc] key to abort...\n");
  }
}

TEST(AskContinue, InputThatEndsEndsTheRunInsteadOfWaiting) {
  ProgramFixture fixture({0x1E61});
  EXPECT_EQ(AskContinue(fixture.console, fixture.keyboard), std::nullopt)
      << "the question was answered without keys";
  EXPECT_TRUE(fixture.program.Ended());
  EXPECT_EQ(fixture.program.End().message,
            "the key script in VORTLINE_KEYS has no more keys (1 used)");
}

TEST(ExitPath, ReturnsTheResultNumberAfterTheTearDown) {
  ProgramFixture fixture;
  const auto before = fixture.machine.vectors;
  ASSERT_EQ(fixture.Run({"/A"}), 30);  // no modules: the command-line run ends with 30
  EXPECT_EQ(fixture.program.run.result, ErrorCode::FlashPartNotAvailable);
  EXPECT_FALSE(fixture.program.system.setUp);
  EXPECT_EQ(fixture.machine.vectors, before);
}

}  // namespace
}  // namespace vortline::driver

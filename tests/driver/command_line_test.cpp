// Switch parsing, the pre-scans, the end of parsing and the run mode, through whole runs over a
// fake machine.
#include "driver/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "run/console_helpers.h"
#include "run/run_state.h"
#include "tests/driver/program_fixture.h"
#include "tests/driver/usage_text.h"

namespace vortline::driver {
namespace {

using testing::ExpectedUsage;
using testing::ProgramFixture;
using testing::ScratchDirectory;

// The flash switch word as the tests expect it when no switch changes it. The expected values
// below are built from it by setting or clearing bits, so a new default has to be carried into the
// literal 0x301 in the table as well.
constexpr uint32_t kShipped = 0x333;
namespace fs = run::flash_switch;
using run::BaseName;
using run::ErrorCode;
using run::RunState;

// Switches act in argument order on the shipped word; the run then takes the menu path.
struct SwitchCase {
  std::vector<std::string> args;
  // The whole word is compared, so a switch that also disturbs some other bit fails its row.
  uint32_t switches;
  // Sixteen bits wide: the /T70000 row expects 70000 - 65536 = 4464.
  uint16_t retryCount;
};

class SwitchWord : public ::testing::TestWithParam<SwitchCase> {};

// Status 0 with no output is how the menu path shows itself here. A /T count must arrive in both
// the running and the initial retry count, so both are held against the same expected value.
TEST_P(SwitchWord, EndsAsExpectedInMenuMode) {
  ProgramFixture fixture;
  EXPECT_EQ(fixture.Run(GetParam().args), 0);
  EXPECT_EQ(fixture.program.run.flashSwitches, GetParam().switches);
  EXPECT_EQ(fixture.program.run.retryCount, GetParam().retryCount);
  EXPECT_EQ(fixture.program.run.initialRetryCount, GetParam().retryCount);
  EXPECT_EQ(fixture.Output(), "");  // the menus draw on the graphics screen only
}

// Pairs such as /b with /-B, in both orders, show that the last switch wins and that case does not
// matter. 0x301 is the shipped word without the bits 0x032. A bare /T keeps the earlier count,
// while /TX has text without digits, which converts to 0 and so replaces the 3; /t12x stops at the
// x and gives 12.
INSTANTIATE_TEST_SUITE_P(
    Switches, SwitchWord,
    ::testing::Values(
        SwitchCase{{}, kShipped, 0}, SwitchCase{{"/b", "/-B"}, kShipped & ~fs::kFlashBootBlock, 0},
        SwitchCase{{"/-b", "/B"}, kShipped, 0},
        SwitchCase{
            {"/r", "/i", "/-e", "/-G", "/-n"}, 0x301 | fs::kResetAfterFlash | fs::kBiosTagCheck, 0},
        SwitchCase{{"/RX", "/-RX"}, kShipped, 0},  // letters after the switch letter do not count
        SwitchCase{{"/-Q"}, kShipped, 0},          // unknown letter after "-": silently nothing
        SwitchCase{{"/-"}, kShipped, 0},
        SwitchCase{{"/IX"}, kShipped | fs::kBiosTagCheck, 0},  // /I, not the report
        SwitchCase{{"/T"}, kShipped, 0},                       // no number: count unchanged
        SwitchCase{{"/T5", "/T"}, kShipped, 5}, SwitchCase{{"/t12x"}, kShipped, 12},
        SwitchCase{{"/T3", "/TX"}, kShipped, 0},  // as a string-to-integer conversion reads it
        SwitchCase{{"/T70000"}, kShipped, 70000 & 0xFFFF},
        SwitchCase{{"/-A", "/A", "/-a"}, kShipped, 0}));

// The one-shot actions print what they print; the driver's part is what follows them.
bool EndsWithUsage(const std::string& output) {
  // The size is checked first because the subtraction is unsigned: for output shorter than the
  // usage it would wrap to a huge position, and compare would throw instead of returning false.
  const std::string usage = ExpectedUsage();
  return output.size() >= usage.size() &&
         output.compare(output.size() - usage.size(), usage.size(), usage) == 0;
}

// The letters after /info are ignored, in contrast to /IX in the table above, which just sets the
// tag check and goes on to the menus.
TEST(Switches, InfoPrefixRunsTheReportThenTheUsage) {
  ProgramFixture fixture;
  EXPECT_EQ(fixture.Run({"/infoXYZ"}), 1);
  EXPECT_TRUE(EndsWithUsage(fixture.Output())) << fixture.Output();
  EXPECT_TRUE(fixture.program.run.flashSwitches & fs::kBiosTagCheck);
  EXPECT_TRUE(fixture.program.run.noMenu);
}

// The dashed forms give the plain usage and status 1 at this level; the built program answers
// --help and -h with a longer text and status 0, which the end-to-end tests cover.
TEST(Switches, UsageForHelpUnknownLettersAndALoneSlash) {
  for (const char* form : {"/H", "/h", "/?", "/", "/Z", "/1", "/HELP", "--help", "-h"}) {
    SCOPED_TRACE(form);
    ProgramFixture fixture;
    EXPECT_EQ(fixture.Run({form}), 1);
    EXPECT_EQ(fixture.Output(), ExpectedUsage());
    EXPECT_FALSE(fixture.program.system.setUp);  // torn down
  }
}

// /Q is an unknown letter and ends the parsing. Had /-B still been reached, it would have cleared
// kFlashBootBlock, which the shipped word has set, so the unchanged word proves that it was not.
TEST(Switches, UsageStopsTheParsing) {
  ProgramFixture fixture;
  EXPECT_EQ(fixture.Run({"/B", "/Q", "/SOUT.ROM", "/-B"}), 1);
  EXPECT_EQ(fixture.Output(), ExpectedUsage());  // /S never ran: no "isn't available" lines
  EXPECT_EQ(fixture.program.run.flashSwitches, kShipped);
}

// Both missing modules are named, not just the first, and the file name is not stored when they
// are missing.
TEST(Switches, SaveWithoutModulesSaysWhatIsMissingThenUsage) {
  ProgramFixture fixture;
  EXPECT_EQ(fixture.Run({"/S./Out.Rom"}), 1);
  EXPECT_EQ(fixture.Output(),
            "\x10 Chipset isn't available\n\x10 Flash part isn't available\n" + ExpectedUsage());
  EXPECT_EQ(fixture.program.run.saveFileName.length, 0);
  EXPECT_EQ(fixture.program.run.saveFileName.View(), "");
}

// View() returns the full name although length is 0, so the two must be checked separately: code
// that tests length sees no file name here.
TEST(Switches, ImportTakesTheNameAsTypedWithoutItsLength) {
  ProgramFixture fixture;
  EXPECT_EQ(fixture.Run({"/u./Mods/New.Bin"}), 1);  // the length stays 0, so the usage follows
  EXPECT_EQ(fixture.program.run.saveFileName.View(), "./Mods/New.Bin");
  EXPECT_EQ(fixture.program.run.saveFileName.length, 0);
  EXPECT_TRUE(EndsWithUsage(fixture.Output())) << fixture.Output();
}

TEST(Switches, FontReadsAtMost4096BytesIntoRomImage) {
  ScratchDirectory scratch;
  const std::string font = scratch.MakeFile("Big.Fon", 5000);
  ProgramFixture fixture;
  EXPECT_EQ(fixture.Run({"/F" + font}), 1);
  EXPECT_EQ(fixture.program.run.saveFileName.View(), font);
  EXPECT_EQ(fixture.program.run.saveFileName.length, 0);
  EXPECT_TRUE(EndsWithUsage(fixture.Output())) << fixture.Output();
  // Freed in the order FileImage, RomImage, ProgramFileBuffer.
  ASSERT_EQ(fixture.machine.freedBlocks.size(), 3u);
  // The run has released its buffers by now, so the contents are read from the blocks the fake
  // machine recorded as freed. The index depends on the order of freeing, and the size assertion
  // before it keeps the access in range.
  const std::vector<uint8_t>& romImage = fixture.machine.freedBlocks[1];
  for (size_t i = 0; i < 4096; ++i) ASSERT_EQ(romImage[i], i * 7 % 251) << i;
  // The file's pattern would put 4096 * 7 % 251 = 58 here, so a zero shows that the read stopped
  // at 4096 bytes.
  EXPECT_EQ(romImage[4096], 0);
}

// The argument is a full path, but the message carries just its base name.
TEST(Switches, FontFileMissingIsReportedAndLeavesTheFontAlone) {
  ScratchDirectory scratch;
  const std::string missing = (scratch.path() / "No.Fon").string();
  ProgramFixture fixture;
  EXPECT_EQ(fixture.Run({"/F" + missing}), 1);
  EXPECT_EQ(fixture.Output(), "\x10 Error 3 - File not found No.Fon\n" + ExpectedUsage());
}

// The fixture's machine has no ITE8888 bridge and no flash part: /L, which looks for the bridge
// first, ends with status 1, /X, which needs the modules first, with error 30.
TEST(Switches, IteTransferNeedsNoFileName) {
  // The absence of "Usage:" is what tells these failures from a rejected switch; iteTransfer stays
  // set although the transfer fails.
  for (const auto& [form, status] : {std::pair{"/L", 1}, std::pair{"/x", 30}}) {
    ProgramFixture fixture;
    EXPECT_EQ(fixture.Run({form}), status) << form;
    EXPECT_TRUE(fixture.program.run.iteTransfer);
    EXPECT_EQ(fixture.Output().find("Usage:"), std::string::npos) << fixture.Output();
  }
}

// Both module errors are printed before the run ends, and the exit status is the number of the
// second one.
TEST(Switches, AutoStartsTheCommandLineRunWhichNeedsBothModules) {
  ProgramFixture fixture;
  EXPECT_EQ(fixture.Run({"BIOS.ROM", "/a"}), 30);
  EXPECT_EQ(fixture.Output(),
            "\x10 Error 18 - Chipset isn't available\n"
            "\x10 Error 30 - Flash part isn't available\n");
  EXPECT_TRUE(fixture.program.run.commandLineMode);
}

TEST(FileNames, FirstArgumentIsTheBiosFileAsTyped) {
  ProgramFixture fixture;
  EXPECT_EQ(fixture.Run({"Bios.Rom", "Other.Rom"}), 0);
  EXPECT_EQ(fixture.program.run.loadFileName.View(), "Bios.Rom");
  EXPECT_EQ(fixture.program.run.loadFileName.length, 8);
}

// Position decides: a plain name in second place is not taken, even when only switches precede it.
TEST(FileNames, NameAfterASwitchIsNotTheBiosFile) {
  ProgramFixture fixture;
  EXPECT_EQ(fixture.Run({"/B", "Bios.Rom"}), 0);
  EXPECT_EQ(fixture.program.run.loadFileName.length, 0);
}

TEST(FileNames, AbsolutePathOfAnExistingFileIsTheBiosFileNotASwitch) {
  ScratchDirectory scratch;
  const std::string bios = scratch.MakeFile("Bios.Rom", 16);
  // The test means nothing unless the path starts with a slash, which is what could make it look
  // like a switch.
  ASSERT_EQ(bios[0], '/');
  ProgramFixture fixture;
  EXPECT_EQ(fixture.Run({bios, "/A"}), 30);
  EXPECT_EQ(fixture.program.run.loadFileName.View(), bios);
  // "/tmp/..." or "/home/..." as a switch would be /T or /H; as the file name it takes no part
  // in the pre-scan.
  EXPECT_EQ(fixture.program.run.hardwareProbeEnabled, 1);
}

TEST(FileNames, AbsolutePathThatDoesNotExistIsASwitch) {
  ProgramFixture fixture;
  EXPECT_EQ(fixture.Run({"/home/nobody/none/Bios.Rom"}), 1);  // /H
  EXPECT_EQ(fixture.Output(), ExpectedUsage());
}

TEST(FileNames, TooLongANameEndsTheRunBeforeAnythingIsTouched) {
  const std::string longName(128, 'n');
  // The same limit holds for a bare name and for names attached to /S and /U. The first element
  // spells out its type so that the type of the braced list can be deduced.
  for (const std::vector<std::string>& args :
       {std::vector<std::string>{longName}, {"/S" + longName}, {"BIOS.ROM", "/U" + longName}}) {
    ProgramFixture fixture;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(fixture.Run(args), 1);
    EXPECT_NE(::testing::internal::GetCapturedStderr().find("longer than 127 characters"),
              std::string::npos);
    // An empty log shows that the refusal came before any recorded machine call.
    EXPECT_TRUE(fixture.machine.log.empty());
    EXPECT_EQ(fixture.Output(), "");
  }
  // The other side of the limit: 127 characters are accepted and the run reaches the menus.
  ProgramFixture fitting;
  EXPECT_EQ(fitting.Run({std::string(127, 'n')}), 0);
  EXPECT_EQ(fitting.program.run.loadFileName.length, 127);
}

// The first pre-scan clears hardware probing for F, H, U and "?" anywhere on the line.
struct ProbeCase {
  std::vector<std::string> args;
  uint8_t probeEnabled;
};

class ProbePreScan : public ::testing::TestWithParam<ProbeCase> {};

// Calls ReadArguments directly on a fresh RunState, since the pre-scan's result is complete
// without a whole run.
TEST_P(ProbePreScan, ClearsProbingForFHUAndQuestionMark) {
  RunState run;
  std::vector<Argument> arguments;
  std::string problem;
  ASSERT_TRUE(ReadArguments(GetParam().args, run, arguments, problem));
  EXPECT_EQ(run.hardwareProbeEnabled, GetParam().probeEnabled);
}

// Only the character right after the slash counts: /INFO contains an F and keeps probing on,
// /fx.fon clears it, and in /-F that character is the minus sign.
INSTANTIATE_TEST_SUITE_P(Switches, ProbePreScan,
                         ::testing::Values(ProbeCase{{}, 1},
                                           ProbeCase{{"/S", "/A", "/INFO", "/T3"}, 1},
                                           ProbeCase{{"/f"}, 0}, ProbeCase{{"/H"}, 0},
                                           ProbeCase{{"/u"}, 0}, ProbeCase{{"/?"}, 0},
                                           ProbeCase{{"BIOS.ROM", "/A", "/fx.fon"}, 0},
                                           ProbeCase{{"F.ROM", "H"}, 1},  // names, not switches
                                           ProbeCase{{"/-F"}, 1}));

// 0x60000 is 384 * 1024 = 393216 bytes. One byte more must not count, nor the right file behind a
// switch, nor a first name with no file.
TEST(Image384K, SetOnlyByABiosFileOfExactly0x60000Bytes) {
  ScratchDirectory scratch;
  struct Case {
    std::vector<std::string> args;
    bool expected;
  };
  const std::string exact = scratch.MakeFile("EXACT.ROM", 0x60000);
  const std::string longer = scratch.MakeFile("LONGER.ROM", 0x60001);
  for (const Case& c : {Case{{exact}, true}, Case{{longer}, false}, Case{{"/B", exact}, false},
                        Case{{(scratch.path() / "NONE.ROM").string()}, false}}) {
    SCOPED_TRACE(c.args.back());
    ProgramFixture fixture;
    // The exit status is left unchecked because the flag alone matters here.
    fixture.Run(c.args);
    EXPECT_EQ(fixture.program.run.image384K, c.expected);
  }
}

// Slash, backslash and colon all separate, but not as the first character, so "/A.ROM" stays
// whole. In "C:\BIOS\A.ROM" the last separator is at index 7 and the base starts at 8; a separator
// at the very end leaves an empty base.
TEST(BaseName, WhatFollowsTheLastSeparatorAfterTheFirstCharacter) {
  struct Case {
    const char* name;
    const char* base;
  };
  for (const Case& c :
       {Case{"C:\\BIOS\\A.ROM", "A.ROM"}, Case{"\\A.ROM", "\\A.ROM"}, Case{"/A.ROM", "/A.ROM"},
        Case{"/home/me/Bios.Rom", "Bios.Rom"}, Case{"./Out.Rom", "Out.Rom"},
        Case{"A:B.ROM", "B.ROM"}, Case{"BIOS.ROM", "BIOS.ROM"}, Case{"DIR/", ""}, Case{"", ""}}) {
    EXPECT_EQ(BaseName(c.name), c.base) << c.name;
  }
}

}  // namespace
}  // namespace vortline::driver

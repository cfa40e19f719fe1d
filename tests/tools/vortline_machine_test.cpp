// vortline-machine as users run it: create, show, rom, and the refusals of bad requests.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/scratch_directory.h"

namespace {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string output;  // standard output and standard error together
};

// Runs vortline-machine with `args` (words split at spaces, '' an empty one) in a directory of
// its own.
Outcome RunTool(const std::string& args) {
  std::vector<std::string> words;
  std::istringstream split(args);
  for (std::string word; split >> word;) words.push_back(word == "''" ? "" : word);
  const vortline::testing::ScratchDirectory work;
  const vortline::testing::ProgramOutcome run =
      vortline::testing::ProgramRun("vortline-machine").Args(words).In(work.path());
  return {run.status, run.out + run.err};
}

std::vector<uint8_t> Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class VortlineMachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    root_ = scratch_.path();
  }
  vortline::testing::ScratchDirectory scratch_;
  fs::path root_;
};

TEST_F(VortlineMachineTest, CreatesAMachineWhoseRomComesBackByteForByte) {
  std::vector<uint8_t> rom(0x40000);
  for (size_t i = 0; i < rom.size(); ++i) rom[i] = static_cast<uint8_t>(i * 31 + 7);
  std::ofstream(root_ / "in.rom", std::ios::binary)
      .write(reinterpret_cast<const char*>(rom.data()), static_cast<std::streamsize>(rom.size()));
  const fs::path m = root_ / "m";
  Outcome create =
      RunTool("create " + m.string() + " --board intel-piix3 --part SST39SF020A --rom " +
              (root_ / "in.rom").string() + " --fault stuck:0x10=0x01");
  ASSERT_EQ(create.status, 0) << create.output;
  Outcome show = RunTool("show " + m.string());
  EXPECT_EQ(show.status, 0);
  EXPECT_NE(show.output.find("SST39SF020A"), std::string::npos) << show.output;
  EXPECT_NE(show.output.find("stuck:0x10=0x01"), std::string::npos) << show.output;
  Outcome saved = RunTool("rom " + m.string() + " " + (root_ / "out.rom").string());
  ASSERT_EQ(saved.status, 0) << saved.output;
  EXPECT_EQ(Read(root_ / "out.rom"), rom);
}

TEST_F(VortlineMachineTest, AMissingRomGivesAnErasedPart) {
  const fs::path m = root_ / "m";
  ASSERT_EQ(RunTool("create " + m.string() + " --board via-686 --part SST39SF010A").status, 0);
  ASSERT_EQ(RunTool("rom " + m.string() + " " + (root_ / "out.rom").string()).status, 0);
  EXPECT_EQ(Read(root_ / "out.rom"), std::vector<uint8_t>(0x20000, 0xFF));
}

TEST_F(VortlineMachineTest, CreateKeepsAnExistingMachineUnlessForced) {
  const fs::path m = root_ / "m";
  ASSERT_EQ(RunTool("create " + m.string() + " --board intel-piix3 --part SST39SF020A").status, 0);
  const Outcome again = RunTool("create " + m.string() + " --board via-686 --part SST39SF020A");
  EXPECT_EQ(again.status, 2);
  EXPECT_NE(again.output.find("already holds a machine"), std::string::npos) << again.output;
  EXPECT_NE(RunTool("show " + m.string()).output.find("intel-piix3"), std::string::npos);
  ASSERT_EQ(RunTool("create " + m.string() + " --board via-686 --part SST39SF020A --force").status,
            0);
  EXPECT_NE(RunTool("show " + m.string()).output.find("via-686"), std::string::npos);
}

TEST_F(VortlineMachineTest, CreateLeavesADirectoryOfOtherFilesAloneUnlessForced) {
  const fs::path m = root_ / "photos";
  fs::create_directory(m);
  std::ofstream(m / "holiday.jpg") << "not a machine";
  const Outcome refused =
      RunTool("create " + m.string() + " --board intel-piix3 --part SST39SF020A");
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.output.find("is not empty"), std::string::npos) << refused.output;
  EXPECT_FALSE(fs::exists(m / "machine.json"));
  EXPECT_TRUE(fs::exists(m / "holiday.jpg"));
  ASSERT_EQ(
      RunTool("create " + m.string() + " --board intel-piix3 --part SST39SF020A --force").status,
      0);
  EXPECT_TRUE(fs::exists(m / "holiday.jpg"));
}

TEST_F(VortlineMachineTest, OptionsTakeTheirValueAfterAnEqualsSignToo) {
  const fs::path m = root_ / "m";
  const Outcome create = RunTool("create " + m.string() +
                                 " --board=via-686 --part=SST39SF010A --fault=stuck:0x10=0x01");
  ASSERT_EQ(create.status, 0) << create.output;
  const Outcome show = RunTool("show " + m.string());
  EXPECT_NE(show.output.find("via-686"), std::string::npos) << show.output;
  EXPECT_NE(show.output.find("stuck:0x10=0x01"), std::string::npos) << show.output;
  const Outcome flag = RunTool("create " + (root_ / "n").string() +
                               " --board intel-piix3 --part SST39SF020A --force=yes");
  EXPECT_EQ(flag.status, 2);
  EXPECT_NE(flag.output.find("--force takes no value"), std::string::npos) << flag.output;
}

TEST_F(VortlineMachineTest, VersionNamesTheToolAndItsVersion) {
  const Outcome o = RunTool("--version");
  EXPECT_EQ(o.status, 0);
  EXPECT_EQ(o.output.rfind("vortline-machine ", 0), 0u) << o.output;
  EXPECT_NE(o.output.find('.'), std::string::npos) << o.output;
}

TEST_F(VortlineMachineTest, TheBoardsRpVoltageIsFiveVoltsUnlessAskedForTwelve) {
  const fs::path m = root_ / "m";
  ASSERT_EQ(RunTool("create " + m.string() + " --board intel-piix3 --part 28F002BX-T").status, 0);
  EXPECT_NE(RunTool("show " + m.string()).output.find("RP#         5 V"), std::string::npos);
  ASSERT_EQ(
      RunTool("create " + m.string() + " --board intel-piix3 --part 28F002BX-T --rp 12 --force")
          .status,
      0);
  EXPECT_NE(RunTool("show " + m.string()).output.find("RP#         12 V"), std::string::npos);
}

// A plain file where the machine directory should be is named as what it is, and left as it is.
TEST_F(VortlineMachineTest, APlainFileIsNotAMachineDirectory) {
  const fs::path file = root_ / "NEW.ROM";
  { std::ofstream(file) << "a BIOS image"; }
  for (const std::string& args : {"create " + file.string() +
                                      " --board intel-piix3 --part "
                                      "SST39SF020A --force",
                                  "show " + file.string()}) {
    SCOPED_TRACE(args);
    const Outcome o = RunTool(args);
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.output.find(file.string() + ": is not a directory"), std::string::npos) << o.output;
  }
  EXPECT_EQ(Read(file),
            std::vector<uint8_t>({'a', ' ', 'B', 'I', 'O', 'S', ' ', 'i', 'm', 'a', 'g', 'e'}));
}

// `rom` replaces what stands at OUT: a file of the machine itself is refused, and the machine
// still works as it was.
TEST_F(VortlineMachineTest, RomIsNotWrittenOverAFileOfTheMachine) {
  const fs::path m = root_ / "m";
  ASSERT_EQ(RunTool("create " + m.string() + " --board intel-piix3 --part SST39SF020A").status, 0);
  const std::vector<uint8_t> cmos = Read(m / "cmos.bin");
  for (const std::string out : {"cmos.bin", "flash0.bin", "../m/new.bin"}) {
    SCOPED_TRACE(out);
    const Outcome o = RunTool("rom " + m.string() + " " + (m / out).string());
    EXPECT_EQ(o.status, 2);
    EXPECT_NE(o.output.find("is a file of the machine directory"), std::string::npos) << o.output;
  }
  EXPECT_EQ(Read(m / "cmos.bin"), cmos);
  EXPECT_FALSE(fs::exists(m / "new.bin"));
  EXPECT_EQ(RunTool("show " + m.string()).status, 0);
}

struct Refusal {
  const char* name;
  const char* args;  // "%" stands for a fresh directory
  const char* says;
};

class VortlineMachineRefusalTest : public VortlineMachineTest,
                                   public ::testing::WithParamInterface<Refusal> {};

TEST_P(VortlineMachineRefusalTest, SaysWhatIsWrongAndCreatesNothing) {
  std::string args = GetParam().args;
  const std::string dir = (root_ / "m").string();
  if (const size_t at = args.find('%'); at != std::string::npos) args.replace(at, 1, dir);
  const Outcome o = RunTool(args);
  EXPECT_EQ(o.status, 2);
  EXPECT_NE(o.output.find(GetParam().says), std::string::npos) << o.output;
  EXPECT_FALSE(fs::exists(dir));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, VortlineMachineRefusalTest,
    ::testing::Values(
        Refusal{"unknown_board", "create % --board pdp-11 --part SST39SF020A", "unknown board"},
        Refusal{"unknown_part", "create % --board intel-piix3 --part X28C256",
                "unknown flash part"},
        Refusal{"bad_fault", "create % --board intel-piix3 --part SST39SF020A --fault melt",
                "--fault melt"},
        Refusal{"missing_board", "create % --part SST39SF020A", "--board NAME is required"},
        Refusal{"short_rom", "create % --board intel-piix3 --part SST39SF020A --rom /dev/null",
                "holds 0 bytes"},
        Refusal{"show_missing", "show %", "no such machine directory"},
        Refusal{"empty_name", "create '' --board intel-piix3 --part SST39SF020A",
                "create: a machine directory needs a name"},
        Refusal{"rp_volts", "create % --board intel-piix3 --part 28F002BX-T --rp 9", "5 or 12"},
        // Faults the part cannot have: refused at create, not by the first run.
        Refusal{"wp_without_the_pin", "create % --board intel-piix3 --part 28F001BX-T --fault wp",
                "28F001BX-T: the part has no write-protect pin"},
        Refusal{"lockout_without_a_lockable_block",
                "create % --board intel-piix3 --part SST39SF020A --fault top-block-locked",
                "the part has no lockable top block"},
        Refusal{"second_part_lockout",
                "create % --board intel-piix3 --part W29C020 --part2 AT49F002T --fault "
                "part2:bottom-block-locked",
                "AT49F002T: the part has no lower boot block"},
        Refusal{"unknown_command", "frobnicate", "unknown command"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace

// Machine directories: what a good one holds, and one clear line for each way one can be bad,
// with nothing written.
#include "platform/simulated/machine_directory.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "tests/support/scratch_directory.h"

namespace vortline::platform {
namespace {

namespace fs = std::filesystem;

// Writes a small valid machine directory before each fixture test and checks what the loader makes
// of it, first intact, then rewritten or saved over, then damaged in one way per case. The
// description in memory is the reference: the good-path tests change it, write it out and compare
// what loads back, while the damage cases alter the files behind it. Loading goes through a stub
// catalogue of one board and one part, so the results don't depend on the real part list. The last
// test stands apart, using no directory and checking only how the default path follows from the
// environment.
class MachineDirectoryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(scratch_.path().empty());
    root_ = scratch_.path().string();
    // A subdirectory of the scratch root, so a case can remove the whole machine directory while
    // the root stays.
    machine_.directory = root_ + "/m";
    machine_.board = "intel-piix3";
    MachinePart part;
    part.name = "SST39SF020";
    part.file = "flash0.bin";
    part.contents.assign(0x40000, 0xFF);
    // One byte unlike the 0xFF fill, so the comparison after loading also notices contents that
    // were merely filled or shifted.
    part.contents[0] = 0x12;
    part.faults = {"never-ready"};
    machine_.parts.push_back(part);
    machine_.biosSegment.assign(kBiosSegmentSizeBytes, 0xCC);
    machine_.cmos.assign(kCmosSizeBytes, 0x5A);
    // Set while allocationFails stays off, so the round trip can tell the two options apart.
    machine_.options.refuseMappings = true;
    std::string error;
    ASSERT_TRUE(WriteMachineDirectory(machine_, error)) << error;
  }

  std::string Path(const std::string& name) const { return machine_.directory + "/" + name; }
  void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(Path(name), std::ios::binary) << text;
  }
  // Loads with a catalogue that knows one board and one part.
  bool Load(MachineDescription& out, std::string& error) {
    // The first callback gives a part's size in bytes, with 0 for an unknown name. 0x40000 matches
    // the contents SetUp wrote, which is why a 3-byte flash0.bin is refused.
    return LoadMachineDirectory(
        machine_.directory, out, error,
        [](const std::string& n) -> uint32_t { return n == "SST39SF020" ? 0x40000 : 0; },
        [](const std::string& n) { return n == "intel-piix3"; });
  }

  vortline::testing::ScratchDirectory scratch_;
  std::string root_;
  MachineDescription machine_;
};

TEST_F(MachineDirectoryTest, WhatIsWrittenLoadsBackWhole) {
  MachineDescription loaded;
  std::string error;
  ASSERT_TRUE(Load(loaded, error)) << error;
  EXPECT_EQ(loaded.board, "intel-piix3");
  ASSERT_EQ(loaded.parts.size(), 1u);
  EXPECT_EQ(loaded.parts[0].contents, machine_.parts[0].contents);
  EXPECT_EQ(loaded.parts[0].faults, machine_.parts[0].faults);
  EXPECT_EQ(loaded.biosSegment, machine_.biosSegment);
  EXPECT_EQ(loaded.cmos, machine_.cmos);
  EXPECT_TRUE(loaded.options.refuseMappings);
  EXPECT_FALSE(loaded.options.allocationFails);
}

// RP# at 12 V is a board condition kept in the options; a machine made before it existed loads
// with the common board's 5 V.
TEST_F(MachineDirectoryTest, TheRpVoltageIsKeptAndDefaultsToFiveVolts) {
  MachineDescription loaded;
  std::string error;
  ASSERT_TRUE(Load(loaded, error)) << error;
  EXPECT_FALSE(loaded.options.rpAt12V);
  machine_.options.rpAt12V = true;
  ASSERT_TRUE(WriteMachineDirectory(machine_, error)) << error;
  ASSERT_TRUE(Load(loaded, error)) << error;
  EXPECT_TRUE(loaded.options.rpAt12V);
  // This JSON has no key for the RP# voltage. The description being loaded into still holds true
  // from the load before, so the final check also requires the loader to reset the field, not just
  // leave it alone.
  WriteText("machine.json",
            R"({"format": 1, "board": "intel-piix3",
                "parts": [{"name": "SST39SF020", "file": "flash0.bin", "faults": []}],
                "biosSegment": "bios-segment.bin", "cmos": "cmos.bin",
                "options": {"refuseMappings": false, "allocationFails": false}})");
  ASSERT_TRUE(Load(loaded, error)) << error;
  EXPECT_FALSE(loaded.options.rpAt12V);
}

TEST_F(MachineDirectoryTest, SavingStateReplacesFilesAndLeavesNoTemporaries) {
  // SetUp wrote 0xFF and 0x5A at these two places, so reading back 0x00 and 0x77 shows that the
  // flash and CMOS files were both replaced.
  machine_.parts[0].contents[1] = 0x00;
  machine_.cmos[0x10] = 0x77;
  std::string error;
  ASSERT_TRUE(SaveMachineState(machine_, error)) << error;
  MachineDescription loaded;
  ASSERT_TRUE(Load(loaded, error)) << error;
  EXPECT_EQ(loaded.parts[0].contents[1], 0x00);
  EXPECT_EQ(loaded.cmos[0x10], 0x77);
  for (const auto& entry : fs::directory_iterator(machine_.directory)) {
    EXPECT_EQ(entry.path().filename().string().find(".tmp"), std::string::npos) << entry.path();
  }
}

struct BadCase {
  const char* name;
  const char* file;      // file to damage ("" = remove the directory)
  const char* contents;  // new contents (nullptr = remove the file)
  const char* expect;    // the error names this
};

// The fixture already derives from Test, so the parameter comes from WithParamInterface;
// TestWithParam would bring in a second Test base.
class BadMachineDirectoryTest : public MachineDirectoryTest,
                                public ::testing::WithParamInterface<BadCase> {};

TEST_P(BadMachineDirectoryTest, GivesOneLineNamingTheFileAndWritesNothing) {
  const BadCase& c = GetParam();
  // The empty file name is tested first because the missing-directory case has null contents too,
  // and would otherwise reach the branch that removes a single file.
  if (std::string(c.file).empty()) {
    fs::remove_all(machine_.directory);
  } else if (c.contents == nullptr) {
    fs::remove(Path(c.file));
  } else {
    WriteText(c.file, c.contents);
  }
  // Taken after the damage, so only the load itself can move it. A directory's time changes when
  // an entry is created, removed or renamed, not when a file's bytes are rewritten in place. The
  // existence check is needed because last_write_time throws on a missing path.
  const auto before = fs::exists(machine_.directory) ? fs::last_write_time(machine_.directory)
                                                     : fs::file_time_type{};
  MachineDescription loaded;
  std::string error;
  EXPECT_FALSE(Load(loaded, error));
  EXPECT_NE(error.find(c.expect), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << "one line: " << error;
  if (fs::exists(machine_.directory)) {
    EXPECT_EQ(fs::last_write_time(machine_.directory), before);
  }
}

// Each case carries one kind of damage and the text its error must contain. The names become part
// of the test names, so they may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, BadMachineDirectoryTest,
    ::testing::Values(
        BadCase{"missing_directory", "", nullptr, "no such machine directory"},
        BadCase{"missing_json", "machine.json", nullptr, "machine.json: cannot be read"},
        BadCase{"malformed_json", "machine.json", "{\"format\": 1,",
                "machine.json: not valid JSON"},
        BadCase{"wrong_format", "machine.json", R"({"format": 7})", "\"format\" must be 1"},
        BadCase{
            "unknown_board", "machine.json",
            R"({"format": 1, "board": "pdp-11", "parts": [{"name": "SST39SF020", "file": "flash0.bin"}]})",
            "unknown board \"pdp-11\""},
        BadCase{
            "unknown_part", "machine.json",
            R"({"format": 1, "board": "intel-piix3", "parts": [{"name": "X28C256", "file": "flash0.bin"}]})",
            "unknown flash part \"X28C256\""},
        BadCase{"no_parts", "machine.json", R"({"format": 1, "board": "intel-piix3", "parts": []})",
                "one or two flash parts"},
        BadCase{
            "path_outside", "machine.json",
            R"({"format": 1, "board": "intel-piix3", "parts": [{"name": "SST39SF020", "file": "../x"}]})",
            "plain file name"},
        BadCase{
            "file_named_twice", "machine.json",
            R"({"format": 1, "board": "intel-piix3", "cmos": "flash0.bin", "parts": [{"name": "SST39SF020", "file": "flash0.bin"}]})",
            "\"flash0.bin\" is named for two of the machine's files"},
        BadCase{
            "name_of_the_directory", "machine.json",
            R"({"format": 1, "board": "intel-piix3", "parts": [{"name": "SST39SF020", "file": "machine.lock"}]})",
            "is a name the machine directory keeps for itself"},
        BadCase{"short_flash", "flash0.bin", "abc", "flash0.bin: holds 3 bytes"},
        BadCase{"short_bios", "bios-segment.bin", "abc", "bios-segment.bin: holds 3 bytes"},
        BadCase{"missing_cmos", "cmos.bin", nullptr, "cmos.bin: cannot be read"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(DefaultMachineDirectoryTest, FollowsTheStateDirectoryConvention) {
  const char* oldState = std::getenv("XDG_STATE_HOME");
  const char* oldHome = std::getenv("HOME");
  // Copied before the first setenv, since changing the environment may invalidate what getenv
  // returned. From here on the old pointers only tell whether a variable was set.
  const std::string savedState = oldState ? oldState : "";
  const std::string savedHome = oldHome ? oldHome : "";
  setenv("XDG_STATE_HOME", "/tmp/state", 1);
  // EXPECT, not ASSERT, so a mismatch still reaches the restoring lines at the end.
  EXPECT_EQ(DefaultMachineDirectory(), "/tmp/state/vortline/machine");
  // With this variable gone the path must come from HOME, with .local/state added.
  unsetenv("XDG_STATE_HOME");
  setenv("HOME", "/home/user", 1);
  EXPECT_EQ(DefaultMachineDirectory(), "/home/user/.local/state/vortline/machine");
  if (oldState) setenv("XDG_STATE_HOME", savedState.c_str(), 1);
  if (oldHome) setenv("HOME", savedHome.c_str(), 1);
}

}  // namespace
}  // namespace vortline::platform

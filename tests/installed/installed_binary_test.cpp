// The shipped program on its own: a copy of the built vortline in a folder far from the source
// and build trees, with a PATH on which `java`, `lha` and the like are traps that leave a mark
// when started. The copy creates its default machine on first use, saves its ROM, flashes a new
// image into it and reads the new contents back; no other program is ever started.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/scratch_directory.h"
#include "tools/fixtures/bios_fixture.h"

namespace vortline::testing {
namespace {

namespace fs = std::filesystem;

class InstalledBinary : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(BuildDirectory() / "vortline")) GTEST_SKIP() << "needs the built vortline";
    ASSERT_FALSE(scratch_.path().empty());
    root_ = scratch_.path();
    fs::create_directories(root_ / "opt" / "bin");
    fs::create_directories(root_ / "trap");
    fs::create_directories(root_ / "home");
    fs::create_directories(root_ / "work");
    program_ = root_ / "opt" / "bin" / "vortline";
    fs::copy_file(BuildDirectory() / "vortline", program_);
    for (const char* tool : {"java", "javac", "lha", "jlha", "sh", "bash", "env"}) {
      const fs::path trap = root_ / "trap" / tool;
      WriteWholeFile(
          trap, "#!/bin/sh\necho \"$0 $*\" >>" + (root_ / "trap.log").string() + "\nexit 127\n");
      fs::permissions(trap, fs::perms::owner_all);
    }
    env_ = {{"PATH", (root_ / "trap").string()},
            {"HOME", (root_ / "home").string()},
            {"XDG_STATE_HOME", (root_ / "state").string()}};
    unsetenv("VORTLINE_MACHINE");
  }

  ProgramOutcome Run(const std::vector<std::string>& args) {
    return RunProgram(root_ / "work", program_.string(), args, env_);
  }
  std::vector<uint8_t> Read(const fs::path& path) {
    const std::string s = ReadWholeFile(path);
    return {s.begin(), s.end()};
  }

  ScratchDirectory scratch_;
  fs::path root_;
  fs::path program_;
  std::map<std::string, std::string> env_;
};

TEST_F(InstalledBinary, CreatesItsDefaultMachineAndFlashesIt) {
  const ProgramOutcome saved = Run({"/SBEFORE.ROM"});
  ASSERT_EQ(saved.status, 0) << saved.out << saved.err;
  const fs::path machine = root_ / "state" / "vortline" / "machine";
  EXPECT_TRUE(fs::exists(machine / "machine.json"));
  const std::vector<uint8_t> before = Read(root_ / "work" / "BEFORE.ROM");
  ASSERT_GE(before.size(), 0x10000u);

  // The same board's image with a stored module that says where it came from.
  fixtures::BiosImageOptions options;
  options.sizeBytes = static_cast<uint32_t>(before.size());
  std::vector<fixtures::FixtureModule> modules = fixtures::StandardModules();
  const std::string marker = "FLASHED BY THE INSTALLED BINARY";
  for (auto& m : modules) {
    if (!m.compressed) std::copy(marker.begin(), marker.end(), m.data.begin());
  }
  options.modules = modules;
  const auto image = fixtures::BuildBiosImage(options);
  ASSERT_TRUE(image);
  WriteWholeFile(root_ / "work" / "NEW.ROM", std::string(image->bytes.begin(), image->bytes.end()));

  const ProgramOutcome flashed = Run({"NEW.ROM", "/A"});
  EXPECT_EQ(flashed.status, 0) << flashed.out << flashed.err;
  EXPECT_NE(flashed.out.find("BIOS Update Completed -Pass"), std::string::npos) << flashed.out;

  const ProgramOutcome again = Run({"/SAFTER.ROM"});
  ASSERT_EQ(again.status, 0) << again.out << again.err;
  const std::vector<uint8_t> after = Read(root_ / "work" / "AFTER.ROM");
  ASSERT_EQ(after.size(), before.size());
  const auto found = [&](const std::vector<uint8_t>& rom) {
    return std::search(rom.begin(), rom.end(), marker.begin(), marker.end()) != rom.end();
  };
  EXPECT_FALSE(found(before));
  EXPECT_TRUE(found(after));
  // Everything but the DMI area (carried over from the board) is the new image.
  size_t differing = 0;
  for (size_t i = 0; i < after.size(); ++i) differing += after[i] != image->bytes[i];
  EXPECT_LE(differing, image->dmiAreaBytes);

  // No trap was started: the program ran nothing but itself.
  EXPECT_FALSE(fs::exists(root_ / "trap.log")) << ReadWholeFile(root_ / "trap.log");
}

}  // namespace
}  // namespace vortline::testing

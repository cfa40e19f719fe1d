// Locked boot blocks as users meet them: the built vortline over machines made by
// vortline-machine. Detection, a ROM save and /INFO never lock a boot block; a boot block that
// is locked on the part or by the board fails the run as it always has, with the rest of the
// part written and the boot block untouched.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/support/machine_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_directory.h"
#include "tools/fixtures/bios_fixture.h"

namespace vortline::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

std::string AsText(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// A standard image of `size` bytes whose contents differ with `seed` everywhere (the boot block
// too), so a region left unwritten shows.
Bytes Image(uint32_t size, uint8_t seed) {
  fixtures::BiosImageOptions o;
  o.sizeBytes = size;
  const auto built = fixtures::BuildBiosImage(o);
  EXPECT_TRUE(built.has_value());
  Bytes b = built ? built->bytes : Bytes(size, 0xFF);
  for (size_t i = 0x1000; i < b.size(); i += 0x800) b[i] = static_cast<uint8_t>(seed + i / 0x800);
  return b;
}

class BootBlockLock : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(BuildDirectory() / "vortline")) GTEST_SKIP() << "needs the built vortline";
    ASSERT_FALSE(scratch_.path().empty());
  }

  // A machine with `part` holding `rom` on the default board, with a running BIOS that fits a
  // standard image of the part's size; `options` go to vortline-machine create.
  void MakeMachine(const std::string& part, const Bytes& rom,
                   const std::vector<std::string>& options = {}) {
    fixtures::BiosImageOptions fitting;
    fitting.sizeBytes = static_cast<uint32_t>(rom.size());
    const ProgramOutcome made = CreateMachine(
        root_, Machine(),
        {.part = part,
         .rom = rom,
         .bios = fixtures::BuildRunningSegment(fixtures::SegmentOptionsFor(fitting)).bytes,
         .options = options});
    ASSERT_EQ(made.status, 0) << made.err;
  }

  std::string Machine() const { return (root_ / "machine").string(); }

  Bytes Part() { return PartContents(root_, Machine()); }

  std::string Show() {
    const ProgramOutcome shown = RunProgram(root_, "vortline-machine", {"show", Machine()});
    EXPECT_EQ(shown.status, 0) << shown.err;
    return shown.out;
  }

  ProgramOutcome Vortline(const std::vector<std::string>& args) {
    return RunProgram(root_, "vortline", args, {{"VORTLINE_MACHINE", Machine()}});
  }

  ProgramOutcome Flash(const Bytes& file, std::vector<std::string> switches) {
    WriteWholeFile(root_ / "NEW.ROM", AsText(file));
    switches.insert(switches.begin(), "NEW.ROM");
    return Vortline(switches);
  }

  ScratchDirectory scratch_;
  const fs::path& root_ = scratch_.path();
};

constexpr uint32_t k128K = 0x20000;
constexpr uint32_t k256K = 0x40000;
constexpr uint32_t k512K = 0x80000;
const char kPass[] = "\x10 BIOS Update Completed -Pass\n";

// The closing sequence of the W29C020 module's bracket once completed the part's boot-block
// lockout on every detection; a ROM save or /INFO then left the boot block locked for good.
TEST_F(BootBlockLock, DetectionSaveAndInfoLeaveAW29C020FreeForEveryLaterUpdate) {
  MakeMachine("W29C020", Image(k256K, 0x11));
  const ProgramOutcome saved = Vortline({"/SSAVED.ROM"});
  ASSERT_EQ(saved.status, 0) << saved.out << saved.err;
  const ProgramOutcome info = Vortline({"/INFO"});  // alone, it ends with the usage text
  ASSERT_EQ(info.status, 1) << info.out << info.err;
  EXPECT_NE(Show().find("    lockout   lower boot block free, upper boot block free\n"),
            std::string::npos)
      << Show();

  for (const uint8_t seed : {uint8_t{0x22}, uint8_t{0x33}}) {
    const Bytes file = Image(k256K, seed);
    const ProgramOutcome run = Flash(file, {"/A", "/-G"});
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(kPass), std::string::npos) << run.out;
    EXPECT_TRUE(Part() == file) << "update with seed " << int{seed};
  }
  EXPECT_NE(Show().find("upper boot block free\n"), std::string::npos) << Show();
}

// A boot block locked on the part or by the board: the run fails as it always has (the page-
// write and chip-erase modules cannot see it and the verification catches it), the rest of the
// part holds the file, the locked block keeps its old data, and one line on standard error names
// the part, the protection and /-B. With /-B the same part takes the update.
struct LockedCase {
  const char* part;
  uint32_t sizeBytes;
  std::vector<std::string> machine;  // faults and board options of vortline-machine create
  uint32_t lockedBytes;              // the block the part or the board keeps
  uint32_t moduleBootBytes;          // the boot-block region of the part's module
  const char* protection;            // what the line says protects it
};

class LockedBootBlock : public BootBlockLock, public ::testing::WithParamInterface<LockedCase> {};

TEST_P(LockedBootBlock, TheRunFailsAtTheBootBlockAndSaysWhyAndSlashMinusBPasses) {
  const LockedCase& c = GetParam();
  const Bytes old = Image(c.sizeBytes, 0x44);
  MakeMachine(c.part, old, c.machine);
  const Bytes file = Image(c.sizeBytes, 0x55);
  char range[32];
  std::snprintf(range, sizeof range, "0x%05X-0x%05X", c.sizeBytes - c.moduleBootBytes,
                c.sizeBytes - 1);
  const ProgramOutcome run = Flash(file, {"/A", "/-G"});
  EXPECT_EQ(run.status, 22) << run.out << run.err;
  EXPECT_NE(run.out.find("\x10 Error 22 - Flash ROM verify error"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find(std::string("vortline: ")), std::string::npos) << run.err;
  for (const std::string& said :
       {std::string(range), std::string(c.protection), std::string("/-B updates the rest")}) {
    EXPECT_NE(run.err.find(said), std::string::npos) << said << " in\n" << run.err;
  }
  const Bytes part = Part();
  const uint32_t locked = c.sizeBytes - c.lockedBytes;
  EXPECT_TRUE(std::equal(part.begin(), part.begin() + locked, file.begin())) << "the rest";
  EXPECT_TRUE(std::equal(part.begin() + locked, part.end(), old.begin() + locked))
      << "the locked block";

  const ProgramOutcome kept = Flash(file, {"/A", "/-G", "/-B"});
  EXPECT_EQ(kept.status, 0) << kept.out << kept.err;
  EXPECT_EQ(kept.err.find("boot block is protected"), std::string::npos) << kept.err;
}

const char kLockout[] = "a boot-block lockout set on the part";
const char kJumper[] = "RP# below 12 V";
const std::vector<std::string> kTopLocked = {"--fault", "top-block-locked"};

INSTANTIATE_TEST_SUITE_P(
    Parts, LockedBootBlock,
    ::testing::Values(LockedCase{"W29C020", k256K, kTopLocked, 0x2000, 0x4000, kLockout},
                      LockedCase{"W29C040", k512K, kTopLocked, 0x4000, 0x4000, kLockout},
                      LockedCase{"AT29C020", k256K, kTopLocked, 0x2000, 0x4000, kLockout},
                      LockedCase{"AT29C010A", k128K, kTopLocked, 0x2000, 0x2000, kLockout},
                      LockedCase{"AT49F002T", k256K, kTopLocked, 0x4000, 0x4000, kLockout},
                      LockedCase{"AT49F001T", k128K, kTopLocked, 0x4000, 0x4000, kLockout},
                      LockedCase{"W49F002U", k256K, kTopLocked, 0x4000, 0x4000, kLockout},
                      LockedCase{"W49V002A", k256K, kTopLocked, 0x4000, 0x8000, kLockout},
                      LockedCase{"W49V002FA", k256K, kTopLocked, 0x4000, 0x4000, kLockout},
                      LockedCase{"28F002BX-T", k256K, {}, 0x4000, 0x4000, kJumper},
                      LockedCase{"28F001BX-T", k128K, {}, 0x2000, 0x2000, kJumper},
                      LockedCase{"28F004BX-T", k512K, {}, 0x4000, 0x4000, kJumper}),
    [](const auto& p) {
      std::string name = p.param.part;
      std::replace(name.begin(), name.end(), '-', '_');
      return name;
    });

// With /T3 the three attempts fail as they always have, and the line follows the last of them.
TEST_F(BootBlockLock, RetriesEndWithTheSameLine) {
  MakeMachine("28F002BX-T", Image(k256K, 0x44));
  const ProgramOutcome run = Flash(Image(k256K, 0x55), {"/A", "/-G", "/T3"});
  EXPECT_EQ(run.status, 22) << run.out << run.err;
  EXPECT_NE(run.out.find("Maybe this is a bad part"), std::string::npos) << run.out;
  const size_t line = run.err.find("boot block is protected");
  ASSERT_NE(line, std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("boot block is protected", line + 1), std::string::npos) << run.err;
  EXPECT_GT(line, run.err.rfind("vortline: verify:")) << "after the last attempt\n" << run.err;
}

// The board that holds RP# at 12 V lets the 28F002BX-T take the whole file.
TEST_F(BootBlockLock, A28F002BXOnATwelveVoltBoardTakesTheWholeFile) {
  MakeMachine("28F002BX-T", Image(k256K, 0x44), {"--rp", "12"});
  const Bytes file = Image(k256K, 0x55);
  const ProgramOutcome run = Flash(file, {"/A", "/-G"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(Part() == file);
}

}  // namespace
}  // namespace vortline::testing

// A run that the simulated board cuts short never ends as a success: a power failure while the
// part is being written (erase or program) ends with 20, at any other moment (detection, the
// read-back, the ROM save) with 31; either way with one line on standard error saying what
// happened, and the machine keeps what the part holds. The power failures are placed by the
// access to the part within a phase of the run (vortline-machine's power-fail-in fault).
#include <gtest/gtest.h>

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

constexpr int kProgramError = 20;
constexpr int kCutShort = 31;

std::string AsText(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

// The image a run flashes, and what the part holds before: every bit of it inverted, so that
// each byte the update erases or programs shows.
Bytes Image() {
  fixtures::BiosImageOptions o;
  o.sizeBytes = 0x40000;
  const auto built = fixtures::BuildBiosImage(o);
  EXPECT_TRUE(built.has_value());
  return built ? built->bytes : Bytes{};
}
Bytes Inverted(Bytes b) {
  for (uint8_t& x : b) x = static_cast<uint8_t>(~x);
  return b;
}

enum class Part {
  AsBefore,     // nothing had been written
  Erasing,      // cut during the erase: no byte of the file programmed yet
  Programming,  // cut during programming: some bytes of the file are in, not all
  TheFile,      // written whole before the power went
};

struct PowerFailure {
  const char* phase;
  const char* fault;
  std::vector<std::string> args;
  int status;
  Part part;
};

// The bytes of the part that hold the file's value where that is not an erased cell's: bytes
// the update had programmed (the old contents differ from the file in every byte).
size_t Programmed(const std::string& part, const Bytes& file) {
  size_t n = 0;
  for (size_t i = 0; i < part.size() && i < file.size(); ++i) {
    if (file[i] != 0xFF && static_cast<uint8_t>(part[i]) == file[i]) ++n;
  }
  return n;
}

// Standard error without the line that names the backup taken before the write.
std::string WithoutBackupLine(const std::string& err) {
  const std::string notice = "vortline: the old ROM is saved in ";
  if (err.rfind(notice, 0) != 0) return err;
  const size_t end = err.find('\n');
  return end == std::string::npos ? std::string() : err.substr(end + 1);
}

class PowerFailureEndToEnd : public ::testing::TestWithParam<PowerFailure> {
 protected:
  void SetUp() override {
    if (!fs::exists(BuildDirectory() / "vortline")) GTEST_SKIP() << "needs the built vortline";
    ASSERT_FALSE(scratch_.path().empty());
    root_ = scratch_.path();
  }
  ScratchDirectory scratch_;
  fs::path root_;
};

TEST_P(PowerFailureEndToEnd, EndsWithItsStatusAndOneLine) {
  const PowerFailure& c = GetParam();
  const Bytes file = Image(), old = Inverted(file);
  WriteWholeFile(root_ / "NEW.ROM", AsText(file));
  const fs::path machine = root_ / "machine";
  const ProgramOutcome made = CreateMachine(root_, machine, {.rom = old, .faults = {c.fault}});
  ASSERT_EQ(made.status, 0) << made.err;

  const ProgramOutcome run =
      RunProgram(root_, "vortline", c.args,
                 {{"VORTLINE_MACHINE", machine.string()}, {"VORTLINE_CHARSET", "cp437"}});
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  EXPECT_EQ(run.out.find("Pass"), std::string::npos) << run.out;
  // One line says what happened; before it, an update names the backup of the old ROM.
  const std::string err = WithoutBackupLine(run.err);
  EXPECT_NE(err.find("power failure"), std::string::npos) << run.err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << run.err;
  EXPECT_FALSE(fs::exists(root_ / "SAVED.ROM")) << "a cut-short save left a file";

  const ProgramOutcome rom =
      RunProgram(root_, "vortline-machine", {"rom", machine.string(), (root_ / "part").string()});
  ASSERT_EQ(rom.status, 0) << rom.err;
  const std::string part = ReadWholeFile(root_ / "part");
  const size_t programmed = Programmed(part, file);
  switch (c.part) {
    case Part::AsBefore:
      EXPECT_TRUE(part == AsText(old)) << "the part was changed";
      break;
    case Part::Erasing:
      EXPECT_EQ(programmed, 0u) << "programming had begun";
      break;
    case Part::Programming:
      EXPECT_GT(programmed, 0u) << "programming had not begun";
      EXPECT_FALSE(part == AsText(file)) << "programming had ended";
      break;
    case Part::TheFile:
      EXPECT_TRUE(part == AsText(file)) << "the part does not hold the file";
      break;
  }
}

// A power failure in the middle of programming leaves part old, part new contents; the backup
// the update took before it holds the old ROM, and writing the backup back (as a BIOS file of its
// own) gives the board its old ROM again.
TEST_F(PowerFailureEndToEnd, TheBackupWrittenBackAfterAPowerFailureGivesTheOldRom) {
  const Bytes file = Image(), old = Inverted(file);
  WriteWholeFile(root_ / "NEW.ROM", AsText(file));
  const fs::path machine = root_ / "machine";
  ASSERT_EQ(CreateMachine(root_, machine, {.rom = old, .faults = {"power-fail-in:writing:1000000"}})
                .status,
            0);
  const std::map<std::string, std::string> env = {{"VORTLINE_MACHINE", machine.string()},
                                                  {"XDG_STATE_HOME", (root_ / "state").string()}};
  const ProgramOutcome cut = RunProgram(root_, "vortline", {"NEW.ROM", "/A", "/-G", "/-E"}, env);
  ASSERT_EQ(cut.status, kProgramError) << cut.err;
  const fs::path backups = root_ / "state" / "vortline" / "backups";
  ASSERT_TRUE(fs::is_directory(backups)) << cut.err;
  std::vector<fs::path> kept;
  for (const auto& entry : fs::directory_iterator(backups)) kept.push_back(entry.path());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(ReadWholeFile(kept[0]), AsText(old)) << "the backup is not the old ROM";
  EXPECT_NE(cut.err.find("vortline: the old ROM is saved in " + kept[0].string() + "\n"),
            std::string::npos)
      << cut.err;
  // The name says board, part, date and checksum.
  EXPECT_EQ(kept[0].filename().string().rfind("intel-piix3_m", 0), 0u) << kept[0];
  EXPECT_EQ(kept[0].extension(), ".rom");

  // The half-written part on a board without the fault, and the backup written back with /A.
  const Bytes half = PartContents(root_, machine);
  ASSERT_NE(half, old);
  const fs::path again = root_ / "again";
  ASSERT_EQ(CreateMachine(root_, again, {.rom = half}).status, 0);
  // As the advice says: from the backups' directory, the file by its name.
  const ProgramOutcome back =
      RunProgram(backups, "vortline", {kept[0].filename().string(), "/A", "/-G", "/-E"},
                 {{"VORTLINE_MACHINE", again.string()},
                  {"XDG_STATE_HOME", (root_ / "state").string()},
                  {"VORTLINE_KEYS", "Enter Enter"}});  // the old contents here are no BIOS family
  EXPECT_EQ(back.status, 0) << back.out << back.err;
  ASSERT_EQ(RunProgram(root_, "vortline-machine", {"rom", again.string(), (root_ / "now").string()})
                .status,
            0);
  EXPECT_TRUE(ReadWholeFile(root_ / "now") == AsText(old)) << "the old ROM did not come back";
}

const std::vector<std::string> kFlash = {"NEW.ROM", "/A", "/-G", "/-E"};
const std::vector<std::string> kSave = {"/S./SAVED.ROM"};

INSTANTIATE_TEST_SUITE_P(
    Phases, PowerFailureEndToEnd,
    ::testing::Values(
        PowerFailure{"detection", "power-fail-in:detection", kFlash, kCutShort, Part::AsBefore},
        PowerFailure{"detection_before_a_save", "power-fail-in:detection", kSave, kCutShort,
                     Part::AsBefore},
        PowerFailure{"erase", "power-fail-in:writing:10000", kFlash, kProgramError, Part::Erasing},
        PowerFailure{"program", "power-fail-in:writing:1000000", kFlash, kProgramError,
                     Part::Programming},
        // The backup reads the whole part (256 KB) before anything is erased; the update's
        // read-back comes after it.
        PowerFailure{"backup", "power-fail-in:read-back:1000", kFlash, kCutShort, Part::AsBefore},
        PowerFailure{"read_back", "power-fail-in:read-back:263144", kFlash, kCutShort,
                     Part::TheFile},
        PowerFailure{"save", "power-fail-in:read-back:1000", kSave, kCutShort, Part::AsBefore}),
    [](const ::testing::TestParamInfo<PowerFailure>& c) { return std::string(c.param.phase); });

}  // namespace
}  // namespace vortline::testing

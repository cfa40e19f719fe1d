// The command-line update as users run it: the built vortline over machine directories made
// by vortline-machine, with images from the fixture builder. Each case checks the exit status,
// the report lines and what the machine's flash part holds afterwards.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "modules/collection.h"
#include "modules/collection_layout.h"
#include "modules/store/module_edits.h"
#include "modules/store/program_file.h"
#include "modules/store/program_rewrite.h"
#include "tests/support/machine_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_directory.h"
#include "tools/fixtures/bios_fixture.h"

namespace vortline::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t k256K = 0x40000;

std::string AsText(const Bytes& b) {
  return std::string(b.begin(), b.end());
}
Bytes AsBytes(const std::string& s) {
  return Bytes(s.begin(), s.end());
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Standard output holds every text of `has` and none of `lacks`; standard error holds `errHas`.
void ExpectOutput(const ProgramOutcome& run, const std::vector<std::string>& has,
                  const std::vector<std::string>& lacks = {}, const std::string& errHas = "") {
  for (const std::string& text : has) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text << "\n" << run.out;
  }
  for (const std::string& text : lacks) {
    EXPECT_EQ(run.out.find(text), std::string::npos) << text << "\n" << run.out;
  }
  if (!errHas.empty()) {
    EXPECT_NE(run.err.find(errHas), std::string::npos) << run.err;
  }
}

// The image a run flashes, and the older image the machine's part holds before it.
Bytes Image(fixtures::BiosImageOptions options) {
  const auto built = fixtures::BuildBiosImage(options);
  EXPECT_TRUE(built.has_value());
  return built ? built->bytes : Bytes{};
}

fixtures::BiosImageOptions StandardOptions() {
  fixtures::BiosImageOptions o;
  o.sizeBytes = k256K;
  return o;
}

Bytes OlderImage() {
  fixtures::BiosImageOptions o = StandardOptions();
  o.dmiText = "THE BOARD'S OWN SERIAL 0042";
  Bytes b = Image(o);
  // Something of the old BIOS everywhere, so a region that is not written shows.
  for (size_t i = 0x20000; i < 0x3A000; i += 0x1000) b[i] = 0xA5;
  return b;
}

class UpdateEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(BuildDirectory() / "vortline")) GTEST_SKIP() << "needs the built vortline";
    ASSERT_FALSE(scratch_.path().empty());
    root_ = scratch_.path();
  }

  // The test's machine; unless `wanted` names one, a running BIOS that fits an image of the ROM's
  // size.
  void MakeMachine(MachineSpec wanted) {
    if (wanted.bios.empty()) {
      fixtures::BiosImageOptions fitting = StandardOptions();
      fitting.sizeBytes = static_cast<uint32_t>(wanted.rom.size());
      wanted.bios = fixtures::BuildRunningSegment(fixtures::SegmentOptionsFor(fitting)).bytes;
    }
    const ProgramOutcome made = CreateMachine(root_, Machine(), wanted);
    ASSERT_EQ(made.status, 0) << made.err;
  }
  fs::path Machine() const { return root_ / "machine"; }

  Bytes Part(bool second = false) { return PartContents(root_, Machine(), second); }

  // vortline over the test's machine.
  ProgramRun Run(const std::vector<std::string>& args) const {
    return ProgramRun("vortline").Args(args).Machine(Machine());
  }
  ProgramOutcome Vortline(const std::vector<std::string>& args, const std::string& keys = "") {
    ProgramRun run = Run(args);
    if (!keys.empty()) run.Keys(keys);
    return run.In(root_);
  }

  // Writes `file` as NEW.ROM and runs vortline on it with `switches`.
  ProgramOutcome Flash(const Bytes& file, const std::vector<std::string>& switches,
                       const std::string& keys = "") {
    WriteWholeFile(root_ / "NEW.ROM", AsText(file));
    std::vector<std::string> args = {"NEW.ROM"};
    args.insert(args.end(), switches.begin(), switches.end());
    return Vortline(args, keys);
  }

  ScratchDirectory scratch_;
  fs::path root_;
};

// Before the first erase the old ROM is saved as a backup in the state directory, its path on
// standard error. Each machine's backups are a set of their own; the newest few of a set are kept
// and its oldest too; a ROM already backed up is not written again. A backup that cannot be
// written stops the update before anything is erased; VORTLINE_BACKUP=0 goes on without one.
TEST_F(UpdateEndToEnd, EveryUpdateFirstSavesTheOldRomAsABackup) {
  const Bytes old = OlderImage();
  MakeMachine({.rom = old});
  const fs::path backups = root_ / ".state" / "vortline" / "backups";
  // Backups of another machine with the same board and part.
  fs::create_directories(backups);
  for (int day = 1; day <= 6; ++day) {
    WriteWholeFile(backups / ("intel-piix3-SST_39SF020-2026010" + std::to_string(day) +
                              "-120000-00000000.rom"),
                   "another machine's");
  }
  const auto set = [&backups](const std::string& prefix) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(backups)) {
      if (e.path().filename().string().starts_with(prefix)) names.push_back(e.path().filename());
    }
    std::sort(names.begin(), names.end());
    return names;
  };

  const ProgramOutcome run = Flash(Image(StandardOptions()), {"/A"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const std::vector<std::string> first = set("intel-piix3_m");
  ASSERT_EQ(first.size(), 1u) << ::testing::PrintToString(first);
  const std::string firstName = first[0];
  EXPECT_EQ(AsBytes(ReadWholeFile(backups / firstName)), old);
  EXPECT_EQ(run.err, "vortline: the old ROM is saved in " + (backups / firstName).string() + "\n");
  const std::string prefix =
      firstName.substr(0, firstName.size() - std::string("YYYYMMDD-HHMMSS-xxxxxxxx.rom").size());
  EXPECT_EQ(prefix.size(), std::string("intel-piix3_mxxxxxxxx-SST_39SF020-").size()) << prefix;

  // Older backups of this machine: the oldest and the newest five stay.
  for (int day = 1; day <= 6; ++day) {
    WriteWholeFile(backups / (prefix + "2026010" + std::to_string(day) + "-120000-0000000" +
                              std::to_string(day) + ".rom"),
                   "older");
  }
  const ProgramOutcome second = Flash(Image(StandardOptions()), {"/A"});
  ASSERT_EQ(second.status, 0) << second.err;
  const std::vector<std::string> thisSet = set(prefix);
  ASSERT_EQ(thisSet.size(), 6u) << ::testing::PrintToString(thisSet);
  EXPECT_EQ(thisSet[0], prefix + "20260101-120000-00000001.rom");  // the oldest
  EXPECT_EQ(thisSet[1], prefix + "20260104-120000-00000004.rom");  // days 2 and 3 pruned
  // The two runs' backups may share their second, so either may sort last.
  EXPECT_TRUE(thisSet[4] == firstName || thisSet[5] == firstName);
  const std::string newest = thisSet[4] == firstName ? thisSet[5] : thisSet[4];
  EXPECT_EQ(set("intel-piix3-SST_39SF020-").size(), 6u) << "another machine's set was pruned";

  // The same ROM again: the existing backup is named, nothing is written or pruned.
  const ProgramOutcome third = Flash(Image(StandardOptions()), {"/A"});
  ASSERT_EQ(third.status, 0) << third.err;
  EXPECT_EQ(third.err, "vortline: the old ROM is saved in " + (backups / newest).string() + "\n");
  EXPECT_EQ(set(prefix), thisSet);

  // No room for the backup: the state directory is a file. Nothing is erased.
  fs::remove_all(Machine());
  MakeMachine({.rom = old});
  fs::remove_all(root_ / ".state");
  WriteWholeFile(root_ / ".state", "not a directory");
  const ProgramOutcome refused = Flash(Image(StandardOptions()), {"/A"});
  EXPECT_EQ(refused.status, 36) << refused.out << refused.err;
  EXPECT_EQ(refused.err.find('\n'), refused.err.size() - 1) << refused.err;
  EXPECT_NE(refused.err.find("the backup of the old ROM cannot be written, so nothing is erased"),
            std::string::npos)
      << refused.err;
  EXPECT_EQ(Part(), old);

  // The File menu's update keeps one too: File, Load, the question, the outcome's box, away.
  fs::remove_all(root_ / ".state");
  const ProgramOutcome menus =
      Run({"NEW.ROM"}).Display("headless").Keys("Enter Enter Enter Enter Esc Alt-X").In(root_);
  EXPECT_EQ(menus.status, 0) << menus.err;
  std::vector<fs::path> kept;
  for (const auto& e : fs::directory_iterator(backups)) kept.push_back(e.path());
  ASSERT_EQ(kept.size(), 1u) << menus.err;
  EXPECT_EQ(AsBytes(ReadWholeFile(kept[0])), old);
  EXPECT_NE(Part(), old);  // written (with the old DMI data carried over)

  // Turned off, the update goes on without one.
  WriteWholeFile(root_ / "NEW.ROM", AsText(Image(StandardOptions())));
  const ProgramOutcome without = Run({"NEW.ROM", "/A"}).Env("VORTLINE_BACKUP", "0").In(root_);
  EXPECT_EQ(without.status, 0) << without.err;
  EXPECT_EQ(without.err, "");
}

TEST_F(UpdateEndToEnd, KeepDmiDataCarriesTheBoardsAreaIntoTheFlashedImage) {
  const Bytes old = OlderImage();
  MakeMachine({.rom = old});
  const auto built = fixtures::BuildBiosImage(StandardOptions());
  ASSERT_TRUE(built);
  const ProgramOutcome run = Flash(built->bytes, {"/A"});
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out.find("Update DMI"), std::string::npos) << run.out;
  const Bytes part = Part();
  const size_t at = built->dmiAreaOffset;
  const size_t len = built->dmiAreaBytes;
  EXPECT_TRUE(std::equal(part.begin() + at, part.begin() + at + len, old.begin() + at));
  EXPECT_TRUE(std::equal(part.begin(), part.begin() + at, built->bytes.begin()));
  EXPECT_TRUE(std::equal(part.begin() + at + len, part.end(), built->bytes.begin() + at + len));
}

struct SwitchCase {
  const char* name;
  std::vector<std::string> switches;
  bool nvramWritten;
  bool bootWritten;
};
void PrintTo(const SwitchCase& c, std::ostream* os) {
  *os << c.name;
}

class UpdateRegionsEndToEnd : public UpdateEndToEnd,
                              public ::testing::WithParamInterface<SwitchCase> {};

TEST_P(UpdateRegionsEndToEnd, OnlyTheRegionsAskedForAreWrittenAndVerified) {
  const SwitchCase& c = GetParam();
  Bytes old(k256K);
  for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(i * 13 + 1);
  MakeMachine({.rom = old});
  Bytes file(k256K);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + 3);
  const char* quendal = "QUENDAL BIOS";  // a family the run accepts without asking
  std::copy(quendal, quendal + 12, file.begin() + 0x40);
  std::vector<std::string> switches = {"/A", "/-G"};
  switches.insert(switches.end(), c.switches.begin(), c.switches.end());
  const ProgramOutcome run = Flash(file, switches);
  ASSERT_EQ(run.status, 0) << run.out << run.err;
  const Bytes part = Part();
  auto same = [&](size_t from, size_t to, const Bytes& as) {
    return std::equal(part.begin() + from, part.begin() + to, as.begin() + from);
  };
  EXPECT_TRUE(same(0, 0x3A000, file)) << "main area";
  EXPECT_TRUE(same(0x3A000, 0x3C000, c.nvramWritten ? file : old)) << "NVRAM block";
  EXPECT_TRUE(same(0x3C000, 0x40000, c.bootWritten ? file : old)) << "boot block";
}

INSTANTIATE_TEST_SUITE_P(Switches, UpdateRegionsEndToEnd,
                         ::testing::Values(SwitchCase{"both", {"/B", "/N"}, true, true},
                                           SwitchCase{"boot_only", {"/B", "/-N"}, false, true},
                                           SwitchCase{"nvram_only", {"/-B", "/N"}, true, false},
                                           SwitchCase{"neither", {"/-B", "/-N"}, false, false}),
                         [](const auto& param) { return std::string(param.param.name); });

Bytes Sized(uint32_t size) {
  fixtures::BiosImageOptions o = StandardOptions();
  o.sizeBytes = size;
  return Image(o);
}

Bytes OfFamily(fixtures::BiosFamily family) {
  fixtures::BiosImageOptions o = StandardOptions();
  o.family = family;
  return Image(o);
}

// The standard image, with its NVRAM block's first sector blank and a byte in its second.
Bytes WithBlankNvramSector() {
  Bytes file = Image(StandardOptions());
  std::fill(file.begin() + 0x3A000, file.begin() + 0x3B000, 0xFF);
  file[0x3B000] = 0x12;
  return file;
}

// What the part holds after a run.
enum class PartAfter {
  Old,   // what it held before
  File,  // the file the run was given
};

// One run of vortline over a fresh machine with a 256 KB part (the older image unless `rom` says
// otherwise), on the file NEW.ROM, and what it ends with. Builders make the bytes when the case
// runs, not when the table is read.
struct FlashCase {
  const char* name = "";
  std::function<Bytes()> file = nullptr;  // written as NEW.ROM; null: no such file
  std::vector<std::string> args = {};
  std::string keys = "";
  int status = 0;
  std::vector<std::string> outHas = {};    // texts standard output holds
  std::vector<std::string> outLacks = {};  // and does not
  PartAfter part = PartAfter::Old;
  std::function<MachineSpec()> machine = [] { return MachineSpec{.rom = OlderImage()}; };
  std::string errHas = "";  // a text standard error holds
  int verifies = -1;        // how often the verification runs; -1: not counted
};
void PrintTo(const FlashCase& c, std::ostream* os) {
  *os << c.name;
}

class FlashEndToEnd : public UpdateEndToEnd, public ::testing::WithParamInterface<FlashCase> {};

TEST_P(FlashEndToEnd, EndsAsItShouldAndThePartHoldsWhatItShould) {
  const FlashCase& c = GetParam();
  const MachineSpec wanted = c.machine();
  MakeMachine(wanted);
  const Bytes file = c.file ? c.file() : Bytes{};
  if (c.file) WriteWholeFile(root_ / "NEW.ROM", AsText(file));
  const ProgramOutcome run = Vortline(c.args, c.keys);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  ExpectOutput(run, c.outHas, c.outLacks, c.errHas);
  if (c.verifies >= 0) {
    EXPECT_EQ(Count(run.out, "Verify the Flash ROM data..."), static_cast<size_t>(c.verifies));
  }
  EXPECT_TRUE(Part() == (c.part == PartAfter::File ? file : wanted.rom));
}

const std::string kPass = "\x10 BIOS Update Completed -Pass\n";

INSTANTIATE_TEST_SUITE_P(
    Outcomes, FlashEndToEnd,
    ::testing::Values(
        FlashCase{.name = "passing_update",
                  .file = [] { return Image(StandardOptions()); },
                  .args = {"NEW.ROM", "/A", "/-G"},
                  .status = 0,
                  .outHas = {kPass},
                  .part = PartAfter::File,
                  .verifies = 1},
        FlashCase{.name = "warning_passed_with_enter",
                  .file = [] { return OfFamily(fixtures::BiosFamily::Unknown); },
                  .args = {"NEW.ROM", "/A", "/-G"},
                  .keys = "Enter",
                  .status = 0,
                  .outHas = {"Please press [Enter] key to continue Or [Esc] key to abort..."},
                  .part = PartAfter::File},
        FlashCase{.name = "reset_after_flash",  // the machine is kept before the reset ends it
                  .file = [] { return Image(StandardOptions()); },
                  .args = {"NEW.ROM", "/A", "/-G", "/R"},
                  .status = 0,
                  .outHas = {kPass},
                  .part = PartAfter::File,
                  .errHas = "reset"},
        // The 39SF020A module erases a region sector by sector and then checks the first byte
        // of its last sector. Its NVRAM block is two sectors: the first is blank in the file, the
        // second does not erase. The part already holds the file, so after the failed erase it
        // still does, and the verification passes.
        FlashCase{.name = "erase_error_with_a_passing_verify",
                  .file = WithBlankNvramSector,
                  .args = {"NEW.ROM", "/A", "/-G"},
                  .status = 21,
                  .outHas = {"\x10 Error 21 - Flash ROM erase error\n"},
                  .outLacks = {"Error 22"},
                  .part = PartAfter::File,
                  .machine =
                      [] {
                        return MachineSpec{.rom = WithBlankNvramSector(),
                                           .faults = {"erase-fails:0x3B000"}};
                      }},
        FlashCase{.name = "no_chipset_module",
                  .file = [] { return Image(StandardOptions()); },
                  .args = {"NEW.ROM", "/A"},
                  .status = 30,
                  .outHas = {"\x10 Error 18 - Chipset isn't available\n"
                             "\x10 Error 30 - Flash part isn't available\n"},
                  .machine = [] { return MachineSpec{.board = "unknown", .rom = OlderImage()}; }},
        FlashCase{
            .name = "no_part_answers",
            .file = [] { return Image(StandardOptions()); },
            .args = {"NEW.ROM", "/A"},
            .status = 30,
            .outHas = {"\x10 Error 30 - Flash part isn't available\n"},
            .machine =
                [] { return MachineSpec{.rom = OlderImage(), .faults = {"device-id:0x12"}}; }},
        // A missing file is named by its base name.
        FlashCase{.name = "missing_file",
                  .args = {"sub/MISSING.ROM", "/A"},
                  .status = 3,
                  .outHas = {"\x10 Error 3 - File not found MISSING.ROM\n"}},
        // Runs that end before the module's update routine: the part keeps what it had.
        FlashCase{
            .name = "twice_the_part",
            .file = [] { return Sized(0x80000); },
            .args = {"NEW.ROM", "/A"},
            .status = 7,
            .outHas =
                {"\x10 Error 7 - BIOS file size error. Please Download the 2MB BIOS file.\n"}},
        FlashCase{
            .name = "half_the_part",
            .file = [] { return Sized(0x20000); },
            .args = {"NEW.ROM", "/A"},
            .status = 6,
            .outHas =
                {"\x10 Error 6 - BIOS file size error. Please Download the 4MB BIOS file.\n"}},
        FlashCase{.name = "other_size",
                  .file = [] { return Bytes(200000, 0x55); },
                  .args = {"NEW.ROM", "/A"},
                  .status = 8,
                  .outHas = {"\x10 Error 8 - BIOS file is incorrect\n"}},
        FlashCase{.name = "unknown_family_esc",
                  .file = [] { return OfFamily(fixtures::BiosFamily::Unknown); },
                  .args = {"NEW.ROM", "/A"},
                  .keys = "Esc",
                  .status = 25,
                  .outHas = {"\x10 Error 25 - The input file may not be a BIOS file\n"}},
        FlashCase{.name = "phoenix_family_esc",
                  .file = [] { return OfFamily(fixtures::BiosFamily::Phoenix); },
                  .args = {"NEW.ROM", "/A"},
                  .keys = "Esc",
                  .status = 26,
                  .outHas = {"\x10 Error 26 - BIOS file may not be properly for current MB\n"}},
        FlashCase{.name = "tag_differs",
                  .file =
                      [] {
                        fixtures::BiosImageOptions o = StandardOptions();
                        o.tag = fixtures::TagFromText("ANOTHER-BOARD");
                        return Image(o);
                      },
                  .args = {"NEW.ROM", "/A", "/I"},
                  .status = 10,
                  .outHas = {"\x10 Error 10 - BIOS tag error\n"}},
        FlashCase{.name = "no_tag_module",
                  .file =
                      [] {
                        fixtures::BiosImageOptions o = StandardOptions();
                        auto modules = fixtures::StandardModules();
                        modules.erase(std::remove_if(modules.begin(), modules.end(),
                                                     [](const auto& m) { return m.type == 2; }),
                                      modules.end());
                        o.modules = modules;
                        return Image(o);
                      },
                  .args = {"NEW.ROM", "/A", "/I"},
                  .status = 23,
                  .outHas = {"\x10 Error 23 - BIOS Module not found\n"}}),
    [](const auto& param) { return std::string(param.param.name); });

// A file longer than the 1 MB that is loaded is not taken for its first megabyte: on a 1 MB
// part it fails the size rule by its own size, and the part keeps what it held.
TEST_F(UpdateEndToEnd, AFileLongerThanTheLoadBufferIsRefusedBySize) {
  fixtures::BiosImageOptions o = StandardOptions();
  o.sizeBytes = 0x100000;
  const Bytes old(0x100000, 0xFF);
  MakeMachine({.board = "intel-ich2", .part = "82802AC", .rom = old});
  const Bytes whole = Image(o);
  for (const auto& [extra, error, line] :
       {std::tuple{size_t{0x100000}, 7, "\x10 Error 7 - BIOS file size error."},
        std::tuple{size_t{1}, 8, "\x10 Error 8 - BIOS file is incorrect\n"}}) {
    Bytes file = whole;
    file.resize(whole.size() + extra, 0x5A);
    const ProgramOutcome run = Flash(file, {"/A", "/-G"});
    EXPECT_EQ(run.status, error) << run.out << run.err;
    EXPECT_NE(run.out.find(line), std::string::npos) << run.out;
    EXPECT_TRUE(Part() == old);
  }
}

// The part keeps one bit set at an offset where the file has it clear; the J4 module does not
// read bytes back, so only the verification sees it.
TEST_F(UpdateEndToEnd, AVerifyFailureIsRetriedAsOftenAsTAsks) {
  const Bytes file = Image(StandardOptions());
  const auto zero = std::find(file.begin() + 0x1000, file.end(), 0x00);
  ASSERT_NE(zero, file.end());
  char fault[48];
  std::snprintf(fault, sizeof fault, "stuck:0x%zx=0x01", static_cast<size_t>(zero - file.begin()));
  MakeMachine({.rom = OlderImage(), .faults = {fault}});

  ProgramOutcome once = Flash(file, {"/A", "/-G"});
  EXPECT_EQ(once.status, 22) << once.out;
  EXPECT_EQ(Count(once.out, "\x10 Error 22 - Flash ROM verify error"), 1u);
  EXPECT_EQ(Count(once.out, "Verify the Flash ROM data..."), 1u);
  // Standard error says where: the stuck bit's offset, the file's 00 against the part's 01.
  char where[160];
  std::snprintf(where, sizeof where,
                "vortline: verify: first difference at offset 0x%05zX (file 0x00, part 0x01); "
                "1 of the 262144 bytes compared differ\n",
                static_cast<size_t>(zero - file.begin()));
  EXPECT_EQ(once.err.rfind("vortline: the old ROM is saved in ", 0), 0u) << once.err;
  EXPECT_TRUE(once.err.ends_with(where)) << once.err;

  ProgramOutcome thrice = Flash(file, {"/A", "/-G", "/T3"});
  EXPECT_EQ(thrice.status, 22) << thrice.out;
  EXPECT_EQ(Count(thrice.out, "\x10 Error 22 - Flash ROM verify error"), 3u);
  EXPECT_EQ(Count(thrice.out, "Verify the Flash ROM data..."), 3u);
  EXPECT_NE(
      thrice.out.find("\x10 We have reprogramming flash ROM 3 times, but it is still failure.\n"
                      "  Maybe this is a bad part, change another one and try again.\n"),
      std::string::npos)
      << thrice.out;

  // The File menu's update, over a headless display, writes the same line when its verification
  // fails: File, Load, the question, the failure's box, then away.
  const ProgramOutcome menus =
      Run({"NEW.ROM"}).Display("headless").Keys("Enter Enter Enter Enter Esc Alt-X").In(root_);
  EXPECT_EQ(menus.status, 0) << menus.out << menus.err;
  EXPECT_EQ(menus.err.rfind("vortline: the old ROM is saved in ", 0), 0u) << menus.err;
  EXPECT_TRUE(menus.err.ends_with(where)) << menus.err;
}

TEST_F(UpdateEndToEnd, ClearCmosAfterAVerifiedUpdate) {
  MakeMachine({.rom = OlderImage()});
  // The machine's CMOS starts as zeros; the QUENDAL variant sets bits 7 and 6 of register 0x0E.
  const ProgramOutcome run = Flash(Image(StandardOptions()), {"/A", "/-G", "/E"});
  ASSERT_EQ(run.status, 0) << run.out;
  const std::string cmos = ReadWholeFile(Machine() / "cmos.bin");
  ASSERT_EQ(cmos.size(), 128u);
  EXPECT_EQ(static_cast<uint8_t>(cmos[0x0E]) & 0xC0, 0xC0);
}

// The common board holds RP# of a 28F..BX part at 5 V: its boot block cannot be erased. The module
// writes the main area and NVRAM, then fails the boot-block erase; the old boot block stays and
// the run does not end as a success.
TEST_F(UpdateEndToEnd, ABoardWithRpAtFiveVoltsKeepsThe28fBootBlock) {
  Bytes old(k256K);
  for (size_t i = 0; i < old.size(); ++i) old[i] = static_cast<uint8_t>(i * 13 + 1);
  MakeMachine({.part = "28F002BX-T", .rom = old});
  Bytes file(k256K);
  for (size_t i = 0; i < file.size(); ++i) file[i] = static_cast<uint8_t>(i * 7 + 3);
  const char* quendal = "QUENDAL BIOS";  // a family the run accepts without asking
  std::copy(quendal, quendal + 12, file.begin() + 0x40);
  const ProgramOutcome run = Flash(file, {"/A", "/-G", "/N", "/B"});
  EXPECT_NE(run.status, 0) << run.out << run.err;
  EXPECT_EQ(run.out.find("Completed -Pass"), std::string::npos) << run.out;
  const Bytes part = Part();
  EXPECT_TRUE(std::equal(part.begin(), part.begin() + 0x3C000, file.begin())) << "main, NVRAM";
  EXPECT_TRUE(std::equal(part.begin() + 0x3C000, part.end(), old.begin() + 0x3C000))
      << "the boot block stays";
}

// Every board with a chipset module, and a part of each command-set family: the chipset module
// opens the board's write path, the part's module programs it, the verification passes.
struct FamilyPart {
  const char* name;
  uint32_t sizeBytes;
  bool rpAt12V = false;  // 28F..BX: a board jumpered for boot-block updates
};

class BoardMatrixEndToEnd
    : public UpdateEndToEnd,
      public ::testing::WithParamInterface<std::tuple<const char*, FamilyPart>> {};

TEST_P(BoardMatrixEndToEnd, AFullUpdatePassesThroughTheBoardsChipsetModule) {
  const auto [board, part] = GetParam();
  fixtures::BiosImageOptions older = StandardOptions();
  older.sizeBytes = part.sizeBytes;
  older.dmiText = "THE BOARD'S OWN SERIAL 0042";
  MakeMachine({.board = board,
               .part = part.name,
               .rom = Image(older),
               .options = part.rpAt12V ? std::vector<std::string>{"--rp", "12"}
                                       : std::vector<std::string>{}});
  fixtures::BiosImageOptions newer = StandardOptions();
  newer.sizeBytes = part.sizeBytes;
  const Bytes file = Image(newer);
  const ProgramOutcome run = Flash(file, {"/A", "/-G"});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(Part() == file);
}

INSTANTIATE_TEST_SUITE_P(
    Boards, BoardMatrixEndToEnd,
    ::testing::Combine(::testing::Values("intel-piix3", "intel-ich2", "via-686", "via-8233",
                                         "amd-686", "amd-766", "ali-1533", "sis-530", "sis-730",
                                         "rcc-osb4"),
                       ::testing::Values(FamilyPart{"SST39SF020A", k256K},       // J4
                                         FamilyPart{"M29F002T", k256K},          // J3
                                         FamilyPart{"MX29F040", 0x80000},        // J2
                                         FamilyPart{"MBM29F002TC", k256K},       // J1
                                         FamilyPart{"AT49F002T", k256K},         // E
                                         FamilyPart{"SST49LF002A", k256K},       // H
                                         FamilyPart{"28F002BX-T", k256K, true},  // S
                                         FamilyPart{"MX28F2000P", k256K},        // Q
                                         FamilyPart{"AT29C020", k256K},          // P1
                                         FamilyPart{"SST29EE020", k256K})),      // P2
    [](const auto& param) {
      std::string name =
          std::string(std::get<0>(param.param)) + "_" + std::get<1>(param.param).name;
      for (char& c : name) {
        if (c == '-') c = '_';
      }
      return name;
    });

// A copy of the built program with `module` (a module file: "$FMF", header, code) inserted as
// the first module of its collection, so that detection picks it before the built-in ones.
fs::path ProgramWithModule(const fs::path& root, std::vector<uint8_t> module) {
  const fs::path copy = root / "vortline-copy";
  fs::remove(copy);
  fs::copy_file(BuildDirectory() / "vortline", copy);
  std::vector<uint8_t> program = AsBytes(ReadWholeFile(copy));
  const size_t at = modules::FindSignature(program, modules::CollectionSignature());
  EXPECT_NE(at, modules::kSignatureNotFound);
  std::array<uint8_t, modules::kCollectionSizeBytes> block{};
  std::copy_n(program.begin() + static_cast<std::ptrdiff_t>(at), block.size(), block.begin());
  modules::LoadedCollection loaded(block);
  WriteWholeFile(root / "MODULE.FMF", AsText(module));
  modules::CollectionHeader header = modules::ReadCollectionHeader(block.data());
  EXPECT_TRUE(modules::InsertModule(block, header, 0, (root / "MODULE.FMF").string()).Done());
  modules::WriteCollectionHeader(block.data(), header);
  EXPECT_TRUE(
      modules::SaveCollection(block, modules::SaveMode::SaveWhole, copy.string(), loaded).Done());
  return copy;
}

// A module file whose two routines are `entryA` and `entryB` (code at offset 60 and behind).
std::vector<uint8_t> ModuleFile(uint16_t kind, uint16_t id0, uint16_t id1, uint16_t word12,
                                uint16_t word14, const std::vector<uint8_t>& entryA,
                                const std::vector<uint8_t>& entryB) {
  std::vector<uint8_t> module(modules::kModuleHeaderSizeBytes, 0);
  std::memcpy(module.data(), "$FMF", 4);
  modules::StoreU16(&module[6], kind);
  modules::StoreU16(&module[8], id0);
  modules::StoreU16(&module[10], id1);
  modules::StoreU16(&module[12], word12);
  modules::StoreU16(&module[14], word14);
  modules::StoreU32(&module[24], modules::kModuleHeaderSizeBytes);
  modules::StoreU32(&module[28],
                    static_cast<uint32_t>(modules::kModuleHeaderSizeBytes + entryA.size()));
  std::memcpy(&module[32], "Test", 4);
  std::memcpy(&module[46], "Test", 4);
  module.insert(module.end(), entryA.begin(), entryA.end());
  module.insert(module.end(), entryB.begin(), entryB.end());
  modules::StoreU16(&module[4], static_cast<uint16_t>(module.size()));
  return module;
}

// mov eax, value; ret
std::vector<uint8_t> Returns(uint32_t value) {
  return {0xB8,
          static_cast<uint8_t>(value),
          static_cast<uint8_t>(value >> 8),
          static_cast<uint8_t>(value >> 16),
          static_cast<uint8_t>(value >> 24),
          0xC3};
}

// A module of the test's own, inserted first into a copy of the built program, so that
// detection picks it before the built-in ones; the copy runs NEW.ROM with /A /-G.
struct InsertedCase {
  const char* name;
  std::function<std::vector<uint8_t>()> module;
  bool partHoldsTheFile;  // the machine's part holds NEW.ROM before the run (else the older image)
  int status;
  std::vector<std::string> outHas;
  std::vector<std::string> outLacks;
  std::string errHas = "";
  std::optional<PartAfter> part = std::nullopt;  // what the part holds afterwards; none: unchecked
};
void PrintTo(const InsertedCase& c, std::ostream* os) {
  *os << c.name;
}

class InsertedModuleEndToEnd : public UpdateEndToEnd,
                               public ::testing::WithParamInterface<InsertedCase> {};

TEST_P(InsertedModuleEndToEnd, TheRunEndsAsTheModuleDecides) {
  const InsertedCase& c = GetParam();
  const Bytes file = Image(StandardOptions());
  const Bytes old = c.partHoldsTheFile ? file : OlderImage();
  MakeMachine({.rom = old});
  const fs::path copy = ProgramWithModule(root_, c.module());
  WriteWholeFile(root_ / "NEW.ROM", AsText(file));
  const ProgramOutcome run =
      ProgramRun(copy.string()).Args({"NEW.ROM", "/A", "/-G"}).Machine(Machine()).In(root_);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  ExpectOutput(run, c.outHas, c.outLacks, c.errHas);
  if (c.part) {
    EXPECT_TRUE(Part() == (*c.part == PartAfter::File ? file : old));
  }
}

// A flash-part module for the SST 39SF020A (boot block 2 x 8 KB, NVRAM 2 x 4 KB, 4 x 64 KB)
// whose identify routine is `identify` and whose update routine is `update`.
std::function<std::vector<uint8_t>()> Sst39sf020aModule(std::vector<uint8_t> identify,
                                                        std::vector<uint8_t> update) {
  return [=] { return ModuleFile(1, 0xBF, 0xB6, 0x0202, 0x0004, identify, update); };
}

// The module identifies the part and returns `status` from its update without writing: the
// part already holds the file, so the verification passes and the status alone decides.
InsertedCase StatusCase(const char* name, uint32_t status, int result, const char* lines) {
  return {name,        Sst39sf020aModule(Returns(1), Returns(status)), true, result, {lines},
          {"Error 22"}};
}

INSTANTIATE_TEST_SUITE_P(
    Modules, InsertedModuleEndToEnd,
    ::testing::Values(
        // The first chipset module for the board's host bridge opens nothing: the part ignores
        // every write, its ID command included, so no flash-part module identifies it and the
        // run ends with error 30. It must never report a pass, and writes through a closed path
        // never reach the part.
        InsertedCase{
            "write_path_left_closed",
            [] { return ModuleFile(0, 0x8086, 0x1250, 0x8086, 0x7000, Returns(0), Returns(0)); },
            false,
            30,
            {"\x10 Error 30 - Flash part isn't available\n"},
            {"BIOS Update Completed"},
            "",
            PartAfter::Old},
        // AX alone is the module's status.
        StatusCase("status_done", 0, 0, "\x10 BIOS Update Completed -Pass\n"),
        StatusCase("status_program_failed", 1, 20, "\x10 Error 20 - Flash ROM program error\n"),
        StatusCase("status_erase_failed", 2, 21, "\x10 Error 21 - Flash ROM erase error\n"),
        StatusCase("status_boot_block_locked", 3, 29,
                   "\x10 BIOS Update Completed -Pass\n\x10 Utility does not flash Boot Block\n"),
        StatusCase("status_unknown", 7, 20, "\x10 Error 20 - Flash ROM program error\n"),
        StatusCase("status_only_ax_counts", 0x00010000, 0, "\x10 BIOS Update Completed -Pass\n"),
        // An update routine that does not come back has given no status: the run does not count
        // it as written, even though the part already holds the file and the verification
        // passes. It may fault (mov eax, [0xDEAD0000]; ret: a read of unmapped memory), or spin
        // without ever touching the bus (`jmp $`), which its budget ends.
        InsertedCase{"update_faults",
                     Sst39sf020aModule(Returns(1), {0xA1, 0x00, 0x00, 0xAD, 0xDE, 0xC3}),
                     true,
                     20,
                     {"\x10 Error 20 - Flash ROM program error\n"},
                     {"BIOS Update Completed"},
                     "unmapped address"},
        InsertedCase{"update_spins",
                     Sst39sf020aModule(Returns(1), {0xEB, 0xFE}),
                     true,
                     20,
                     {"\x10 Error 20 - Flash ROM program error\n"},
                     {"BIOS Update Completed"},
                     "without touching the bus"},
        // An identify routine that spins counts as no answer: detection goes on to the built-in
        // module for the part, and the update passes.
        InsertedCase{"identify_spins",
                     Sst39sf020aModule({0xEB, 0xFE}, Returns(0)),
                     false,
                     0,
                     {"\x10 BIOS Update Completed -Pass\n"},
                     {},
                     "without touching the bus",
                     PartAfter::File}),
    [](const auto& param) { return std::string(param.param.name); });

// The power goes in the middle of programming the main area: the run stops there, the machine
// keeps what the part holds, and with /-B the boot block is the old one.
TEST_F(UpdateEndToEnd, APowerFailureMidwayLeavesTheBootBlockIntactWithoutB) {
  const Bytes old = OlderImage();
  MakeMachine({.rom = old, .faults = {"power-fail-after:100000"}});
  const Bytes file = Image(StandardOptions());
  const ProgramOutcome run = Flash(file, {"/A", "/-G", "/-B"});
  EXPECT_EQ(run.status, 20) << "an update cut short is a programming failure";
  EXPECT_EQ(run.out.find("BIOS Update Completed"), std::string::npos) << run.out;
  EXPECT_NE(run.err.find("power"), std::string::npos) << run.err;
  const Bytes part = Part();
  EXPECT_TRUE(std::equal(part.begin() + 0x3C000, part.end(), old.begin() + 0x3C000));
  EXPECT_FALSE(part == old) << "the update had begun";
}

// The boot block of a firmware-hub part is locked: its module reports status 3, the run counts
// as passed with the boot block left alone, and the verification stops below it.
TEST_F(UpdateEndToEnd, ALockedFirmwareHubBootBlockEndsWith29) {
  fixtures::BiosImageOptions older = StandardOptions();
  older.sizeBytes = 0x80000;
  older.dmiText = "THE BOARD'S OWN SERIAL 0042";
  const Bytes old = Image(older);
  MakeMachine(
      {.board = "intel-ich2", .part = "82802AB", .rom = old, .faults = {"top-block-locked"}});
  fixtures::BiosImageOptions newer = StandardOptions();
  newer.sizeBytes = 0x80000;
  const Bytes file = Image(newer);
  const ProgramOutcome run = Flash(file, {"/A", "/-G"});
  EXPECT_EQ(run.status, 29) << run.out << run.err;
  EXPECT_NE(
      run.out.find("\x10 BIOS Update Completed -Pass\n\x10 Utility does not flash Boot Block\n"),
      std::string::npos)
      << run.out;
  const Bytes part = Part();
  EXPECT_TRUE(std::equal(part.begin(), part.begin() + 0x70000, file.begin()));
  EXPECT_TRUE(std::equal(part.begin() + 0x70000, part.end(), old.begin() + 0x70000));
}

// /L and /X move an image between the part under configuration A (the first) and the part under
// B (the second, behind the IT8888) through the transfer file "TOLVANEK".
struct TransferCase {
  const char* name = "";
  std::function<MachineSpec()> machine = nullptr;
  std::vector<std::string> args = {};
  std::string keys = "";
  int status = 0;
  std::vector<std::string> outHas = {};  // texts of standard output
  std::string outIs = "";                // all of standard output; empty: not compared
  std::function<Bytes(const MachineSpec&)> transferFile =
      nullptr;                                               // what TOLVANEK holds; null: unchecked
  std::function<Bytes(const MachineSpec&)> partA = nullptr;  // what the parts hold; null: unchecked
  std::function<Bytes(const MachineSpec&)> partB = nullptr;
};
void PrintTo(const TransferCase& c, std::ostream* os) {
  *os << c.name;
}

class TransferEndToEnd : public UpdateEndToEnd,
                         public ::testing::WithParamInterface<TransferCase> {};

TEST_P(TransferEndToEnd, MovesTheImageBetweenTheParts) {
  const TransferCase& c = GetParam();
  const MachineSpec wanted = c.machine();
  MakeMachine(wanted);
  const ProgramOutcome run = Vortline(c.args, c.keys);
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  ExpectOutput(run, c.outHas);
  if (!c.outIs.empty()) {
    EXPECT_EQ(run.out, c.outIs);
  }
  if (c.transferFile) {
    EXPECT_EQ(ReadWholeFile(root_ / "TOLVANEK"), AsText(c.transferFile(wanted)));
  }
  if (c.partB) {
    EXPECT_TRUE(Part(true) == c.partB(wanted));
  }
  if (c.partA) {
    EXPECT_TRUE(Part(false) == c.partA(wanted));
  }
}

Bytes Twice(const Bytes& b) {
  return AsBytes(AsText(b) + AsText(b));
}

INSTANTIATE_TEST_SUITE_P(
    Transfers, TransferEndToEnd,
    ::testing::Values(
        // /L copies the part under A into the transfer file and flashes it into the part under B.
        TransferCase{
            .name = "load_copies_a_into_b",
            .machine =
                [] { return MachineSpec{.rom = Image(StandardOptions()), .second = OlderImage()}; },
            .args = {"/L"},
            .status = 0,
            .outHas = {"\x10 BIOS is saved successful\n", kPass},
            .transferFile = [](const MachineSpec& m) { return m.rom; },
            .partA = [](const MachineSpec& m) { return m.rom; },
            .partB = [](const MachineSpec& m) { return m.rom; }},
        // /X with 256 KB parts writes the part under B twice into the transfer file (512 KB),
        // which the run then flashes into the part under A as a double-size file.
        TransferCase{
            .name = "save_doubles_a_small_part_and_flashes_it_under_a",
            .machine =
                [] { return MachineSpec{.rom = OlderImage(), .second = Image(StandardOptions())}; },
            .args = {"/X"},
            .status = 0,
            .transferFile = [](const MachineSpec& m) { return Twice(m.second); },
            .partA = [](const MachineSpec& m) { return m.second; }},
        // A transfer file of half the target's size is what the smaller part shows at both
        // halves of the larger one's addresses: it goes into both halves, so the boot block and
        // the reset vector at the top are the file's.
        TransferCase{.name = "load_mirrors_a_half_size_file_into_both_halves",
                     .machine =
                         [] {
                           return MachineSpec{.rom = Image(StandardOptions()),
                                              .second = Bytes(0x80000, 0x5A),
                                              .secondPart = "SST39SF040"};
                         },
                     .args = {"/L"},
                     .keys = "Enter",
                     .status = 0,
                     .outHas = {kPass},
                     .partB = [](const MachineSpec& m) { return Twice(m.rom); }},
        TransferCase{.name = "load_without_the_bridge",
                     .machine = [] { return MachineSpec{.rom = OlderImage()}; },
                     .args = {"/L"},
                     .status = 1,
                     .outIs = "\x10 No ITE8888 !\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// /S over the older image: where the save goes and what the run ends with.
struct SaveCase {
  const char* name;
  std::string target;  // the file named after /S; with `inWork`, relative to the work directory
  bool inWork;
  std::string before;  // what the target holds before the run; empty: nothing is written
  int status;
  std::string outHas;  // a text of standard output (with `outIs`: all of it)
  bool outIs = false;
  bool holdsThePart = false;  // the target holds the part afterwards
};
void PrintTo(const SaveCase& c, std::ostream* os) {
  *os << c.name;
}

class SaveEndToEnd : public UpdateEndToEnd, public ::testing::WithParamInterface<SaveCase> {};

TEST_P(SaveEndToEnd, WritesThePartOrSaysWhyNot) {
  const SaveCase& c = GetParam();
  if (!c.inWork && !fs::exists(c.target)) GTEST_SKIP() << "no " << c.target << " here";
  const Bytes old = OlderImage();
  MakeMachine({.rom = old});
  const fs::path target = c.inWork ? root_ / c.target : fs::path(c.target);
  if (!c.before.empty()) WriteWholeFile(target, c.before);
  const ProgramOutcome run = Vortline({"/S" + (c.inWork ? "./" + c.target : c.target)});
  EXPECT_EQ(run.status, c.status) << run.out << run.err;
  if (c.outIs) {
    EXPECT_EQ(run.out, c.outHas);
  } else {
    EXPECT_NE(run.out.find(c.outHas), std::string::npos) << run.out;
  }
  if (c.holdsThePart) {
    EXPECT_EQ(ReadWholeFile(target), AsText(old));
  }
  if (!c.inWork) {
    EXPECT_TRUE(fs::exists(target)) << "the device is left where it was";
  }
}

INSTANTIATE_TEST_SUITE_P(Saves, SaveEndToEnd,
                         ::testing::Values(
                             // Exactly the part, over an older file without asking.
                             SaveCase{"overwrites_silently", "Out.Rom", true, "an older file", 0,
                                      "\x10 BIOS is saved successful\n", false, true},
                             SaveCase{"device_that_takes_every_byte", "/dev/null", false, "", 0,
                                      "\x10 BIOS is saved successful\n"},
                             SaveCase{"short_write_to_a_device", "/dev/full", false, "", 4,
                                      "\x10 Error 4 - File I/O error\n"},
                             SaveCase{"cannot_create_its_file", "no-such-dir/ROM.BIN", true, "", 2,
                                      "\x10 Error 2 - File creation error\n", true}),
                         [](const auto& param) { return std::string(param.param.name); });

TEST_F(UpdateEndToEnd, AShortWriteOfTheSaveLeavesNoFile) {
  MakeMachine({.rom = OlderImage()});
  const fs::path small = root_ / "small";
  fs::create_directory(small);
  if (mount("tmpfs", small.c_str(), "tmpfs", 0, "size=64k") != 0) {
    GTEST_SKIP() << "cannot mount a small file system here";
  }
  const ProgramOutcome run = Vortline({"/S" + (small / "ROM.BIN").string()});
  const bool left = fs::exists(small / "ROM.BIN");
  umount(small.c_str());
  EXPECT_EQ(run.status, 4) << run.out;
  EXPECT_NE(run.out.find("\x10 Error 4 - File I/O error\n"), std::string::npos) << run.out;
  EXPECT_FALSE(left);
}

// Twice the target's size is taken only as the transfers write it, one image twice; any other
// such file is refused before the part is touched.
TEST_F(UpdateEndToEnd, IteLoadTakesADoubleSizeFileOnlyWhenBothHalvesAreEqual) {
  for (const bool equalHalves : {true, false}) {
    SCOPED_TRACE(equalHalves ? "equal halves" : "different halves");
    const Bytes half = Image(StandardOptions());  // 256 KB
    Bytes other = half;
    for (size_t i = 0; i < other.size(); i += 0x1000) other[i] ^= 0xFF;
    const Bytes first = AsBytes(AsText(half) + AsText(equalHalves ? half : other));
    const Bytes second = OlderImage();
    fs::remove_all(Machine());
    MakeMachine(
        {.part = "SST39SF040", .rom = first, .second = second, .secondPart = "SST39SF020A"});
    const ProgramOutcome run = Vortline({"/L"}, "Enter");
    if (equalHalves) {
      EXPECT_EQ(run.status, 0) << run.out << run.err;
      EXPECT_TRUE(Part(true) == half);
    } else {
      EXPECT_EQ(run.status, 7) << run.out << run.err;
      EXPECT_NE(run.out.find("\x10 Error 7 - "), std::string::npos) << run.out;
      EXPECT_TRUE(Part(true) == second);
    }
  }
}

// A device or a FIFO named as the BIOS file or as the transfer file never holds the run: at most
// the load buffer and one byte are read, a FIFO is opened without waiting for its other end, and
// the size rule decides. Each run has a guard, so that a wait fails the test instead of hanging.
TEST_F(UpdateEndToEnd, DevicesAndFifosAsBiosOrTransferFileNeverHoldTheRun) {
  const Bytes first = Image(StandardOptions());
  MakeMachine({.rom = first, .second = OlderImage()});
  ASSERT_EQ(mkfifo((root_ / "FIFO.ROM").c_str(), 0600), 0);
  const std::string vortline = (BuildDirectory() / "vortline").string();
  auto guarded = [&](const std::vector<std::string>& args) {
    std::vector<std::string> all = {"-k", "5", "60", vortline};
    all.insert(all.end(), args.begin(), args.end());
    return ProgramRun("/usr/bin/timeout").Args(all).Machine(Machine()).In(root_);
  };
  const ProgramOutcome zero = guarded({"/dev/zero", "/A"});
  EXPECT_EQ(zero.status, 8) << zero.out << zero.err;  // as a file far longer than any part
  EXPECT_NE(zero.out.find("\x10 Error 8 - BIOS file is incorrect\n"), std::string::npos)
      << zero.out;
  const ProgramOutcome fifo = guarded({"FIFO.ROM", "/A"});
  EXPECT_EQ(fifo.status, 8) << fifo.out << fifo.err;  // nothing came: no size of any part
  ASSERT_EQ(mkfifo((root_ / "TOLVANEK").c_str(), 0600), 0);
  const ProgramOutcome transfer = guarded({"/L"});
  EXPECT_EQ(transfer.status, 2) << transfer.out << transfer.err;  // nobody reads that FIFO
  EXPECT_NE(transfer.out.find("\x10 Error 2 - File creation error\n"), std::string::npos)
      << transfer.out;
  EXPECT_NE(transfer.err.find("vortline: cannot create the transfer file "), std::string::npos)
      << transfer.err;
  EXPECT_NE(transfer.err.find("/TOLVANEK: No such device or address\n"), std::string::npos)
      << transfer.err;
  EXPECT_TRUE(Part(false) == first);
  EXPECT_TRUE(Part(true) == OlderImage());
}

}  // namespace
}  // namespace vortline::testing

// One program at a time on a machine, saved whole or not at all, as users meet it: the built
// vortline and vortline-machine over machine directories. A run that holds the machine (here
// one waiting at its Enter/Esc prompt) keeps every other run, `show`, `rom` and `create
// --force` away, each refused at once with one line naming the directory and the holder; a run
// writes back only the files it changed; a machine whose save could not be written, or whose
// files are devices, FIFOs or of the wrong size, is refused before anything runs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/machine_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_directory.h"
#include "tests/support/scratch_mount.h"
#include "tools/fixtures/bios_fixture.h"

namespace vortline::testing {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

constexpr uint32_t k256K = 0x40000;
constexpr int kMachineRefused = 2;

std::string AsText(const Bytes& b) {
  return std::string(b.begin(), b.end());
}

Bytes Image(fixtures::BiosFamily family = fixtures::BiosFamily::Quendal) {
  fixtures::BiosImageOptions o;
  o.sizeBytes = k256K;
  o.family = family;
  const auto built = fixtures::BuildBiosImage(o);
  EXPECT_TRUE(built.has_value());
  return built ? built->bytes : Bytes{};
}

// What the machine's part holds before a flash: another BIOS of the same family.
Bytes OlderImage() {
  Bytes b = Image();
  for (size_t i = 0x20000; i < 0x3A000; i += 0x1000) b[i] = 0xA5;
  return b;
}

struct FileIdentity {
  ino_t inode = 0;
  int64_t modifiedNs = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity IdentityOf(const fs::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return {};
  return {st.st_ino, st.st_mtim.tv_sec * 1'000'000'000LL + st.st_mtim.tv_nsec};
}

class MachineInUse : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(BuildDirectory() / "vortline")) GTEST_SKIP() << "needs the built vortline";
    ASSERT_FALSE(scratch_.path().empty());
    root_ = scratch_.path();
    machine_ = root_ / "machine";
  }
  void TearDown() override {
    for (const fs::path& m : mounts_) ::umount2(m.c_str(), MNT_DETACH);
  }

  void MakeMachine(const Bytes& rom) {
    const ProgramOutcome made = CreateMachine(root_, machine_, {.rom = rom});
    ASSERT_EQ(made.status, 0) << made.err;
  }
  ProgramOutcome Vortline(const std::vector<std::string>& args,
                          std::map<std::string, std::string> env = {}) {
    env["VORTLINE_MACHINE"] = machine_.string();
    return RunProgram(root_, "vortline", args, env);
  }
  ProgramOutcome Tool(const std::vector<std::string>& args) {
    return RunProgram(root_, "vortline-machine", args);
  }
  std::string Part() {
    const fs::path out = root_ / "part.bin";
    const ProgramOutcome o = Tool({"rom", machine_.string(), out.string()});
    EXPECT_EQ(o.status, 0) << o.err;
    return ReadWholeFile(out);
  }
  bool MountScratch(const fs::path& path, uint64_t sizeBytes) {
    if (!MountScratchFileSystem(path, sizeBytes)) return false;
    mounts_.push_back(path);
    return true;
  }

  ScratchDirectory scratch_;
  fs::path root_;
  fs::path machine_;
  std::vector<fs::path> mounts_;
};

// One line on standard error, exit 2, naming the directory and the holder's process id.
void ExpectRefusedByHolder(const ProgramOutcome& o, const fs::path& machine, pid_t holder) {
  EXPECT_EQ(o.status, kMachineRefused) << o.out << o.err;
  EXPECT_NE(o.err.find(machine.string() + ": in use by process " + std::to_string(holder)),
            std::string::npos)
      << o.err;
  EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
}

// A flash waits at its prompt, holding the machine; a second flash, a /S, show, rom and
// create --force are each refused and write nothing; the flash then goes on and its image is
// what the machine keeps.
TEST_F(MachineInUse, WhileARunHoldsTheMachineEveryOtherProgramIsRefused) {
  MakeMachine(OlderImage());
  const Bytes file = Image(fixtures::BiosFamily::Unknown);
  WriteWholeFile(root_ / "NEW.ROM", AsText(file));
  RunningProgram flash(ProgramRun().Args({"NEW.ROM", "/A", "/-G"}).Machine(machine_), root_);
  ASSERT_TRUE(flash.WaitForOutput("[Esc] key to abort")) << "the run never reached its prompt";

  const FileIdentity json = IdentityOf(machine_ / "machine.json");
  ExpectRefusedByHolder(Vortline({"NEW.ROM", "/A", "/-G"}), machine_, flash.Pid());
  ExpectRefusedByHolder(Vortline({"/S./SAVED.ROM"}), machine_, flash.Pid());
  EXPECT_FALSE(fs::exists(root_ / "SAVED.ROM"));
  ExpectRefusedByHolder(Tool({"show", machine_.string()}), machine_, flash.Pid());
  ExpectRefusedByHolder(Tool({"rom", machine_.string(), (root_ / "out.rom").string()}), machine_,
                        flash.Pid());
  EXPECT_FALSE(fs::exists(root_ / "out.rom"));
  ExpectRefusedByHolder(
      Tool({"create", machine_.string(), "--board", "via-686", "--part", "SST39SF020A", "--force"}),
      machine_, flash.Pid());
  EXPECT_EQ(IdentityOf(machine_ / "machine.json"), json);

  EXPECT_TRUE(flash.Send("\r")) << "cannot send keys";
  const ProgramOutcome done = flash.Wait();
  EXPECT_EQ(done.status, 0) << done.out << done.err;
  EXPECT_NE(done.out.find("BIOS Update Completed -Pass"), std::string::npos) << done.out;
  EXPECT_EQ(Part(), AsText(file));
}

// A run that only reads (/INFO, /S) leaves every file of the machine as it was; a flash that
// does not clear CMOS (/-E) replaces the part's file and leaves the CMOS file alone.
TEST_F(MachineInUse, ARunWritesBackOnlyWhatItChanged) {
  MakeMachine(OlderImage());
  const FileIdentity flash = IdentityOf(machine_ / "flash0.bin");
  const FileIdentity cmos = IdentityOf(machine_ / "cmos.bin");
  for (const char* readsOnly : {"/INFO", "/S./SAVED.ROM"}) {
    Vortline({readsOnly});
    EXPECT_EQ(IdentityOf(machine_ / "flash0.bin"), flash) << readsOnly;
    EXPECT_EQ(IdentityOf(machine_ / "cmos.bin"), cmos) << readsOnly;
  }
  EXPECT_EQ(ReadWholeFile(root_ / "SAVED.ROM"), AsText(OlderImage()));
  WriteWholeFile(root_ / "NEW.ROM", AsText(Image()));
  EXPECT_EQ(Vortline({"NEW.ROM", "/A", "/-G", "/-E"}).status, 0);
  EXPECT_FALSE(IdentityOf(machine_ / "flash0.bin") == flash);
  EXPECT_EQ(Part(), AsText(Image()));
  EXPECT_EQ(IdentityOf(machine_ / "cmos.bin"), cmos);
  for (const auto& entry : fs::directory_iterator(machine_)) {
    const std::string name = entry.path().filename();
    EXPECT_TRUE(name == "machine.json" || name == "machine.lock" || name.ends_with(".bin"))
        << "left behind: " << name;
  }
}

// A read-only directory, and one without room for the save, are refused at load: one line,
// nothing printed, no module run (the bus trace is never opened), nothing written.
class MachineSaveRefused : public MachineInUse {
 protected:
  void SetUp() override {
    MachineInUse::SetUp();
    if (IsSkipped()) return;
    scratch_ = root_ / "scratch";
    if (!MountScratch(scratch_, 2 * 1024 * 1024)) GTEST_SKIP() << "may not mount a file system";
    machine_ = scratch_ / "machine";
    old_ = OlderImage();
    MakeMachine(old_);
    WriteWholeFile(root_ / "NEW.ROM", AsText(Image()));
  }
  void ExpectRefusedAtLoad(const std::string& says) {
    const fs::path trace = root_ / "trace.txt";
    const ProgramOutcome o =
        Vortline({"NEW.ROM", "/A", "/-G"}, {{"VORTLINE_TRACE", trace.string()}});
    EXPECT_EQ(o.status, kMachineRefused) << o.out << o.err;
    EXPECT_NE(o.err.find(machine_.string() + ": " + says), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
    EXPECT_EQ(o.out, "") << "the run began";
    EXPECT_FALSE(fs::exists(trace)) << "module code ran";
  }
  fs::path scratch_;
  Bytes old_;
};

TEST_F(MachineSaveRefused, AReadOnlyDirectory) {
  ASSERT_EQ(::mount(nullptr, scratch_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0);
  ExpectRefusedAtLoad("cannot be written");
  // Reading the machine needs no writing.
  EXPECT_EQ(Part(), AsText(old_));
}

TEST_F(MachineSaveRefused, ADirectoryWithoutRoomForTheSave) {
  // All but 64 KB of the file system taken by another file: the part's 256 KB do not fit.
  struct statvfs fsInfo {};
  ASSERT_EQ(::statvfs(scratch_.c_str(), &fsInfo), 0);
  const uint64_t free = static_cast<uint64_t>(fsInfo.f_bavail) * fsInfo.f_frsize;
  ASSERT_GT(free, 0x10000u);
  const int fd = ::open((scratch_ / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(::posix_fallocate(fd, 0, static_cast<off_t>(free - 0x10000)), 0);
  ::close(fd);
  ExpectRefusedAtLoad("no room to save the machine");
  EXPECT_EQ(Part(), AsText(old_));
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(machine_)) names.push_back(e.path().filename());
  EXPECT_EQ(names.size(), 5u) << "the reservation was left behind";
  // With the room back, the same run flashes.
  fs::remove(scratch_ / "filler");
  EXPECT_EQ(Vortline({"NEW.ROM", "/A", "/-G"}).status, 0);
}

// A machine file that is a symlink to a device, a FIFO, or of the wrong size is refused at
// load by every program, with one line naming the file, without waiting or reading it.
TEST_F(MachineInUse, DevicesFifosAndWrongSizesAreRefusedAtLoad) {
  struct Case {
    const char* file;
    const char* make;  // "fifo", "wrong size", or the device a symlink points at
    const char* says;
  };
  const Case cases[] = {
      {"flash0.bin", "/dev/zero", "flash0.bin: is a character device"},
      {"cmos.bin", "fifo", "cmos.bin: is a FIFO"},
      {"bios-segment.bin", "/dev/null", "bios-segment.bin: is a character device"},
      {"flash0.bin", "wrong size", "flash0.bin: holds 262145 bytes"},
      {"cmos.bin", "wrong size", "cmos.bin: holds 129 bytes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.make);
    fs::remove_all(machine_);
    MakeMachine(Image());
    const fs::path target = machine_ / c.file;
    const std::string make = c.make;
    if (make == "fifo") {
      fs::remove(target);
      ASSERT_EQ(::mkfifo(target.c_str(), 0644), 0);
    } else if (make == "wrong size") {
      WriteWholeFile(target, ReadWholeFile(target) + "x");
    } else {
      fs::remove(target);
      fs::create_symlink(make, target);
    }
    const fs::path out = root_ / "out.rom";
    const ProgramOutcome runs[] = {Vortline({"/S./SAVED.ROM"}), Tool({"show", machine_.string()}),
                                   Tool({"rom", machine_.string(), out.string()})};
    for (const ProgramOutcome& o : runs) {
      EXPECT_EQ(o.status, kMachineRefused) << o.out << o.err;
      EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
      EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
    }
    EXPECT_FALSE(fs::exists(root_ / "SAVED.ROM"));
    EXPECT_FALSE(fs::exists(out));
  }
}

// What a save cut short by a kill left behind is put right by the next program: a save whose
// record was in place is completed, one cut short before it is thrown away.
TEST_F(MachineInUse, AnInterruptedSaveIsCompletedOrThrownAwayAtTheNextLoad) {
  const Bytes old = OlderImage();
  const Bytes file = Image();
  for (const bool recordInPlace : {false, true}) {
    SCOPED_TRACE(recordInPlace ? "record in place" : "no record");
    fs::remove_all(machine_);
    MakeMachine(old);
    fs::create_directory(machine_ / ".pending");
    WriteWholeFile(machine_ / ".pending" / "flash0.bin", AsText(file));
    WriteWholeFile(machine_ / ".pending" / "cmos.bin", std::string(128, '\x55'));
    WriteWholeFile(machine_ / (recordInPlace ? ".commit" : ".commit.new"),
                   "vortline machine save 1\nflash0.bin\ncmos.bin\n");
    EXPECT_EQ(Part(), AsText(recordInPlace ? file : old));
    EXPECT_EQ(ReadWholeFile(machine_ / "cmos.bin"),
              recordInPlace ? std::string(128, '\x55') : std::string(128, '\0'));
    EXPECT_FALSE(fs::exists(machine_ / ".pending"));
    EXPECT_FALSE(fs::exists(machine_ / ".commit"));
    EXPECT_FALSE(fs::exists(machine_ / ".commit.new"));
  }
}

// A trace path that would replace a file the run reads or writes (the BIOS file, through a
// link too; a ROM file to be saved, existing or not; the program file; a file of the machine,
// existing or not), or that is no plain file (a FIFO, which would hold the open, or a device),
// is refused with one line before anything is written: the file stays, the machine too.
TEST_F(MachineInUse, TracePathsThatWouldReplaceARunsFileAreRefused) {
  MakeMachine(OlderImage());
  const Bytes image = Image();
  WriteWholeFile(root_ / "NEW.ROM", AsText(image));
  WriteWholeFile(root_ / "OLD.ROM", "kept");
  fs::create_symlink("NEW.ROM", root_ / "link.rom");
  ASSERT_EQ(::mkfifo((root_ / "fifo").c_str(), 0644), 0);
  const fs::path program = root_ / "vortline";
  fs::copy_file(BuildDirectory() / "vortline", program);
  const std::string programBytes = ReadWholeFile(program);
  struct Case {
    std::string trace;
    std::vector<std::string> args;
    const char* says;
  };
  const std::vector<std::string> update = {"NEW.ROM", "/A", "/-G"};
  const Case cases[] = {
      {"NEW.ROM", update, "is NEW.ROM, which this run reads or writes"},
      {(root_ / "NEW.ROM").string(), update, "which this run reads or writes"},
      {"link.rom", update, "which this run reads or writes"},
      {"OUT.ROM", {"/SOUT.ROM"}, "which this run reads or writes"},
      {"OLD.ROM", {"/S./OLD.ROM"}, "which this run reads or writes"},
      {program.string(), update, "which this run reads or writes"},
      {(machine_ / "flash0.bin").string(), update, "is a file of the machine directory"},
      {(machine_ / "trace.txt").string(), update, "is a file of the machine directory"},
      {"fifo", update, "not a plain file"},
      {"/dev/full", update, "not a plain file"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.trace);
    const ProgramOutcome o =
        RunProgram(root_, program.string(), c.args,
                   {{"VORTLINE_MACHINE", machine_.string()}, {"VORTLINE_TRACE", c.trace}});
    EXPECT_EQ(o.status, kMachineRefused) << o.out << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
    EXPECT_EQ(o.out, "") << "the run began";
    EXPECT_TRUE(ReadWholeFile(root_ / "NEW.ROM") == AsText(image));
    EXPECT_EQ(ReadWholeFile(root_ / "OLD.ROM"), "kept");
    EXPECT_FALSE(fs::exists(root_ / "OUT.ROM"));
    EXPECT_FALSE(fs::exists(machine_ / "trace.txt"));
  }
  EXPECT_TRUE(ReadWholeFile(program) == programBytes);
  EXPECT_EQ(Part(), AsText(OlderImage()));
  // A trace of its own beside them is written.
  const ProgramOutcome traced =
      Vortline(update, {{"VORTLINE_TRACE", (root_ / "trace.txt").string()}});
  EXPECT_EQ(traced.status, 0) << traced.err;
  EXPECT_GT(fs::file_size(root_ / "trace.txt"), 0u);
}

// A ROM save (/S) over the BIOS file being flashed (by name or through a link), the program, a
// file of the machine directory (existing or new) or a backup is refused with one line and the
// save's failure before anything is opened for writing; the rest of the run goes on. The bus
// trace and the log are kept away from the backups by the same rule.
TEST_F(MachineInUse, SavesTracesAndLogsNeverReplaceAGuardedFile) {
  MakeMachine(OlderImage());
  const Bytes image = Image();
  WriteWholeFile(root_ / "NEW.ROM", AsText(image));
  fs::create_symlink("NEW.ROM", root_ / "link.rom");
  const fs::path program = root_ / "vortline";
  fs::copy_file(BuildDirectory() / "vortline", program);
  const std::string programBytes = ReadWholeFile(program);
  const fs::path backups = root_ / ".state" / "vortline" / "backups";
  fs::create_directories(backups);
  const fs::path backup = backups / "board-part-20270101-000000-00000000.rom";
  WriteWholeFile(backup, "the only copy");
  const std::string cmosBytes = ReadWholeFile(machine_ / "cmos.bin");
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::string> env;
    int status;
    const char* says;
  };
  const std::map<std::string, std::string> none;
  const Case cases[] = {
      // The update passes, and the refused save is still the run's result.
      {{"NEW.ROM", "/A", "/-G", "/SNEW.ROM"},
       none,
       2,
       "is NEW.ROM, which this run reads or writes"},
      {{"NEW.ROM", "/A", "/-G", "/Slink.rom"}, none, 2, "which this run reads or writes"},
      {{"/S" + program.string()}, none, 2, "which this run reads or writes"},
      {{"/S" + (machine_ / "cmos.bin").string()}, none, 2, "is a file of the machine directory"},
      {{"/S" + (machine_ / "new.rom").string()}, none, 2, "is a file of the machine directory"},
      {{"/S" + backup.string()}, none, 2, "is a file of the backups directory"},
      {{"NEW.ROM", "/A", "/-G"},
       {{"VORTLINE_TRACE", backup.string()}},
       2,
       "is a file of the backups directory"},
      {{"NEW.ROM", "/A", "/-G"},
       {{"VORTLINE_LOG", backup.string()}},
       2,
       "is a file of the backups directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    std::map<std::string, std::string> env = c.env;
    env["VORTLINE_MACHINE"] = machine_.string();
    env["VORTLINE_BACKUP"] = "0";
    const ProgramOutcome o = RunProgram(root_, program.string(), c.args, env);
    EXPECT_EQ(o.status, c.status) << o.out << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
    EXPECT_EQ(o.out.find("BIOS is saved successful"), std::string::npos) << o.out;
    EXPECT_TRUE(ReadWholeFile(root_ / "NEW.ROM") == AsText(image));
    EXPECT_EQ(ReadWholeFile(backup), "the only copy");
    EXPECT_EQ(fs::file_size(machine_ / "cmos.bin"), cmosBytes.size());
    EXPECT_FALSE(fs::exists(machine_ / "new.rom"));
  }
  EXPECT_TRUE(ReadWholeFile(program) == programBytes);
  // The update beside the refused save went on and wrote the part.
  EXPECT_EQ(Part(), AsText(image));
}

// A plain file where a run keeps its pending save is named for what it is, not taken for a full
// disk; the run is refused before anything runs.
TEST_F(MachineInUse, APendingAreaThatIsAFileIsNamed) {
  MakeMachine(OlderImage());
  WriteWholeFile(machine_ / ".pending", "not a directory");
  const ProgramOutcome o = Vortline({"/S./SAVED.ROM"});
  EXPECT_EQ(o.status, kMachineRefused) << o.out << o.err;
  EXPECT_NE(o.err.find(".pending: is not a directory"), std::string::npos) << o.err;
  EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
  EXPECT_FALSE(fs::exists(root_ / "SAVED.ROM"));
  EXPECT_EQ(ReadWholeFile(machine_ / ".pending"), "not a directory");
}

// Settings that say nothing the run can use are refused with one line before anything runs.
TEST_F(MachineInUse, AnEmptyMachineNameOrAnUnknownTraceFormIsRefused) {
  MakeMachine(OlderImage());
  struct Case {
    std::map<std::string, std::string> env;
    const char* says;
  };
  const Case cases[] = {
      {{{"VORTLINE_MACHINE", ""}, {"XDG_STATE_HOME", (root_ / "state").string()}},
       "VORTLINE_MACHINE is empty"},
      {{{"VORTLINE_MACHINE", machine_.string()},
        {"VORTLINE_TRACE", (root_ / "trace.txt").string()},
        {"VORTLINE_TRACE_FULL", "yes"}},
       "VORTLINE_TRACE_FULL=yes: not a setting"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.says);
    const ProgramOutcome o = RunProgram(root_, "vortline", {"/S./SAVED.ROM"}, c.env);
    EXPECT_EQ(o.status, kMachineRefused) << o.out << o.err;
    EXPECT_NE(o.err.find(c.says), std::string::npos) << o.err;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
    EXPECT_FALSE(fs::exists(root_ / "SAVED.ROM"));
    EXPECT_FALSE(fs::exists(root_ / "state")) << "the default machine was made";
    EXPECT_FALSE(fs::exists(root_ / "trace.txt"));
  }
}

// A trace on a file system that fills up: the update goes on and ends as ever, and the trace's
// end is reported once on standard error.
TEST_F(MachineInUse, ATraceThatCannotBeWrittenWholeIsReportedOnce) {
  const fs::path small = root_ / "small";
  if (!MountScratch(small, 64 * 1024)) GTEST_SKIP() << "may not mount a file system";
  MakeMachine(OlderImage());
  WriteWholeFile(root_ / "NEW.ROM", AsText(Image()));
  const ProgramOutcome o =
      Vortline({"NEW.ROM", "/A", "/-G"},
               {{"VORTLINE_TRACE", (small / "trace.txt").string()}, {"VORTLINE_TRACE_FULL", "1"}});
  EXPECT_EQ(o.status, 0) << o.err;
  const std::string says = "the bus trace could not be written whole (No space left on device)";
  const size_t at = o.err.find(says);
  EXPECT_NE(at, std::string::npos) << o.err;
  EXPECT_EQ(o.err.find(says, at + 1), std::string::npos) << "said more than once: " << o.err;
  EXPECT_EQ(Part(), AsText(Image()));
}

}  // namespace
}  // namespace vortline::testing

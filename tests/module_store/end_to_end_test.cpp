// Copies of the built program, rewritten and run: a copy whose collection was edited and saved
// runs and reports its new counts; /U carries a collection into a fresh copy; /F replaces the
// font data; a rewrite into a read-only directory or onto a full file system reports error 15
// and leaves the copy byte for byte as it was, and still runnable. The last two mount a small
// file system of their own in a private mount namespace and skip where that is not allowed.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "modules/store/module_edits.h"
#include "modules/store/program_rewrite.h"
#include "tests/module_store/store_fixture.h"
#include "tests/support/machine_builder.h"
#include "tests/support/program_runner.h"
#include "tests/support/scratch_mount.h"

namespace vortline::modules {
namespace {

namespace fs = std::filesystem;
using test::Block;
using test::Bytes;
using testing::BuildDirectory;
using testing::ProgramOutcome;
using testing::ProgramRun;

const std::string kModuleUpdateLine = "\x10 Module update\n";
const std::string kError15Line = "\x10 Error 15 - The program file is not in current directory\n";

struct Outcome {
  int status = -1;
  std::string out;  // standard output and standard error together
  std::string stdOut;
  std::string stdErr;
};

// Where a program file keeps its collection block, and the block itself.
size_t CollectionAt(const Bytes& program) {
  return FindSignature(program, {'#', 'F', 'M', 'F'});
}
Block CollectionOf(const Bytes& program) {
  Block block{};
  const size_t at = CollectionAt(program);
  if (at != kSignatureNotFound && at + block.size() <= program.size()) {
    std::copy_n(program.begin() + static_cast<std::ptrdiff_t>(at), block.size(), block.begin());
  }
  return block;
}

class StoreEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    built_ = BuildDirectory() / "vortline";
    const fs::path tool = BuildDirectory() / "vortline-machine";
    if (BuildDirectory().empty() || !fs::exists(built_) || !fs::exists(tool)) {
      GTEST_SKIP() << "needs " << built_ << " and " << tool;
    }
    ASSERT_FALSE(root_.path().empty());
    machine_ = root_.File("machine");
    const ProgramOutcome created = testing::CreateMachine(root_.path(), machine_, {});
    ASSERT_EQ(created.status, 0) << created.out << created.err;
  }
  void TearDown() override {
    for (const std::string& mount : mounts_) ::umount2(mount.c_str(), MNT_DETACH);
  }

  // Runs `program` with `args` in the scratch directory over the test's machine.
  Outcome Run(const fs::path& program, const std::vector<std::string>& args) {
    const ProgramOutcome run =
        ProgramRun(program.string()).Args(args).Machine(machine_).In(root_.path());
    return {run.status, run.out + run.err, run.out, run.err};
  }

  // A copy of the built program at `path`, with its mode bits.
  std::string Copy(const std::string& path) {
    fs::copy_file(built_, path, fs::copy_options::overwrite_existing);
    fs::permissions(path, fs::status(built_).permissions());
    return path;
  }

  // A copy whose collection was edited as the module menu would and saved whole: a chipset
  // module exported and inserted in front, the last flash-part module deleted.
  std::string EditedCopy(const std::string& path) {
    Copy(path);
    Block block = CollectionOf(test::ReadBytes(path));
    LoadedCollection loaded(block);
    CollectionHeader header = ReadCollectionHeader(block.data());
    const std::string moduleFile = root_.File("chipset.mod");
    EXPECT_TRUE(ExtractModule(block, header, 3, moduleFile).Done());
    EXPECT_TRUE(InsertModule(block, header, 0, moduleFile).Done());
    EXPECT_TRUE(DeleteModule(block, header, static_cast<uint16_t>(header.moduleCount - 1)).Done());
    WriteCollectionHeader(block.data(), header);
    const StoreResult saved = SaveCollection(block, SaveMode::SaveWhole, path, loaded);
    EXPECT_TRUE(saved.Done()) << saved.detail;
    return path;
  }

  // The module report a program prints for /INFO, or "" when the run printed none.
  std::string InfoReport(const std::string& program) {
    const Outcome outcome = Run(program, {"/INFO"});
    const size_t at = outcome.out.find("\nTotal Module(");
    if (at == std::string::npos) return "";
    const size_t end = outcome.out.find(" Bytes\n", outcome.out.find("Free Module Buffer", at));
    return end == std::string::npos ? "" : outcome.out.substr(at, end + 7 - at);
  }

  bool MountScratch(const std::string& path, uint64_t sizeBytes) {
    if (!testing::MountScratchFileSystem(path, sizeBytes)) return false;
    mounts_.push_back(path);
    return true;
  }
  bool MakeReadOnly(const std::string& path) {
    return ::mount(nullptr, path.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }

  test::ScratchDirectory root_;
  fs::path built_;
  std::string machine_;
  std::vector<std::string> mounts_;
};

TEST_F(StoreEndToEnd, AnEditedAndSavedCopyRunsAndReportsItsNewCounts) {
  const std::string edited = EditedCopy(root_.File("edited"));
  const Block block = CollectionOf(test::ReadBytes(edited));
  const CollectionHeader header = ReadCollectionHeader(block.data());
  EXPECT_EQ(header.chipsetCount, 7);
  EXPECT_EQ(header.flashCount, 48);

  EXPECT_EQ(InfoReport(edited), ModuleInfoReport(block));
  EXPECT_EQ(InfoReport(built_.string()), ModuleInfoReport(CollectionOf(test::ReadBytes(built_))));
  EXPECT_NE(InfoReport(edited), InfoReport(built_.string()));
}

TEST_F(StoreEndToEnd, ImportCarriesTheCollectionIntoAFreshCopy) {
  const std::string edited = EditedCopy(root_.File("edited"));
  const std::string fresh = Copy(root_.File("fresh"));

  const Outcome imported = Run(fresh, {"/U" + edited});
  EXPECT_NE(imported.out.find(kModuleUpdateLine), std::string::npos) << imported.out;
  EXPECT_EQ(InfoReport(fresh), InfoReport(edited));
  // The fresh copy differs from the built program in its collection block alone.
  const Bytes freshBytes = test::ReadBytes(fresh);
  Bytes expected = test::ReadBytes(built_);
  const Block editedBlock = CollectionOf(test::ReadBytes(edited));
  std::copy(editedBlock.begin(), editedBlock.end(),
            expected.begin() + static_cast<std::ptrdiff_t>(CollectionAt(expected)));
  EXPECT_TRUE(freshBytes == expected);
  EXPECT_EQ(fs::status(fresh).permissions(), fs::status(built_).permissions());
}

// Import sources made from the built collection, each damaged in its structure at a place
// drawn at random: a count, a module's size, kind, entry offset or link, or the block cut
// short. Every one is refused with error 24, the copy stays byte for byte as it was, and it
// still runs with its own collection.
TEST_F(StoreEndToEnd, EveryDamagedImportIsRefusedAndLeavesTheProgramAsItWas) {
  namespace mo = module_offsets;
  const std::string copy = Copy(root_.File("copy"));
  const Bytes before = test::ReadBytes(copy);
  const Block sound = CollectionOf(before);
  const uint16_t count = ReadCollectionHeader(sound.data()).moduleCount;
  std::vector<uint32_t> offsets;
  WalkCollection(sound, [&](const WalkedModule& m) {
    offsets.push_back(m.offset);
    return true;
  });
  ASSERT_EQ(offsets.size(), count);

  std::mt19937 random(19);
  const auto below = [&](uint32_t n) { return static_cast<uint32_t>(random() % n); };
  const std::string source = root_.File("source");
  for (int i = 0; i < 24; ++i) {
    Block block = sound;
    uint8_t* const module = block.data() + offsets[below(count)];
    const uint16_t size = LoadU16(module + mo::kModuleSize);
    size_t length = block.size();
    std::string what;
    switch (i % 6) {
      case 0:
        what = "module count";
        StoreU16(block.data() + collection_offsets::kModuleCount,
                 static_cast<uint16_t>(count + 1 + below(200)));
        break;
      case 1:
        what = "module size";
        StoreU16(module + mo::kModuleSize, static_cast<uint16_t>(below(kModuleHeaderSizeBytes)));
        break;
      case 2:
        what = "module kind";
        StoreU16(module + mo::kModuleKind, static_cast<uint16_t>(2 + below(0xFFFD)));
        break;
      case 3:
        what = "entry offset";
        StoreU32(module + (below(2) ? mo::kEntryA : mo::kEntryB),
                 below(2) ? below(kModuleHeaderSizeBytes) : size + below(0x10000));
        break;
      case 4:
        what = "chain end";
        StoreU32(block.data() + offsets[below(count - 1u)] + mo::kLink, 0);
        break;
      default:
        what = "cut short";
        length = 4 + below(kCollectionSizeBytes - 4);
        break;
    }
    SCOPED_TRACE("damaged " + what + " (case " + std::to_string(i) + ")");
    test::WriteBytes(source,
                     Bytes(block.begin(), block.begin() + static_cast<std::ptrdiff_t>(length)));
    const Outcome refused = Run(copy, {"/U" + source});
    EXPECT_NE(refused.out.find("\x10 Error 24 - The input file is not correctly Flash utility\n"),
              std::string::npos)
        << refused.out;
    EXPECT_EQ(refused.out.find(kModuleUpdateLine), std::string::npos) << refused.out;
    ASSERT_TRUE(test::ReadBytes(copy) == before) << "the program file was changed";
  }
  EXPECT_EQ(InfoReport(copy), InfoReport(built_.string()));
}

TEST_F(StoreEndToEnd, SaveHeaderOnACopyChangesOnlyHeaderBytes) {
  const std::string copy = Copy(root_.File("copy"));
  const Bytes before = test::ReadBytes(copy);
  Block block = CollectionOf(before);
  LoadedCollection loaded(block);
  CollectionHeader header = ReadCollectionHeader(block.data());
  header.savedSwitches = 0x00000313;  // Keep DMI data off
  header.menuMask = 0x003F;
  WriteCollectionHeader(block.data(), header);
  block[kCollectionHeaderSizeBytes + 100] ^= 0xFF;  // not a header byte: must not be written
  ASSERT_TRUE(SaveCollection(block, SaveMode::SaveHeader, copy, loaded).Done());

  const Bytes after = test::ReadBytes(copy);
  ASSERT_EQ(after.size(), before.size());
  const size_t at = CollectionAt(before);
  for (size_t i = 0; i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    EXPECT_TRUE(i >= at && i < at + kCollectionHeaderSizeBytes) << "byte " << i << " changed";
  }
  EXPECT_EQ(ReadCollectionHeader(CollectionOf(after).data()).savedSwitches, 0x00000313u);
  EXPECT_EQ(InfoReport(copy), InfoReport(built_.string()));
}

TEST_F(StoreEndToEnd, FontSwitchReplacesTheFontDataOrRefusesTooMuch) {
  const std::string copy = Copy(root_.File("copy"));
  const Bytes before = test::ReadBytes(copy);
  const size_t fontAt = FindSignature(before, {'#', 'F', 'D', 'B'});
  ASSERT_NE(fontAt, kSignatureNotFound);

  const Bytes tooLarge(kFontDataLimitBytes + 1, 0x42);
  test::WriteBytes(root_.File("big.lzh"), tooLarge);
  const Outcome refused = Run(copy, {"/F" + root_.File("big.lzh")});
  EXPECT_NE(refused.out.find("\x10 Error 4 - File I/O error\n"), std::string::npos) << refused.out;
  EXPECT_TRUE(test::ReadBytes(copy) == before);

  const Bytes font(100, 0x24);
  test::WriteBytes(root_.File("font.lzh"), font);
  Run(copy, {"/F" + root_.File("font.lzh")});
  Bytes expected = before;
  std::copy(font.begin(), font.end(),
            expected.begin() + static_cast<std::ptrdiff_t>(fontAt + kFontBlockHeaderSizeBytes));
  EXPECT_TRUE(test::ReadBytes(copy) == expected);
  EXPECT_EQ(InfoReport(copy), InfoReport(built_.string()));
}

// A refused /U or /F prints its report line and nothing else on standard output; why it was
// refused is said on standard error. Sources that never end or never open (a device, a FIFO
// without a writer) are refused without waiting, and the program is left as it was.
TEST_F(StoreEndToEnd, RefusedImportsAndFontsPrintTheirLineAloneAndNeverWait) {
  const std::string copy = Copy(root_.File("copy"));
  const Bytes before = test::ReadBytes(copy);
  test::WriteBytes(root_.File("plain.bin"), Bytes(5000, 0x11));
  const std::string fifo = root_.File("fifo");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    std::string switchText;
    std::string line;
  };
  const std::vector<Case> cases = {
      {"/U" + root_.File("plain.bin"),
       "\x10 Error 24 - The input file is not correctly Flash utility\n"},
      {"/U" + fifo, "\x10 Error 3 - File not found\n"},
      {"/U/dev/zero", "\x10 Error 3 - File not found\n"},
      {"/F/dev/zero", "\x10 Error 4 - File I/O error\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.switchText);
    // A guard, so that a read that waits for ever fails the test instead of hanging it.
    const Outcome o = Run("/usr/bin/timeout", {"-k", "5", "60", copy, c.switchText});
    EXPECT_NE(o.status, 124) << "the run waited on its source";
    EXPECT_EQ(o.stdOut.substr(0, c.line.size()), c.line);
    const size_t usage = o.stdOut.find("\xDA");  // the usage box that a one-shot switch alone shows
    EXPECT_EQ(o.stdOut.substr(0, usage), c.line) << o.stdOut;
    EXPECT_NE(o.stdErr.find("vortline: "), std::string::npos) << o.stdErr;
    EXPECT_TRUE(test::ReadBytes(copy) == before);
  }
}

// A rewrite that cannot make its new file: the copy lies in a read-only directory, or on a file
// system with no room for a second copy.
TEST_F(StoreEndToEnd, ARewriteThatCannotWriteReportsError15AndKeepsTheProgram) {
  const std::string edited = EditedCopy(root_.File("edited"));
  const uint64_t programBytes = fs::file_size(built_);
  struct Case {
    const char* name;
    bool readOnly;
  };
  for (const Case c : {Case{"read-only directory", true}, Case{"full file system", false}}) {
    SCOPED_TRACE(c.name);
    const std::string dir = root_.File(c.readOnly ? "ro" : "full");
    // Room for the copy and less than one more.
    if (!MountScratch(dir, programBytes + programBytes / 2)) {
      GTEST_SKIP() << "this run may not mount a file system of its own";
    }
    const std::string copy = Copy(dir + "/vortline");
    if (c.readOnly) {
      ASSERT_TRUE(MakeReadOnly(dir));
    }
    const Bytes before = test::ReadBytes(copy);

    const Outcome outcome = Run(copy, {"/U" + edited});
    EXPECT_NE(outcome.out.find(kError15Line), std::string::npos) << outcome.out;
    EXPECT_EQ(outcome.out.find(kModuleUpdateLine), std::string::npos);
    EXPECT_TRUE(test::ReadBytes(copy) == before);
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{"vortline"});
    EXPECT_EQ(InfoReport(copy), InfoReport(built_.string()));
  }
}

}  // namespace
}  // namespace vortline::modules

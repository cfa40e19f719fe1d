// vortline-module's build and store commands as an author uses them: builds that fail name the
// source line and leave no module file; a built module file carries "$FMF"; the store commands
// edit a copy of the program with the Module menu's operations and refusals.
#include <gtest/gtest.h>

#include "tests/sdk/sdk_fixture.h"

namespace vortline::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kChipsetHeader =
    "%include \"module.inc\"\n"
    "CHIPSET_MODULE \"SDK\", \"X\", 0x8086, 0x1250, 0x8086, 0x7000\n";

struct BuildFailure {
  const char* name;
  std::string source;
  const char* where;  // the "file:line:" the message must start with
  const char* what;
};

void PrintTo(const BuildFailure& c, std::ostream* os) {
  *os << c.name;
}

class BuildCommandTest : public SdkTest, public ::testing::WithParamInterface<BuildFailure> {};

TEST_P(BuildCommandTest, AFailedBuildNamesTheLineAndWritesNothing) {
  const BuildFailure& c = GetParam();
  const std::string source = Write("src.asm", c.source);
  const ProgramOutcome built = Module({"build", source, "-o", Path("X.FMF")});
  EXPECT_EQ(built.status, 1) << built.err;
  EXPECT_TRUE(Contains(built.err, source + ":" + c.where + " error: ")) << built.err;
  EXPECT_TRUE(Contains(built.err, c.what)) << built.err;
  EXPECT_FALSE(fs::exists(Path("X.FMF")));
  // No scratch file is left beside the output either: the source is all there is.
  EXPECT_EQ(std::distance(fs::directory_iterator(root_), fs::directory_iterator()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Sources, BuildCommandTest,
    ::testing::Values(
        BuildFailure{"NameLongerThan13",
                     "%include \"flash.inc\"\n\n"
                     "FLASH_MODULE \"SDK\", \"FOURTEEN-CHARS\", 0xBF, 0xB5, 128, 8, 4, 5\n",
                     "3:", "module name longer than 13 characters"},
        BuildFailure{
            "SyntaxError",
            std::string(kChipsetHeader) + "entryA:\n  mov eax,\nentryB:\n  ret\nMODULE_END\n",
            "4:", "invalid combination of opcode and operands"},
        BuildFailure{"BytesBehindTheModuleEnd",
                     std::string(kChipsetHeader) + "entryA:\nentryB:\n  ret\nMODULE_END\n  db 0\n",
                     "2:", "moduleSize is 61 but the module is 62 bytes"},
        BuildFailure{"EntryOutsideTheModule",
                     std::string(kChipsetHeader) + "entryB equ 0x200\nentryA:\n  ret\nMODULE_END\n",
                     "3:", "entryB is 512, outside the module's code (60 to 60)"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(SdkTest, ABuiltModuleFileCarriesItsMarkAndReplacesAnOlderOne) {
  const std::string source = Write("ok.asm", std::string(kChipsetHeader) +
                                                 "entryA:\nentryB:\n  xor eax, eax\n  ret\n"
                                                 "MODULE_END\n");
  Write("X.FMF", "an older module file");
  Build(source, "X.FMF");
  const std::string file = ReadWholeFile(Path("X.FMF"));
  ASSERT_EQ(file.size(), 63u);
  EXPECT_EQ(file.substr(0, 4), "$FMF");
  EXPECT_EQ(static_cast<uint8_t>(file[4]), 63);  // moduleSize
}

TEST_F(SdkTest, NasmThatCannotBeStartedIsAFileError) {
  const std::string source = Write("ok.asm", std::string(kChipsetHeader));
  const ProgramOutcome built =
      Module({"build", source, "-o", Path("X.FMF"), "--nasm", Path("no-such-nasm")});
  EXPECT_EQ(built.status, 3);
  EXPECT_TRUE(Contains(built.err, "cannot be started")) << built.err;
}

// The store commands on a copy of the built program.
class StoreCommandTest : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    if (IsSkipped()) return;
    if (!fs::exists(BuildDirectory() / "vortline")) GTEST_SKIP() << "needs the built vortline";
    fs::copy_file(BuildDirectory() / "vortline", Path("prog"));
    original_ = ReadWholeFile(Path("prog"));
  }
  std::string List() {
    const ProgramOutcome listed = Module({"list", Path("prog")});
    EXPECT_EQ(listed.status, 0) << listed.err;
    return listed.out;
  }
  // The row of chain index `index` in a list.
  static std::string Row(const std::string& list, int index) {
    char start[16];
    std::snprintf(start, sizeof start, "\n%5d ", index);
    const size_t at = list.find(start);
    if (at == std::string::npos) return "";
    return list.substr(at + 1, list.find('\n', at + 1) - at - 1);
  }
  std::string original_;
};

TEST_F(StoreCommandTest, ListShowsTheChainAsTheModuleMenuRowsWithOffsetsAndFreeSpace) {
  const std::string list = List();
  EXPECT_TRUE(Contains(list, "55 modules (6 chipset, 49 flash part), switches 0x00000333")) << list;
  EXPECT_TRUE(Contains(list, "    0     240  0      ")) << list;  // first module at offset 240
  EXPECT_TRUE(Contains(list, "8086   1250   Intel          8086\n")) << list;
  EXPECT_TRUE(Contains(list, "BF     B6     SST            39SF020\n")) << list;
  EXPECT_TRUE(Contains(list, " of 34816 bytes\n")) << list;
}

TEST_F(StoreCommandTest, ExtractInsertAndDeleteGoThroughTheProgramFile) {
  ASSERT_EQ(Module({"extract", Path("prog"), "26", Path("M.FMF")}).status, 0);
  EXPECT_EQ(ReadWholeFile(Path("M.FMF")).substr(0, 4), "$FMF");
  const std::string before = List();

  const ProgramOutcome inserted = Module({"insert", Path("prog"), Path("M.FMF"), "--at", "6"});
  ASSERT_EQ(inserted.status, 0) << inserted.err;
  EXPECT_TRUE(Contains(inserted.out, "inserted SST 39SF020 at index 6")) << inserted.out;
  const std::string after = List();
  EXPECT_TRUE(Contains(after, "56 modules (6 chipset, 50 flash part)")) << after;
  // Behind the six chipset modules, where the module that stood there was; that one moved on.
  const std::string row6 = Row(after, 6);
  EXPECT_EQ(row6.substr(0, 14), Row(before, 6).substr(0, 14)) << after;
  EXPECT_TRUE(row6.ends_with("SST            39SF020")) << row6;
  EXPECT_EQ(Row(after, 7).substr(20), Row(before, 6).substr(20)) << after;
  EXPECT_EQ(ReadWholeFile(Path("prog")).size(), original_.size());

  ASSERT_EQ(Module({"delete", Path("prog"), "6"}).status, 0);
  EXPECT_EQ(List(), before);
}

// `run` puts a 28F..BX part on the board vortline-machine create makes by default, RP# at 5 V,
// and says so: the boot block stays locked and its erase fails (status 2) unless --rp 12.
TEST_F(StoreCommandTest, RunHasTheBoardOfVortlineMachineCreateAndSaysWhichRpItUsed) {
  ASSERT_EQ(Module({"extract", Path("prog"), "43", Path("BX.FMF")}).status, 0);
  const ProgramOutcome common = Module({"run", Path("BX.FMF"), "--part", "28F002BX-T"});
  EXPECT_EQ(common.status, 1) << common.out;
  EXPECT_TRUE(Contains(common.out, "\nRP#       5 V, as on most boards: the boot block is locked"))
      << common.out;
  EXPECT_TRUE(Contains(common.out, "update    status 2: erasing failed")) << common.out;
  const ProgramOutcome twelve =
      Module({"run", Path("BX.FMF"), "--part", "28F002BX-T", "--rp", "12"});
  EXPECT_EQ(twelve.status, 0) << twelve.out;
  EXPECT_TRUE(Contains(twelve.out, "\nRP#       12 V: the boot block can be written"))
      << twelve.out;
}

// An output that names one of the command's inputs, by name or through a link, is refused with
// one line before anything is written: the source, the module and the image keep their bytes.
TEST_F(StoreCommandTest, AnOutputNamingAnInputIsRefused) {
  ASSERT_EQ(Module({"extract", Path("prog"), "43", Path("BX.FMF")}).status, 0);
  const std::string source =
      Write("ok.asm", std::string(kChipsetHeader) + "entryA:\nentryB:\n  ret\nMODULE_END\n");
  fs::create_symlink("ok.asm", root_ / "link.asm");
  const std::string image = Write("IMAGE.BIN", std::string(0x40000, '\x5A'));
  struct Case {
    std::vector<std::string> args;
    std::string input;
  };
  const Case cases[] = {
      {{"build", source, "-o", source}, source},
      {{"build", source, "-o", Path("link.asm")}, source},
      {{"run", Path("BX.FMF"), "--part", "28F002BX-T", "--trace", Path("BX.FMF")}, Path("BX.FMF")},
      {{"run", Path("BX.FMF"), "--part", "28F002BX-T", "--image", image, "--trace", image}, image},
  };
  const auto entries = [this] {
    return std::distance(fs::directory_iterator(root_), fs::directory_iterator());
  };
  const auto before = entries();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const std::string bytes = ReadWholeFile(c.input);
    const ProgramOutcome o = Module(c.args);
    EXPECT_EQ(o.status, 2) << o.out << o.err;
    EXPECT_TRUE(Contains(o.err, "which this run reads or writes")) << o.err;
    EXPECT_EQ(o.err.find('\n'), o.err.size() - 1) << "one line: " << o.err;
    EXPECT_EQ(o.out, "");
    EXPECT_EQ(ReadWholeFile(c.input), bytes);
    EXPECT_EQ(entries(), before) << "a scratch file was left";
  }
}

TEST_F(StoreCommandTest, RefusedOperationsLeaveTheProgramAsItWas) {
  ASSERT_EQ(Module({"extract", Path("prog"), "26", Path("M.FMF")}).status, 0);
  std::string wrongMark = ReadWholeFile(Path("M.FMF"));
  wrongMark[0] = '#';
  Write("MARK.FMF", wrongMark);
  Write("LONG.FMF", ReadWholeFile(Path("M.FMF")) + "x");
  std::string kind = ReadWholeFile(Path("M.FMF"));
  kind[6] = 2;
  Write("KIND.FMF", kind);
  // A module file of its 60-byte header alone: both entry offsets lie past its end.
  std::string headerOnly = ReadWholeFile(Path("M.FMF")).substr(0, 60);
  headerOnly[4] = 60;
  headerOnly[5] = 0;
  Write("HEAD.FMF", headerOnly);
  const struct {
    std::vector<std::string> args;
    int status;
    const char* message;
  } cases[] = {
      {{"insert", Path("prog"), Path("MARK.FMF")}, 1, "insert: Module format error"},
      {{"insert", Path("prog"), Path("LONG.FMF")}, 1, "insert: Module size error"},
      {{"insert", Path("prog"), Path("KIND.FMF")}, 1, "insert: Module ID error"},
      {{"insert", Path("prog"), Path("HEAD.FMF")}, 1, "lies outside its code"},
      {{"insert", Path("prog"), Path("NONE.FMF")}, 3, "insert: File not found"},
      {{"insert", Path("prog"), Path("M.FMF"), "--at", "57"}, 1, "insert: Module ID error"},
      {{"delete", Path("prog"), "55"}, 1, "delete: Module ID error"},
      {{"delete", Path("prog"), "x"}, 2, "not a chain position"},
      {{"extract", Path("prog"), "3", Path("M.FMF")}, 3, "exists (--force overwrites it)"},
      {{"list", Path("M.FMF")}, 3, "holds no module collection"},
  };
  for (const auto& c : cases) {
    const ProgramOutcome run = Module(c.args);
    EXPECT_EQ(run.status, c.status) << c.message << ": " << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
  }
  EXPECT_TRUE(ReadWholeFile(Path("prog")) == original_);
}

// A store whose header and chain disagree is listed as far as it can be read, said on stderr,
// and the command fails, so that a script notices.
TEST_F(StoreCommandTest, ADamagedStoreIsListedAndFails) {
  std::string damaged = original_;
  const size_t at = damaged.find("#FMF");
  ASSERT_NE(at, std::string::npos);
  damaged[at + 4] = static_cast<char>(damaged[at + 4] - 1);  // the module count, one short
  Write("damaged", damaged);
  const ProgramOutcome listed = Module({"list", Path("damaged")});
  EXPECT_EQ(listed.status, 1);
  EXPECT_TRUE(Contains(listed.err, "the header counts 54 modules")) << listed.err;
  EXPECT_TRUE(Contains(listed.out, "54 modules (6 chipset, 49 flash part)")) << listed.out;
}

}  // namespace
}  // namespace vortline::testing

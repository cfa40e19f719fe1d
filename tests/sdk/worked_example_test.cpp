// The worked example of docs/modules.md, step by step: the module source is taken from the page
// itself, built, run clean on its part, traced, failed under a stuck bit and a power failure,
// and, inserted into a copy of the program, selected by detection on a machine with that part
// and flashed from the command line.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tests/sdk/sdk_fixture.h"

namespace vortline::testing {
namespace {

namespace fs = std::filesystem;

// The nasm block that follows the marker line of the example.
std::string ExampleSource() {
  std::ifstream page(SourceDirectory() / "docs/modules.md");
  std::string line, source;
  bool marked = false, inBlock = false;
  while (std::getline(page, line)) {
    if (line == "<!-- worked-example: my39sf010a.asm -->") {
      marked = true;
    } else if (marked && !inBlock && line == "```nasm") {
      inBlock = true;
    } else if (inBlock && line == "```") {
      break;
    } else if (inBlock) {
      source += line + "\n";
    }
  }
  return source;
}

class WorkedExample : public SdkTest {
 protected:
  void SetUp() override {
    SdkTest::SetUp();
    if (IsSkipped()) return;
    const std::string source = ExampleSource();
    ASSERT_FALSE(source.empty()) << "docs/modules.md has no worked example";
    module_ = Build(Write("my39sf010a.asm", source), "MY39SF.FMF");
  }
  ProgramOutcome Run(const std::vector<std::string>& extra) {
    std::vector<std::string> args = {"run", module_, "--part", "SST39SF010A"};
    args.insert(args.end(), extra.begin(), extra.end());
    return Module(args);
  }
  std::string module_;
};

TEST_F(WorkedExample, RunsCleanOnItsPartAndClaimsNoOtherWithItsTrace) {
  const ProgramOutcome run = Run({"--trace", Path("my.trace")});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  EXPECT_TRUE(Contains(run.out, "\nresult    passed\n")) << run.out;
  EXPECT_TRUE(Contains(run.out, "as the image\n")) << run.out;
  // 32 sector erases of 18 ms typical, and the bytes: each phase beside the datasheet's figure.
  EXPECT_TRUE(Contains(run.out, "virtual; datasheet typical 576.000 ms (32 units x 18000 us)\n"))
      << run.out;
  EXPECT_TRUE(Contains(run.out, "(131072 bytes x 14 us)\n")) << run.out;

  // The trace opens with the software-ID sequence the page describes and ends with the record.
  std::istringstream trace(ReadWholeFile(Path("my.trace")));
  std::vector<std::string> lines;
  for (std::string line; std::getline(trace, line);)
    lines.push_back(line.substr(line.find("ns") + 2));
  ASSERT_GT(lines.size(), 8u);
  const std::vector<std::string> identify = {
      "  wr 8 mem  FFFE5555 = AA", "  wr 8 mem  FFFE2AAA = 55", "  wr 8 mem  FFFE5555 = 90",
      "  rd 8 mem  FFFE0000 = BF", "  rd 8 mem  FFFE0001 = B5"};
  EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.begin() + 5), identify);
  EXPECT_TRUE(Contains(ReadWholeFile(Path("my.trace")),
                       "strict-protocol record: 0 violation(s) while the write path was open"));

  const ProgramOutcome all = Module({"run", module_, "--all-parts"});
  EXPECT_EQ(all.status, 0) << all.out;
  EXPECT_EQ(all.out, "claims    SST39SF010A (SST, IDs 0xBF 0xB5, 128 KB, jedec)\n");
}

TEST_F(WorkedExample, FailsAsExpectedUnderAStuckBitAndAPowerFailure) {
  const ProgramOutcome stuck = Run({"--fault", "stuck:0x100=0x01"});
  EXPECT_EQ(stuck.status, 1) << stuck.out;
  EXPECT_TRUE(Contains(stuck.out, "update    status 0: done\n")) << stuck.out;
  EXPECT_TRUE(Contains(stuck.out, "1 byte(s) differ from the image, the first at 0x00100"))
      << stuck.out;
  EXPECT_TRUE(Contains(stuck.out, "\nresult    FAILED: 1 byte(s) of the main area differ\n"))
      << stuck.out;

  const ProgramOutcome power = Run({"--fault", "power-fail-after:5000"});
  EXPECT_EQ(power.status, 1) << power.out;
  EXPECT_TRUE(Contains(power.out, "update    did not return: power failure after 5000 writes"))
      << power.out;
  EXPECT_TRUE(Contains(power.out, "\nresult    FAILED: the update did not return")) << power.out;
}

TEST_F(WorkedExample, InsertedIntoAProgramCopyItIsSelectedAndFlashesThePart) {
  for (const char* tool : {"vortline", "vortline-machine", "vortline-fixture"}) {
    if (!fs::exists(BuildDirectory() / tool)) GTEST_SKIP() << "needs the built " << tool;
  }
  fs::copy_file(BuildDirectory() / "vortline", Path("my-vortline"));
  const ProgramOutcome inserted = Module({"insert", Path("my-vortline"), module_, "--at", "6"});
  ASSERT_EQ(inserted.status, 0) << inserted.err;
  ASSERT_EQ(
      RunProgram(root_, "vortline-fixture", {"image", "--size", "128K", Path("NEW.ROM")}).status,
      0);
  ASSERT_EQ(
      RunProgram(root_, "vortline-fixture", {"segment", "--image-size", "128K", Path("bios.bin")})
          .status,
      0);
  const ProgramOutcome made = RunProgram(root_, "vortline-machine",
                                         {"create", Path("board"), "--board", "intel-piix3",
                                          "--part", "SST39SF010A", "--bios", Path("bios.bin")});
  ASSERT_EQ(made.status, 0) << made.err;

  const ProgramOutcome flashed = RunProgram(root_, Path("my-vortline"), {"NEW.ROM", "/A", "/-G"},
                                            {{"VORTLINE_MACHINE", Path("board")}});
  EXPECT_EQ(flashed.status, 0) << flashed.out << flashed.err;
  EXPECT_TRUE(Contains(flashed.out, "Flash Part: MY39SF010A ")) << flashed.out;
  EXPECT_TRUE(Contains(flashed.out, "\x10 BIOS Update Completed -Pass\n")) << flashed.out;
  ASSERT_EQ(RunProgram(root_, "vortline-machine", {"rom", Path("board"), Path("after.rom")}).status,
            0);
  EXPECT_TRUE(ReadWholeFile(Path("after.rom")) == ReadWholeFile(Path("NEW.ROM")));
}

}  // namespace
}  // namespace vortline::testing

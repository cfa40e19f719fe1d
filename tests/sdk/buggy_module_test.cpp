// Modules with a deliberate bug, built from the hand-written example with one define each: run
// reports the failure and, where the part's protocol record shows the mistake, the violation. The
// module without a bug passes, so what fails is the bug.
#include <gtest/gtest.h>

#include "tests/sdk/sdk_fixture.h"

namespace vortline::testing {
namespace {

struct BugCase {
  const char* define;  // empty: the module as written
  const char* failure;
  const char* violation;
};

void PrintTo(const BugCase& c, std::ostream* os) {
  *os << (*c.define ? c.define : "none");
}

class BuggyModule : public SdkTest, public ::testing::WithParamInterface<BugCase> {};

TEST_P(BuggyModule, RunReportsTheFailureAndTheViolation) {
  const BugCase& c = GetParam();
  const std::string source =
      (SourceDirectory() / "modules/sdk/examples/handwritten_39sf010.asm").string();
  std::vector<std::string> defines;
  if (*c.define != '\0') defines = {"--define", c.define};
  const std::string module = Build(source, "M.FMF", defines);
  const ProgramOutcome run = Module({"run", module, "--part", "SST39SF010A"});
  EXPECT_TRUE(Contains(run.out, "identify  1: the module claims the part")) << run.out;
  if (*c.define == '\0') {
    EXPECT_EQ(run.status, 0) << run.out;
    EXPECT_TRUE(Contains(run.out, "\nresult    passed\n")) << run.out;
    return;
  }
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_TRUE(Contains(run.out, "\nresult    FAILED: ")) << run.out;
  EXPECT_TRUE(Contains(run.out, c.failure)) << run.out;
  if (*c.violation != '\0') {
    EXPECT_TRUE(Contains(run.out, "SST39SF010A: " + std::string(c.violation))) << run.out;
    EXPECT_TRUE(Contains(run.out, "protocol violations while the write path was open")) << run.out;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Bugs, BuggyModule,
    ::testing::Values(BugCase{"", "", ""},
                      BugCase{"SKIP_ERASE", "the region was programmed without being erased", ""},
                      BugCase{"POLL_WRONG_BIT", "differ from the image", "command while busy"},
                      BugCase{"NO_UNLOCK", "differ from the image", "out-of-sequence command 0xA0"},
                      BugCase{"NO_ID_EXIT",
                              "identify  left the part out of read mode: offset 0x0 reads 0xBF",
                              ""}),
    [](const auto& p) { return std::string(*p.param.define ? p.param.define : "NoBug"); });

}  // namespace
}  // namespace vortline::testing

namespace vortline::testing {
namespace {

TEST_F(SdkTest, AllPartsShowsAModuleThatClaimsPartsItDoesNotServe) {
  // An identify that forgets to compare the IDs it reads.
  const std::string source = Write("greedy.asm",
                                   "%include \"flash.inc\"\n"
                                   "FLASH_MODULE \"SDK\", \"GREEDY\", 0xBF, 0xB5, 128, 8, 4, 5\n"
                                   "entryA:\n  mov eax, 1\n  ret\n"
                                   "entryB:\n  xor eax, eax\n  ret\n"
                                   "MODULE_END\n");
  const ProgramOutcome all = Module({"run", Build(source, "G.FMF"), "--all-parts"});
  EXPECT_EQ(all.status, 1) << all.out << all.err;
  EXPECT_TRUE(Contains(all.out, "claims    SST39SF010A (SST, IDs 0xBF 0xB5, 128 KB, jedec)\n"))
      << all.out;
  EXPECT_TRUE(Contains(all.out,
                       "claims    AT29C020 (Atmel, IDs 0x1F 0xDA, 256 KB, page-write)  "
                       "<- its IDs are not the module's: claims a part it does not serve"))
      << all.out;
}

TEST_F(SdkTest, AChipsetModuleForAnotherHostBridgeIsNotSelected) {
  if (!std::filesystem::exists(BuildDirectory() / "vortline")) GTEST_SKIP() << "needs vortline";
  ASSERT_EQ(
      Module({"extract", (BuildDirectory() / "vortline").string(), "1", Path("VIA.FMF")}).status,
      0);
  const ProgramOutcome run =
      Module({"run", Path("VIA.FMF"), "--part", "SST39SF020A", "--board", "intel-piix3"});
  EXPECT_EQ(run.status, 1) << run.out;
  EXPECT_TRUE(
      Contains(run.out, "chipset   not selected: the board's host bridge is not vendor 1106"))
      << run.out;
}

TEST_F(SdkTest, RunRefusesAWrongCommandLineWithStatus2) {
  const std::string module =
      Build((SourceDirectory() / "modules/sdk/examples/handwritten_39sf010.asm").string(), "M.FMF");
  const struct {
    std::vector<std::string> args;
    const char* message;
  } cases[] = {
      {{"run", module}, "--part NAME names the flash part"},
      {{"run", module, "--part", "NO-SUCH"}, "unknown flash part \"NO-SUCH\""},
      {{"run", module, "--part", "SST39SF010A", "--board", "x"}, "unknown board \"x\""},
      {{"run", module, "--part", "SST39SF010A", "--fault", "stuck"}, "--fault stuck: "},
      {{"run", module, "--part", "SST39SF010A", "--switches", "boots"}, "--switches boots"},
      {{"run", module, "--part", "SST39SF010A", "--all-parts"}, "exclude each other"},
  };
  for (const auto& c : cases) {
    const ProgramOutcome run = Module(c.args);
    EXPECT_EQ(run.status, 2) << c.message << ": " << run.err;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
  }
}

}  // namespace
}  // namespace vortline::testing

// Modules with a deliberate bug, built from the hand-written example with one define each: run
// reports the failure, and the part's protocol record shows the mistake. The module without a
// bug passes, so what fails is the bug.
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
  EXPECT_TRUE(Contains(run.out, "differ from the image")) << run.out;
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
                      BugCase{"POLL_WRONG_BIT", "protocol violations", "command while busy"},
                      BugCase{"NO_UNLOCK", "protocol violations", "out-of-sequence command 0xA0"}),
    [](const auto& p) { return std::string(*p.param.define ? p.param.define : "NoBug"); });

}  // namespace
}  // namespace vortline::testing

// vortline-fixture's refusals as a newcomer meets them: a size past what any flash part holds
// (one that wrapped past 4 GB wrote a file of gigabytes) and an OUT that cannot be written, each
// with one line and no file left behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/scratch_directory.h"

namespace vortline::testing {
namespace {

namespace fs = std::filesystem;

struct FixtureRefusal {
  const char* name;
  std::vector<std::string> args;
  int status;
  const char* says;
};

class FixtureRefusals : public ::testing::TestWithParam<FixtureRefusal> {};

TEST_P(FixtureRefusals, SayWhyAndWriteNothing) {
  ScratchDirectory work;
  fs::create_directory(work.path() / "adir");
  const FixtureRefusal& c = GetParam();
  const ProgramOutcome run = RunProgram(work.path(), "vortline-fixture", c.args);
  EXPECT_EQ(run.status, c.status) << run.err;
  EXPECT_NE(run.err.find(std::string("vortline-fixture: ") + c.says), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  EXPECT_FALSE(fs::exists(work.path() / "X.ROM"));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FixtureRefusals,
    ::testing::Values(
        FixtureRefusal{"WrapsPast4GB",
                       {"image", "--size", "4295229440", "X.ROM"},
                       2,
                       "--size 4295229440: a byte count"},
        FixtureRefusal{
            "TooLarge", {"image", "--size", "17000K", "X.ROM"}, 2, "--size 17000K: a byte count"},
        FixtureRefusal{
            "Negative", {"image", "--size", "-1", "X.ROM"}, 2, "--size -1: a byte count"},
        FixtureRefusal{"OutIsADirectory", {"image", "adir"}, 1, "adir: cannot be written (Is a"},
        FixtureRefusal{"OutInNoDirectory",
                       {"image", "none/X.ROM"},
                       1,
                       "none/X.ROM: cannot be written (No such file"}),
    [](const ::testing::TestParamInfo<FixtureRefusal>& param) { return param.param.name; });

}  // namespace
}  // namespace vortline::testing

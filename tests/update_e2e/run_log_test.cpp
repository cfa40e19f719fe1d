// The run's log (VORTLINE_LOG=FILE or --log FILE) beside the console: plain UTF-8 lines, one a
// status, none over 80 columns or with trailing blanks, the progress dots on a line of their own
// and the cells the module filled on the next;
// the console's bytes are the same with and without it, and a log never takes the place of a
// file the run needs.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/scratch_directory.h"

namespace vortline::testing {
namespace {

namespace fs = std::filesystem;

size_t Columns(const std::string& utf8) {
  size_t n = 0;
  for (char c : utf8) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

class RunLog : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(BuildDirectory() / "vortline")) GTEST_SKIP() << "needs the built vortline";
    ASSERT_FALSE(scratch_.path().empty());
    ASSERT_EQ(RunProgram(scratch_.path(), "vortline-fixture", {"image", "NEW.ROM"}).status, 0);
  }
  ProgramOutcome Flash(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
    env["XDG_STATE_HOME"] = (scratch_.path() / "state").string();
    return RunProgram(scratch_.path(), "vortline", args, env);
  }
  ScratchDirectory scratch_;
};

TEST_F(RunLog, AnUpdateLogsOneCleanLinePerStatusAndLeavesTheConsoleAsItIs) {
  const ProgramOutcome plain = Flash({"NEW.ROM", "/A"});
  ASSERT_EQ(plain.status, 0) << plain.err;
  for (const bool byOption : {false, true}) {
    SCOPED_TRACE(byOption ? "--log" : "VORTLINE_LOG");
    fs::remove(scratch_.path() / "run.log");
    const ProgramOutcome logged = byOption
                                      ? Flash({"NEW.ROM", "--log", "run.log", "/A"})
                                      : Flash({"NEW.ROM", "/A"}, {{"VORTLINE_LOG", "run.log"}});
    ASSERT_EQ(logged.status, 0) << logged.err;
    EXPECT_EQ(logged.out, plain.out) << "the console's bytes changed";
    const std::string log = ReadWholeFile(scratch_.path() / "run.log");
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);) {
      EXPECT_LE(Columns(line), 80u) << line;
      EXPECT_FALSE(line.empty()) << "an empty line";
      if (!line.empty()) {
        EXPECT_NE(line.back(), ' ') << line;
      }
      lines.push_back(line);
    }
    ASSERT_GE(lines.size(), 4u) << log;
    EXPECT_EQ(lines.front(), "Please wait for loading BIOS File");
    EXPECT_EQ(lines[lines.size() - 4], std::string(32, '.'));
    // The cells the part's module drew over the dots, before the status row was cleared.
    std::string cells;
    for (int i = 0; i < 32; ++i) cells += "\u00BB";
    EXPECT_EQ(lines[lines.size() - 3], cells);
    EXPECT_EQ(lines[lines.size() - 2], "Verify the Flash ROM data...");
    EXPECT_EQ(lines.back(), "\u25BA BIOS Update Completed -Pass");
    EXPECT_NE(log.find("\u2502 Chipset   : Intel"), std::string::npos) << log;
  }
}

TEST_F(RunLog, ALogNamingAFileOfTheRunIsRefusedAndNothingIsWritten) {
  const std::string before = ReadWholeFile(scratch_.path() / "NEW.ROM");
  const ProgramOutcome refused = Flash({"NEW.ROM", "/A"}, {{"VORTLINE_LOG", "NEW.ROM"}});
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("which this run reads or writes"), std::string::npos) << refused.err;
  EXPECT_EQ(ReadWholeFile(scratch_.path() / "NEW.ROM"), before);
  EXPECT_FALSE(fs::exists(scratch_.path() / "state")) << "the machine was opened";
  const ProgramOutcome noName = Flash({"NEW.ROM", "/A", "--log"});
  EXPECT_EQ(noName.status, 1);
  EXPECT_NE(noName.err.find("--log needs the name"), std::string::npos) << noName.err;
}

}  // namespace
}  // namespace vortline::testing

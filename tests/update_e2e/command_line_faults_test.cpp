// Command-line runs as a newcomer makes them, over one default machine: a /S save that fails
// in a run whose update passes, and names with control bytes in them.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/scratch_directory.h"

namespace vortline::testing {
namespace {

namespace fs = std::filesystem;

class CommandLineFaults : public ::testing::Test {
 protected:
  // The default machine and a BIOS image for its part, made once for the suite.
  static void SetUpTestSuite() {
    scratch_ = std::make_unique<ScratchDirectory>();
    const ProgramOutcome image =
        RunProgram(scratch_->path(), "vortline-fixture", {"image", "--size", "256K", "NEW.ROM"});
    ASSERT_EQ(image.status, 0) << image.err;
  }
  static void TearDownTestSuite() { scratch_.reset(); }

  void SetUp() override {
    if (!fs::exists(BuildDirectory() / "vortline")) GTEST_SKIP() << "needs the built vortline";
  }

  static ProgramOutcome Vortline(const std::vector<std::string>& args) {
    return RunProgram(scratch_->path(), "vortline", args);
  }

  static std::unique_ptr<ScratchDirectory> scratch_;
};

std::unique_ptr<ScratchDirectory> CommandLineFaults::scratch_;

bool EndsWith(const std::string& text, const std::string& ending) {
  return text.size() >= ending.size() &&
         text.compare(text.size() - ending.size(), ending.size(), ending) == 0;
}

// A save that fails ends the run with its error whether or not an update follows and passes;
// one that works leaves the pass alone.
TEST_F(CommandLineFaults, AFailedSaveIsNotHiddenByAPassedUpdate) {
  const std::string unwritable = (scratch_->path() / "no-such-dir" / "SAVED.ROM").string();
  const ProgramOutcome alone = Vortline({"/S" + unwritable});
  ASSERT_EQ(alone.status, 2) << alone.out << alone.err;

  const ProgramOutcome withUpdate = Vortline({"NEW.ROM", "/A", "/S" + unwritable});
  EXPECT_EQ(withUpdate.status, alone.status) << withUpdate.out << withUpdate.err;
  EXPECT_NE(withUpdate.out.find("BIOS Update Completed -Pass"), std::string::npos)
      << withUpdate.out;
  // The last lines: the pass, and under it the save's error again.
  EXPECT_TRUE(EndsWith(withUpdate.out,
                       "\x10 BIOS Update Completed -Pass\n\x10 Error 2 - File creation error\n"))
      << withUpdate.out;
  // Standard error says why once, at the save.
  EXPECT_NE(withUpdate.err.find("vortline: cannot create the ROM file " + unwritable),
            std::string::npos)
      << withUpdate.err;

  const ProgramOutcome saved = Vortline({"NEW.ROM", "/A", "/SSAVED.ROM"});
  EXPECT_EQ(saved.status, 0) << saved.out << saved.err;
  EXPECT_TRUE(EndsWith(saved.out, "\x10 BIOS Update Completed -Pass\n")) << saved.out;
  EXPECT_TRUE(fs::exists(scratch_->path() / "SAVED.ROM"));
}

// A control byte of a typed name reaches neither standard error nor standard output as it is:
// it is shown as \xHH, on both, for every kind of message that repeats a name.
TEST_F(CommandLineFaults, ControlBytesOfNamesAreShownEscaped) {
  // An escape sequence, a bell, a C1 control as UTF-8 writes it, a carriage return; the
  // letter that is not ASCII stays as it is.
  const std::string name = "BAD\x1b[2J\x07\xc2\x9b" + std::string("\xc3\xa9\r.ROM");
  const std::string shown = "BAD\\x1B[2J\\x07\\xC2\\x9B\xc3\xa9\\x0D.ROM";
  struct Case {
    std::vector<std::string> args;
    std::string err;  // a line of standard error holding the name
    std::string out;  // the report line on standard output, or ""
  };
  const std::string root = fs::canonical(scratch_->path()).string();
  const Case cases[] = {
      {{name, "/A"},
       "cannot read the BIOS file " + root + "/" + shown + ": No such file or directory",
       "Error 3 - File not found " + shown},
      {{"NEW.ROM", name}, shown + ": ignored; only the first argument names the BIOS file", ""},
      {{"/F" + name},
       "cannot read the font file " + root + "/" + shown,
       "Error 3 - File not found " + shown},
      {{"/U" + name}, "cannot read the program file " + root + "/" + shown, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.back());
    const ProgramOutcome run = Vortline(c.args);
    EXPECT_NE(run.err.find("vortline: " + c.err), std::string::npos) << run.err;
    if (!c.out.empty()) {
      EXPECT_NE(run.out.find(c.out), std::string::npos) << run.out;
    }
    EXPECT_EQ(run.err.find_first_of("\x1b\x07\r"), std::string::npos) << run.err;
    EXPECT_EQ(run.out.find_first_of("\x1b\x07"), std::string::npos) << run.out;
  }
  // The tools' lines too.
  const std::vector<std::pair<std::string, std::string>> tools = {{"vortline-module", "list"},
                                                                  {"vortline-machine", "show"}};
  for (const auto& [tool, command] : tools) {
    SCOPED_TRACE(tool);
    const ProgramOutcome run = RunProgram(scratch_->path(), tool, {command, name});
    EXPECT_NE(run.err.find(shown), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find_first_of("\x1b\x07\r"), std::string::npos) << run.err;
  }
}

}  // namespace
}  // namespace vortline::testing

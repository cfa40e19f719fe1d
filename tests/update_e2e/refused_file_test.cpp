// Files the run cannot use, as users name them: each refusal keeps its report line on standard
// output and says on standard error, in one line, which file (as the program resolved it, from
// the current directory) and why.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/program_runner.h"
#include "tests/support/scratch_directory.h"

namespace vortline::testing {
namespace {

namespace fs = std::filesystem;

TEST(RefusedFile, EachRefusalSaysWhichFileAndWhy) {
  if (!fs::exists(BuildDirectory() / "vortline")) GTEST_SKIP() << "needs the built vortline";
  ScratchDirectory scratch;
  ASSERT_FALSE(scratch.path().empty());
  // The program's current directory as it sees it (through any symbolic links).
  const std::string root = fs::canonical(scratch.path()).string();
  fs::create_directory(scratch.path() / "adir");
  fs::create_directory(scratch.path() / "state");
  WriteWholeFile(scratch.path() / "plain.rom", "not a directory");
  WriteWholeFile(scratch.path() / "double.rom", std::string(0x80000, '\xFF'));
  ASSERT_EQ(::mkfifo((scratch.path() / "fifo").c_str(), 0600), 0);

  struct Case {
    std::vector<std::string> args;
    std::string report;  // the line on standard output, from its error number on
    std::string why;     // the line on standard error
  };
  const bool full = fs::exists("/dev/full");
  std::vector<Case> cases = {
      {{"NOPE.ROM", "/A"},
       "Error 3 - File not found NOPE.ROM",
       "cannot read the BIOS file " + root + "/NOPE.ROM: No such file or directory"},
      {{"adir", "/A"},
       "Error 3 - File not found adir",
       "cannot read the BIOS file " + root + "/adir: is a directory"},
      {{"./plain.rom/../x.rom", "/A"},
       "Error 3 - File not found",
       "cannot read the BIOS file " + root + "/plain.rom/../x.rom: Not a directory"},
      {{"/dev/zero", "/A"},
       "Error 8 - BIOS file is incorrect",
       "cannot use as the BIOS file /dev/zero: is not a regular file"},
      // The size rule's report names a download; the line says what the file and part hold.
      {{"plain.rom", "/A"},
       "Error 8 - BIOS file is incorrect",
       "cannot use as the BIOS file " + root +
           "/plain.rom: holds 15 bytes and the flash part 262144"},
      {{"double.rom", "/A"},
       "Error 7 - BIOS file size error",
       "cannot use as the BIOS file " + root +
           "/double.rom: holds 524288 bytes and the flash part 262144"},
      {{"/Sadir"},
       "Error 2 - File creation error",
       "cannot create the ROM file " + root + "/adir: Is a directory"},
      {{"/Splain.rom/SAVED.ROM"},
       "Error 2 - File creation error",
       "cannot create the ROM file " + root + "/plain.rom/SAVED.ROM: Not a directory"},
      {{"/Sfifo"},
       "Error 2 - File creation error",
       "cannot create the ROM file " + root + "/fifo: No such device or address"},
      {{"/Fadir"},
       "Error 3 - File not found adir",
       "cannot read the font file " + root + "/adir: is a directory"},
      {{"/Unope.fmf"},
       "Error 3 - File not found",
       "cannot read the program file " + root + "/nope.fmf: No such file or directory"},
      {{"/Uadir"},
       "Error 3 - File not found",
       "cannot read the program file " + root + "/adir: is a directory"},
      {{"/U"}, "Error 3 - File not found", "cannot read the program file: no file name was given"},
  };
  if (full) {
    cases.push_back({{"/S/dev/full"},
                     "Error 4 - File I/O error",
                     "cannot write the ROM file /dev/full: No space left on device"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const ProgramOutcome run =
        RunProgram(scratch.path(), "vortline", c.args, {{"XDG_STATE_HOME", root + "/state"}});
    EXPECT_NE(run.status, 0);
    EXPECT_NE(run.out.find("\x10 " + c.report), std::string::npos) << run.out;
    EXPECT_NE(run.err.find("vortline: " + c.why + "\n"), std::string::npos) << run.err;
    size_t lines = 0;
    for (size_t at = run.err.find(c.why); at != std::string::npos;
         at = run.err.find(c.why, at + 1)) {
      ++lines;
    }
    EXPECT_EQ(lines, 1u) << run.err;
  }
}

}  // namespace
}  // namespace vortline::testing

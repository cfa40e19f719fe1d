// The one writer of standard-error lines: the program's name before each line, the lines that
// stand without it, and control bytes shown, never sent.
#include "platform/console/diagnostics.h"

#include <gtest/gtest.h>

#include <string>

namespace vortline::platform {
namespace {

TEST(Diagnostics, EachLineStartsWithTheProgramsNameAndShowsControlBytes) {
  testing::internal::CaptureStderr();
  Diagnose("a line");
  SetDiagnosticsProgram("vortline-module");
  Diagnose("bad\x1b[2Jname");
  DiagnoseUnprefixed("FILE.ASM:12: error: a module's own line");
  Diagnosef("%d of %s", 3, "them");
  SetDiagnosticsProgram("vortline");
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "vortline: a line\n"
            "vortline-module: bad\\x1B[2Jname\n"
            "FILE.ASM:12: error: a module's own line\n"
            "vortline-module: 3 of them\n");
}

}  // namespace
}  // namespace vortline::platform

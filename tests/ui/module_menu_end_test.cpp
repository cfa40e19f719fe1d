// A run that ends while the Module menu is open after an insert or a delete, before detection
// runs again: by its keys running out, or by SIGTERM, SIGHUP or SIGQUIT at the menu's key wait.
// The exit path finishes the board with the chipset module the run selected, where that module
// lies now (or not at all when it was the one deleted), never with the bytes that came to lie at
// its old offset, and the run keeps the exit status of its end.
#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "tests/ui/program_collections.h"
#include "tests/ui/program_screens.h"
#include "tests/ui/waiting_session.h"

namespace vortline::ui::test {
namespace {

const std::string kOpen = "Down Down Down Down Enter ";

// An edit with the cursor on the first module, the board's own Intel chipset module: a flash-part
// module inserted in front of it (it moves back), or the module itself deleted.
struct Edit {
  const char* name;
  std::string script;  // key names
  std::string typed;   // the same keys as terminal bytes
  int frames;          // the snapshot of the menu's key wait after the edit
};

const Edit kEdits[] = {
    {"insert in front", "Home Ins A . F M F Enter ", kHome + kInsert + "A.FMF" + kEnter, 14},
    {"delete", "Home Del Enter ", kHome + kDel + kEnter, 9},
};

class ModuleMenuEnd : public ProgramScreens {
 protected:
  void SetUp() override {
    ProgramScreens::SetUp();
    if (IsSkipped()) return;
    testing::WriteWholeFile(root_ / "work" / "A.FMF", AsModuleFile(BuiltinModule(42)));
  }
  std::string Trace(const std::string& name) { return (root_ / name).string(); }
};

TEST_F(ModuleMenuEnd, KeysRunningOutAfterAnEditFinishTheBoardWithItsOwnModule) {
  const ScreenRun plain = Run(kOpen, {}, {{"VORTLINE_TRACE", Trace("plain.trace")}});
  ASSERT_EQ(plain.outcome.err.find("foreign code called"), std::string::npos) << plain.outcome.err;
  for (const Edit& e : kEdits) {
    SCOPED_TRACE(e.name);
    const std::string trace = Trace(std::string(e.name) + ".trace");
    const ScreenRun edited = Run(kOpen + e.script, {}, {{"VORTLINE_TRACE", trace}});
    EXPECT_EQ(edited.outcome.status, plain.outcome.status);
    EXPECT_EQ(edited.outcome.err.find("foreign code called"), std::string::npos)
        << edited.outcome.err;
    if (std::string(e.name) == "insert in front") {
      // The module moved, its finishing call did not change: the bus saw the same run.
      EXPECT_TRUE(testing::ReadWholeFile(trace) == testing::ReadWholeFile(Trace("plain.trace")));
    }
  }
}

TEST_F(ModuleMenuEnd, AnEndingSignalAfterAnEditFinishesTheBoardWithItsOwnModule) {
  const std::string program = ProgramCopy("vortline");
  int run = 0;
  for (const int signal : {SIGTERM, SIGHUP, SIGQUIT}) {
    for (const Edit& e : kEdits) {
      SCOPED_TRACE(std::string(e.name) + ", signal " + std::to_string(signal));
      const std::string shots = "shots-" + std::to_string(++run);
      WaitingSession session(program, root_ / "work", root_ / "state", root_ / shots);
      ASSERT_TRUE(session.Started());
      ASSERT_TRUE(session.WaitForFrame(1));
      session.Type(kDown + kDown + kDown + kDown + kEnter + e.typed);
      ASSERT_TRUE(session.WaitForFrame(e.frames));
      EXPECT_EQ(session.EndWith(signal), 128 + signal);
      EXPECT_EQ(session.Output().find("foreign code called"), std::string::npos)
          << session.Output();
    }
  }
}

}  // namespace
}  // namespace vortline::ui::test

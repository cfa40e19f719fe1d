// Two sessions of one program file, each on its own machine: the one that has read the
// collection first and saves it last finds another session's save in the file, says so in its
// failure box and writes nothing, so the file keeps one consistent collection.
#include <string>

#include "tests/ui/program_screens.h"
#include "tests/ui/waiting_session.h"

namespace vortline::ui::test {
namespace {

class TwoSessions : public ProgramScreens {
 protected:
  // Holds session B at its first key wait (it has read the collection), then runs session A on
  // a default machine of its own: the Module menu, the last module deleted, saved whole.
  // `afterA` is the program file A left.
  void ReadThenLetAnotherSave(WaitingSession& b, const std::string& program, std::string& afterA) {
    ASSERT_TRUE(b.Started());
    ASSERT_TRUE(b.WaitForFrame(1));
    const ScreenRun a =
        Run("Down Down Down Down Enter Up Del Enter F2 Enter Enter Esc Alt-X", {}, {}, program);
    ASSERT_EQ(a.outcome.status, 0) << a.outcome.err;
    afterA = testing::ReadWholeFile(program);
  }

  // The store as `vortline-module list` reports it: its first line, and nothing on stderr.
  void ExpectOneConsistentStore(const std::string& program) {
    const testing::ProgramOutcome list =
        testing::RunProgram(root_, "vortline-module", {"list", program});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.err, "");
    EXPECT_EQ(list.out.substr(0, list.out.find('\n')),
              "collection at file offset " + std::to_string(Offset(program)) +
                  ": 54 modules (6 chipset, 48 flash part), switches 0x00000333");
  }

  static size_t Offset(const std::string& program) {
    const std::string file = testing::ReadWholeFile(program);
    return file.find("#FMF");
  }
};

// B reads the collection, A deletes the last module and saves, then B, which deleted it too,
// saves its whole collection (its own bytes, over a chain it did not read): error 15, then "Save
// Module failed", and the file is A's.
TEST_F(TwoSessions, AWholeSaveAfterAnotherSessionsSaveIsRefused) {
  const std::string program = ProgramCopy("vortline");
  WaitingSession b(program, root_ / "work", root_ / "stateB", root_ / "shotsB");
  std::string afterA;
  ASSERT_NO_FATAL_FAILURE(ReadThenLetAnotherSave(b, program, afterA));

  b.Type(kDown + kDown + kDown + kDown + kEnter + kUp + kDel + kEnter + kF2 + kEnter);
  ASSERT_TRUE(b.WaitForFrame(11));
  EXPECT_TRUE(
      MatchesGolden(ReadSnapshot(root_ / "shotsB" / "0011.png"), "module_menu_save_error_15"));
  b.Type(kEnter);
  ASSERT_TRUE(b.WaitForFrame(12));
  EXPECT_TRUE(
      MatchesGolden(ReadSnapshot(root_ / "shotsB" / "0012.png"), "module_menu_save_failed"));
  EXPECT_TRUE(testing::ReadWholeFile(program) == afterA) << "B wrote over A's save";
  ExpectOneConsistentStore(program);
}

// B reads the collection, A deletes a module and saves whole, then B saves its switches (the
// header alone): error 15, then "Save Flag failed", and A's header and chain stay together.
TEST_F(TwoSessions, AFlagSaveAfterAnotherSessionsWholeSaveIsRefused) {
  const std::string program = ProgramCopy("vortline");
  WaitingSession b(program, root_ / "work", root_ / "stateB", root_ / "shotsB");
  std::string afterA;
  ASSERT_NO_FATAL_FAILURE(ReadThenLetAnotherSave(b, program, afterA));

  b.Type(kDown + kEnter + kSpace + kF2 + kEnter);
  ASSERT_TRUE(b.WaitForFrame(6));
  EXPECT_TRUE(
      MatchesGolden(ReadSnapshot(root_ / "shotsB" / "0006.png"), "flag_menu_save_error_15"));
  b.Type(kEnter);
  ASSERT_TRUE(b.WaitForFrame(7));
  EXPECT_TRUE(MatchesGolden(ReadSnapshot(root_ / "shotsB" / "0007.png"), "flag_menu_save_failed"));
  EXPECT_TRUE(testing::ReadWholeFile(program) == afterA) << "B wrote over A's save";
  ExpectOneConsistentStore(program);
}

}  // namespace
}  // namespace vortline::ui::test

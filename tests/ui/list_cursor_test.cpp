// The list cursor driven by key sequences, under the rules of each list of the interface.
#include "ui/list_cursor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vortline::ui {
namespace {

constexpr ListRules kGroupList = {11, false, ListEnds::WrapDownShort, false};  // Part, Chipset
constexpr ListRules kModuleList = {12, true, ListEnds::Stop, true};            // Module menu
constexpr ListRules kWrapList = {7, false, ListEnds::Wrap, false};             // Flag menu

// Presses the keys of `script` and returns the step of the last one.
CursorStep Press(ListCursor& cursor, const std::string& script) {
  std::vector<platform::KeyCode> keys;
  std::string error;
  EXPECT_TRUE(platform::ParseKeyScript(script, keys, error)) << error;
  CursorStep step = CursorStep::NotNavigation;
  for (platform::KeyCode key : keys) step = cursor.Press(key);
  return step;
}

struct Case {
  std::string name;
  ListRules rules;
  int count;
  std::string keys;
  CursorStep last;  // the step of the last key
  int index;
  int top;
};

TEST(ListCursor, KeySequencesEndWhereEachListsRulesSay) {
  const std::vector<Case> cases = {
      // Part and Chipset lists.
      {"group of 5: Down on the last wraps", kGroupList, 5, "Down Down Down Down Down",
       CursorStep::Moved, 0, 0},
      {"group: Up on the first does nothing", kGroupList, 5, "Up", CursorStep::Refused, 0, 0},
      {"group of 11 fills the page: no wrap", kGroupList, 11,
       "Down Down Down Down Down Down Down Down Down Down Down", CursorStep::Refused, 10, 0},
      {"group of 14: Down on the last row scrolls", kGroupList, 14,
       "Down Down Down Down Down Down Down Down Down Down Down", CursorStep::Moved, 11, 1},
      {"group of 14: stops on the 14th", kGroupList, 14,
       "Down Down Down Down Down Down Down Down Down Down Down Down Down Down", CursorStep::Refused,
       13, 3},
      {"group of 14: Up on the first row scrolls back", kGroupList, 14,
       "Down Down Down Down Down Down Down Down Down Down Down Down Down Up Up Up Up Up Up Up Up "
       "Up Up Up",
       CursorStep::Moved, 2, 2},
      {"group: paging keys are not its keys", kGroupList, 30, "Home", CursorStep::NotNavigation, 0,
       0},
      // Module menu: 55 modules and the slot.
      {"End: the slot on the last row", kModuleList, 55, "End", CursorStep::Moved, 55, 44},
      {"End Up: the last module", kModuleList, 55, "End Up", CursorStep::Moved, 54, 44},
      {"End Home: the first", kModuleList, 55, "End Home", CursorStep::Moved, 0, 0},
      {"Down on the slot does nothing", kModuleList, 55, "End Down", CursorStep::Refused, 55, 44},
      {"PgUp keeps the row", kModuleList, 55, "End PgUp", CursorStep::Moved, 43, 32},
      {"PgUp onto the first page keeps the row", kModuleList, 55, "End PgUp PgUp PgUp PgUp",
       CursorStep::Moved, 11, 0},
      {"PgUp on the first page goes to the first row", kModuleList, 55,
       "End PgUp PgUp PgUp PgUp PgUp", CursorStep::Moved, 0, 0},
      {"PgDn keeps the row", kModuleList, 55, "Down Down PgDn", CursorStep::Moved, 14, 12},
      {"PgDn onto the last page keeps the row", kModuleList, 55, "Down Down PgDn PgDn PgDn PgDn",
       CursorStep::Moved, 46, 44},
      {"PgDn on the last page goes to the slot", kModuleList, 55,
       "Down Down PgDn PgDn PgDn PgDn PgDn", CursorStep::Moved, 55, 44},
      {"5 modules: End puts the slot on row 6", kModuleList, 5, "End", CursorStep::Moved, 5, 0},
      {"5 modules: PgUp does nothing", kModuleList, 5, "End PgUp", CursorStep::Refused, 5, 0},
      {"5 modules: PgDn does nothing", kModuleList, 5, "PgDn", CursorStep::Refused, 0, 0},
      {"11 modules and the slot fill one page", kModuleList, 11, "End PgUp", CursorStep::Refused,
       11, 0},
      {"12 modules: the slot is on the second page", kModuleList, 12, "End", CursorStep::Moved, 12,
       1},
      {"module menu: Left, Enter and letters are not navigation", kModuleList, 5,
       "Left Right "
       "Enter a Ins",
       CursorStep::NotNavigation, 0, 0},
      // Empty lists.
      {"empty module list: only the slot", kModuleList, 0, "End Up", CursorStep::Refused, 0, 0},
      {"empty module list: Home", kModuleList, 0, "Home", CursorStep::Moved, 0, 0},
      {"empty group: nothing moves", kGroupList, 0, "Down", CursorStep::Refused, 0, 0},
      {"empty wrapping list: nothing moves", kWrapList, 0, "Up", CursorStep::Refused, 0, 0},
      // Flag menu: both ends wrap.
      {"wrap: Up on the first goes to the last", kWrapList, 7, "Up", CursorStep::Moved, 6, 0},
      {"wrap: Down on the last goes to the first", kWrapList, 7, "Up Down", CursorStep::Moved, 0,
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ListCursor cursor(c.rules, c.count);
    EXPECT_EQ(Press(cursor, c.keys), c.last);
    EXPECT_EQ(cursor.Index(), c.index);
    EXPECT_EQ(cursor.Top(), c.top);
    EXPECT_GE(cursor.Row(), 0);
    EXPECT_LT(cursor.Row(), c.rules.pageRows);
  }
}

TEST(ListCursor, FollowsInsertsAndDeletesAtTheCursor) {
  // An insert on the slot on the last row scrolls the page and keeps the cursor on the slot.
  ListCursor end(kModuleList, 55);
  end.End();
  end.InsertedAtCursor();
  EXPECT_EQ(end.Count(), 56);
  EXPECT_TRUE(end.OnSlot());
  EXPECT_EQ(end.Top(), 45);
  EXPECT_EQ(end.Row(), 11);
  // On a shorter list the slot moves one row down instead.
  ListCursor shortList(kModuleList, 5);
  shortList.End();
  shortList.InsertedAtCursor();
  EXPECT_EQ(shortList.Index(), 6);
  EXPECT_EQ(shortList.Top(), 0);
  // An insert on a module puts the new module under the cursor.
  ListCursor middle(kModuleList, 5);
  middle.MoveTo(3);
  middle.InsertedAtCursor();
  EXPECT_EQ(middle.Index(), 3);
  EXPECT_FALSE(middle.OnSlot());
  // Deleting the last module leaves the cursor on the slot.
  ListCursor last(kModuleList, 5);
  last.MoveTo(4);
  last.DeletedAtCursor();
  EXPECT_EQ(last.Count(), 4);
  EXPECT_TRUE(last.OnSlot());
  // Without a slot, deleting the last row moves the cursor onto the new last one.
  ListCursor noSlot(kWrapList, 3);
  noSlot.MoveTo(2);
  noSlot.DeletedAtCursor();
  EXPECT_EQ(noSlot.Index(), 1);
}

TEST(ListCursor, MoveToScrollsOnlyAsFarAsItTakes) {
  ListCursor cursor(kGroupList, 30);
  cursor.MoveTo(15);
  EXPECT_EQ(cursor.Top(), 5);
  EXPECT_EQ(cursor.Row(), 10);
  cursor.MoveTo(8);
  EXPECT_EQ(cursor.Top(), 5);
  cursor.MoveTo(99);
  EXPECT_EQ(cursor.Index(), 29);
  EXPECT_EQ(cursor.Top(), 19);
}

}  // namespace
}  // namespace vortline::ui

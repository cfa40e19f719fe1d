// The cursor of a list on the screen: which row of the list is under the light bar and which
// rows are in view, moved by the navigation keys. It draws nothing; each list draws from it.
//
// A list has `count` rows and shows `pageRows` of them from `Top()`. With a slot row the cursor
// can also stand on an empty position after the last row (the Module menu's insert slot), which
// counts as one more position. The end rules say what Up on the first and Down on the last
// position do: stop there, wrap both ways, or (the Part and Chipset lists) wrap Down to the first
// only in a list shorter than a page. Home, End, PgUp and PgDn are keys of a list only when its
// rules say so; otherwise they, like every other key, are not navigation.
#pragma once

#include "platform/console/keyboard.h"

namespace vortline::ui {

enum class ListEnds {
  Stop,           // Up on the first and Down on the last position do nothing
  Wrap,           // Up on the first goes to the last, Down on the last to the first
  WrapDownShort,  // Down on the last goes to the first when the list is shorter than a page
};

struct ListRules {
  int pageRows = 1;
  bool slotRow = false;  // an empty position after the last row
  ListEnds ends = ListEnds::Stop;
  bool pagingKeys = false;  // Home, End, PgUp and PgDn move the cursor
};

enum class CursorStep {
  NotNavigation,  // not a key of this list's navigation: the menu handles it
  Refused,        // a navigation key with nothing to do (an end of the list, a list on one page)
  Moved,          // the cursor went somewhere (Home and End always do, even to where it was)
};

class ListCursor {
 public:
  ListCursor(ListRules rules, int count) : rules_(rules), count_(count < 0 ? 0 : count) {}

  CursorStep Press(platform::KeyCode key);

  CursorStep Up();
  CursorStep Down();
  CursorStep Home();
  CursorStep End();
  CursorStep PageUp();
  CursorStep PageDown();
  // Puts the cursor on `index` (kept inside the list), scrolling only as far as it takes to
  // bring it into view.
  void MoveTo(int index);

  // A row was inserted at the cursor's position: on the slot, the cursor stays on the slot
  // (one further on, the page scrolling when the slot was on the last row); on a row, the new
  // row is under the cursor.
  void InsertedAtCursor();
  // The row under the cursor was deleted: the cursor stays where it is on the screen and the
  // rows below move up under it (onto the slot when it was the last row).
  void DeletedAtCursor();

  int Count() const { return count_; }
  int Positions() const { return count_ + (rules_.slotRow ? 1 : 0); }
  int Index() const { return index_; }       // the position under the cursor, from 0
  int Top() const { return top_; }           // the positions above the first row in view
  int Row() const { return index_ - top_; }  // the cursor's row in view, from 0
  bool OnSlot() const { return rules_.slotRow && index_ == count_; }
  int PageRows() const { return rules_.pageRows; }
  // The top that shows the last position on the last row (0 for a list on one page).
  int LastTop() const;

 private:
  bool FitsOnePage() const { return Positions() <= rules_.pageRows; }
  void Place(int index, int top) {
    index_ = index;
    top_ = top;
  }

  ListRules rules_;
  int count_ = 0;
  int index_ = 0;
  int top_ = 0;
};

}  // namespace vortline::ui

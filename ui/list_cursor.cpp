// The list cursor's moves.
#include "ui/list_cursor.h"

#include <algorithm>

namespace vortline::ui {

namespace keys = platform::keys;

int ListCursor::LastTop() const {
  return std::max(0, Positions() - rules_.pageRows);
}

CursorStep ListCursor::Press(platform::KeyCode key) {
  if (key == keys::kUp) return Up();
  if (key == keys::kDown) return Down();
  if (!rules_.pagingKeys) return CursorStep::NotNavigation;
  if (key == keys::kHome) return Home();
  if (key == keys::kEnd) return End();
  if (key == keys::kPgUp) return PageUp();
  if (key == keys::kPgDn) return PageDown();
  return CursorStep::NotNavigation;
}

CursorStep ListCursor::Up() {
  if (Positions() == 0) return CursorStep::Refused;
  if (index_ == 0) {
    if (rules_.ends != ListEnds::Wrap) return CursorStep::Refused;
    Place(Positions() - 1, LastTop());
    return CursorStep::Moved;
  }
  --index_;
  if (index_ < top_) top_ = index_;  // the page scrolls back one row
  return CursorStep::Moved;
}

CursorStep ListCursor::Down() {
  if (Positions() == 0) return CursorStep::Refused;
  if (index_ == Positions() - 1) {
    const bool wraps = rules_.ends == ListEnds::Wrap ||
                       (rules_.ends == ListEnds::WrapDownShort && Positions() < rules_.pageRows);
    if (!wraps) return CursorStep::Refused;
    Place(0, 0);
    return CursorStep::Moved;
  }
  ++index_;
  if (Row() >= rules_.pageRows) ++top_;  // the page scrolls one row
  return CursorStep::Moved;
}

CursorStep ListCursor::Home() {
  Place(0, 0);
  return CursorStep::Moved;
}

CursorStep ListCursor::End() {
  Place(std::max(0, Positions() - 1), LastTop());
  return CursorStep::Moved;
}

// A page up keeps the cursor's row, except on the first page, where it goes to the first row.
CursorStep ListCursor::PageUp() {
  if (FitsOnePage()) return CursorStep::Refused;
  int row = Row();
  if (top_ == 0) row = 0;
  const int top = std::max(0, top_ - rules_.pageRows);
  Place(top + row, top);
  return CursorStep::Moved;
}

// A page down keeps the cursor's row, except on the last page, where it goes to the last row.
CursorStep ListCursor::PageDown() {
  if (FitsOnePage()) return CursorStep::Refused;
  int row = Row();
  if (top_ == LastTop()) row = rules_.pageRows - 1;
  const int top = std::min(LastTop(), top_ + rules_.pageRows);
  Place(top + row, top);
  return CursorStep::Moved;
}

void ListCursor::MoveTo(int index) {
  index_ = std::clamp(index, 0, std::max(0, Positions() - 1));
  if (index_ < top_) top_ = index_;
  if (index_ >= top_ + rules_.pageRows) top_ = index_ - rules_.pageRows + 1;
}

void ListCursor::InsertedAtCursor() {
  const bool onSlot = OnSlot();
  ++count_;
  if (!onSlot) return;
  ++index_;
  if (Row() >= rules_.pageRows) ++top_;
}

void ListCursor::DeletedAtCursor() {
  if (count_ == 0) return;
  --count_;
  // Without a slot the cursor cannot stand past the last row.
  if (index_ >= Positions() && index_ > 0) --index_;
  if (index_ < top_) top_ = index_;
}

}  // namespace vortline::ui

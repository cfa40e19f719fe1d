// The screen area under a box.
#include "ui/saved_area.h"

#include "platform/graphics/graphics.h"
#include "ui/screen.h"

namespace vortline::ui {

SavedArea::SavedArea(Screen& screen, int x1, int y1, int x2, int y2)
    : screen_(screen), x_(x1), y_(y1) {
  pixels_.resize(screen.graphics.ImageSize(x1, y1, x2, y2));
  if (!screen.graphics.GetImage(x1, y1, x2, y2, pixels_)) pixels_.clear();
}

SavedArea::~SavedArea() {
  if (!pixels_.empty()) screen_.graphics.PutImage(x_, y_, pixels_);
}

}  // namespace vortline::ui

// Copies of screen areas.
#include "ui/saved_area.h"

#include "platform/graphics/graphics.h"
#include "ui/screen.h"

namespace vortline::ui {

ScreenCopy::ScreenCopy(Screen& screen, int x1, int y1, int x2, int y2)
    : screen_(screen), x_(x1), y_(y1) {
  pixels_.resize(screen.graphics.ImageSize(x1, y1, x2, y2));
  // Without a copy the area is left to whoever draws there next.
  if (!screen.graphics.GetImage(x1, y1, x2, y2, pixels_)) pixels_.clear();
}

void ScreenCopy::PutBack() const {
  if (!pixels_.empty()) screen_.graphics.PutImage(x_, y_, pixels_);
}

}  // namespace vortline::ui

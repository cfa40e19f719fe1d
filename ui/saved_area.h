// A screen area kept while a box covers it and put back, unchanged, when the box closes.
#pragma once

#include <cstdint>
#include <vector>

namespace vortline::ui {

struct Screen;

class SavedArea {
 public:
  // Copies (x1, y1)-(x2, y2), corners inclusive, clipped to the screen.
  SavedArea(Screen& screen, int x1, int y1, int x2, int y2);
  // Puts the copy back.
  ~SavedArea();
  SavedArea(const SavedArea&) = delete;
  SavedArea& operator=(const SavedArea&) = delete;

 private:
  Screen& screen_;
  int x_ = 0;
  int y_ = 0;
  std::vector<uint8_t> pixels_;
};

}  // namespace vortline::ui

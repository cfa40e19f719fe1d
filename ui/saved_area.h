// Screen areas kept while a box covers them: a ScreenCopy is put back when asked, a SavedArea
// also when it goes out of scope (the dialogs that put back what they covered however they end).
#pragma once

#include <cstdint>
#include <vector>

namespace vortline::ui {

struct Screen;

class ScreenCopy {
 public:
  // Copies (x1, y1)-(x2, y2), corners inclusive.
  ScreenCopy(Screen& screen, int x1, int y1, int x2, int y2);
  ScreenCopy(const ScreenCopy&) = delete;
  ScreenCopy& operator=(const ScreenCopy&) = delete;
  // Puts the copy back unchanged, and keeps it.
  void PutBack() const;

 private:
  Screen& screen_;
  int x_ = 0;
  int y_ = 0;
  std::vector<uint8_t> pixels_;
};

class SavedArea {
 public:
  SavedArea(Screen& screen, int x1, int y1, int x2, int y2) : copy_(screen, x1, y1, x2, y2) {}
  ~SavedArea() { copy_.PutBack(); }
  SavedArea(const SavedArea&) = delete;
  SavedArea& operator=(const SavedArea&) = delete;

 private:
  ScreenCopy copy_;
};

}  // namespace vortline::ui

// Lines of the text-screen boxes.
#include "run/text_box.h"

namespace vortline::run {

std::string BoxRule(char left, char right) {
  std::string line(1, left);
  line.append(kBoxInnerColumns, frame::kHorizontal);
  line += right;
  line += " \n";
  return line;
}

std::string BoxTextLine(const char* text) {
  std::string inner = std::string(" ") + text;
  if (inner.size() < kBoxInnerColumns) inner.append(kBoxInnerColumns - inner.size(), ' ');
  return frame::kVertical + inner + frame::kVertical + " \n";
}

}  // namespace vortline::run

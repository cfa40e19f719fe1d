// WrapText: word wrapping of marked-up text into lines of a fixed number of columns.
#include "ui/text.h"

namespace vortline::ui {
namespace {

// One unit of a marked-up text: an escape pair or a single character, with the columns it
// takes on the screen.
struct Unit {
  int bytes = 1;
  int columns = 1;
};

Unit UnitAt(const char* p) {
  if (p[0] != '\\' || p[1] == '\0') return {};  // a lone trailing backslash is drawn
  // A doubled backslash draws one backslash; every other pair draws nothing.
  return {2, p[1] == '\\' ? 1 : 0};
}

bool WordEnd(const char* p) {
  return *p == '\0' || *p == ' ';
}

int WordColumns(const char* p) {
  int columns = 0;
  while (!WordEnd(p)) {
    const Unit u = UnitAt(p);
    columns += u.columns;
    p += u.bytes;
  }
  return columns;
}

}  // namespace

int WrapText(std::string& dest, const char* text, int width, int maxLines) {
  dest.clear();
  int remaining = width;
  int linesLeft = maxLines;
  const char* p = text;
  while (p != nullptr && linesLeft > 0 && *p != '\0') {
    const int word = WordColumns(p);
    if (word > remaining) {
      if (word > width) {
        // Longer than a whole line: cut it at the end of this one.
        int used = 0;
        while (used < remaining && !WordEnd(p)) {
          const Unit u = UnitAt(p);
          if (used + u.columns > remaining) break;
          dest.append(p, static_cast<size_t>(u.bytes));
          used += u.columns;
          p += u.bytes;
        }
      } else {
        dest.append(static_cast<size_t>(remaining), ' ');
      }
      dest += "\\n";
      remaining = width;
      --linesLeft;
      continue;
    }
    while (!WordEnd(p)) {
      const Unit u = UnitAt(p);
      dest.append(p, static_cast<size_t>(u.bytes));
      remaining -= u.columns;
      p += u.bytes;
    }
    if (*p == ' ') {
      if (remaining > 0) {
        dest += ' ';
        --remaining;
      }
      ++p;
    }
  }
  if (remaining < width) dest.append(static_cast<size_t>(remaining), ' ');
  return maxLines - linesLeft;
}

}  // namespace vortline::ui

// DrawText: one character at a time, each moved to its own cell and drawn in its own colour.
#include "platform/graphics/graphics.h"
#include "ui/screen.h"
#include "ui/text.h"

namespace vortline::ui {
namespace {

// The colour a hexadecimal digit selects, or -1 when the character is not one.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

void DrawText(Screen& screen, uint8_t colour, int x, int y, std::string_view text, uint8_t flags) {
  platform::Graphics& g = screen.graphics;
  const bool escapes = (flags & TF_ESCAPES) != 0;
  const bool colours = escapes && (flags & TF_COLOURS) != 0;
  int current = colour;
  int penX = x;
  int penY = y;
  const size_t end = std::min(text.find('\0'), text.size());
  for (size_t i = 0; i < end; ++i) {
    char c = text[i];
    if (escapes && c == '\\') {
      if (i + 1 == end) {
        // A lone backslash at the end is drawn.
      } else {
        const char next = text[++i];
        const int digit = HexDigit(next);
        if (colours && digit >= 0) {
          current = digit;
          continue;
        }
        if (next == 'n') {
          penX = x;
          penY += kCellHeight;
          continue;
        }
        if (next != '\\') {
          current = colour;
          continue;
        }
        // A doubled backslash draws one.
      }
    }
    g.SetColour(current);
    g.MoveTo(penX, penY + screen.textYOffset);
    g.OutText(std::string_view(&c, 1));
    penX += kCellWidth;
  }
}

}  // namespace vortline::ui

// vortline-screen-demo: a small program over the graphics platform for the tests of the
// presenters (terminal in a pseudo-terminal, window under Xvfb) and for trying them by hand.
// It opens the display as the program does, draws a screen with a menu bar, and waits for keys:
// Up and Down move the bar, P fills a progress row cell by cell, Esc or Alt-X ends. Every key
// read is shown in the status line and, after the screen is given back, printed as
// "key 0xNNNN" lines on standard output.
//
// Usage: vortline-screen-demo [FONT.FON]
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "platform/console/keyboard.h"
#include "platform/graphics/display.h"

namespace {

using vortline::platform::Graphics;
using vortline::platform::KeyCode;
using vortline::platform::Shape;
namespace keys = vortline::platform::keys;

void Text(Graphics& screen, int colour, int x, int y, const std::string& text, int yOffset) {
  screen.SetColour(colour);
  for (size_t i = 0; i < text.size(); ++i) {
    screen.MoveTo(x + 8 * static_cast<int>(i), y + yOffset);
    screen.OutText(text.substr(i, 1));
  }
}

void DrawMenu(Graphics& screen, int selected, int yOffset) {
  static const char* const kEntries[] = {"File",         "Flag",   "Part List",
                                         "Chipset List", "Module", "Exit"};
  screen.SetColour(9);
  screen.Rectangle(Shape::Filled, 8, 88, 184, 304);
  for (int i = 0; i < 6; ++i) {
    if (i == selected) {
      screen.SetColour(8);
      screen.Rectangle(Shape::Filled, 8, 104 + 16 * i, 184, 119 + 16 * i);
    }
    Text(screen, i == selected ? 15 : 7, 16, 104 + 16 * i, kEntries[i], yOffset);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string error;
  const vortline::platform::RunSettings settings = vortline::platform::ReadRunSettings();
  std::unique_ptr<vortline::platform::Keyboard> keyboard =
      vortline::platform::OpenKeyboard(settings, error);
  if (keyboard == nullptr) {
    std::fprintf(stderr, "vortline-screen-demo: %s\n", error.c_str());
    return 2;
  }
  std::unique_ptr<vortline::platform::Display> display =
      vortline::platform::OpenDisplay(settings, keyboard.get(), error);
  if (display == nullptr) {
    std::fprintf(stderr, "vortline-screen-demo: %s\n", error.c_str());
    return 2;
  }
  Graphics& screen = display->Screen();
  screen.SetDisplayMode(vortline::platform::kMode640x480x16);
  screen.FloodFill(0, 0, 15);
  int yOffset = 4;
  if (argc > 1 && screen.RegisterFonts(argv[1]) > 0 && screen.SelectFont("n0")) yOffset = 0;
  screen.SetColour(12);
  screen.Rectangle(Shape::Filled, 8, 8, 616, 16);
  screen.SetColour(3);
  screen.Rectangle(Shape::Filled, 8, 16, 616, 48);
  Text(screen, 15, 256, 16, "Screen demo", yOffset);
  screen.SetColour(6);
  screen.Rectangle(Shape::Filled, 8, 72, 184, 88);
  Text(screen, 15, 80, 72, "Main", yOffset);
  screen.SetColour(0);
  screen.Rectangle(Shape::Filled, 184, 88, 200, 320);
  screen.Rectangle(Shape::Filled, 24, 304, 200, 320);
  screen.SetColour(8);
  screen.Rectangle(Shape::Filled, 0, 464, 640, 480);
  screen.Rectangle(Shape::Outline, 0, 0, 639, 463);
  screen.Rectangle(Shape::Outline, 1, 1, 638, 462);
  int selected = 0;
  DrawMenu(screen, selected, yOffset);

  std::vector<KeyCode> read;
  for (;;) {
    const std::optional<KeyCode> typed = keyboard->Read();
    if (!typed) break;  // the keys ran out
    const KeyCode key = *typed;
    read.push_back(key);
    if (key == keys::kEsc || key == keys::kAltX) break;
    if (key == keys::kUp || key == keys::kDown) {
      selected = (selected + (key == keys::kUp ? 5 : 1)) % 6;
      DrawMenu(screen, selected, yOffset);
    } else if ((key & 0xFF) == 'p' || (key & 0xFF) == 'P') {
      screen.SetColour(3);
      screen.Rectangle(Shape::Filled, 176, 192, 464, 272);
      screen.SetColour(15);
      for (int i = 0; i < 32; ++i)
        screen.Ellipse(Shape::Outline, 193 + 8 * i, 244, 199 + 8 * i, 252);
      for (int i = 0; i < 32; ++i) {
        screen.Ellipse(Shape::Filled, 193 + 8 * i, 244, 199 + 8 * i, 252);
        display->ProgressCellFilled();
      }
    }
    char status[32];
    std::snprintf(status, sizeof status, "key 0x%04X", key);
    screen.SetColour(8);
    screen.Rectangle(Shape::Filled, 0, 464, 640, 480);
    Text(screen, 15, 280, 464, status, yOffset);
  }
  screen.SetDisplayMode(vortline::platform::kRestoreMode);
  display.reset();
  for (KeyCode key : read) std::printf("key 0x%04X\n", key);
  return 0;
}

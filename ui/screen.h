// The graphics screen of the interactive mode: the drawing surface and key reads every dialog
// and menu works with, the screen's set-up (640x480 in 16 colours, the program's own font, the
// fixed frame of ScreenLayout) and its hand-back at the end.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "platform/console/keyboard.h"

namespace vortline::platform {
class Display;
class Graphics;
}  // namespace vortline::platform

namespace vortline::ui {

// What the interface draws on and reads keys from, with the y offset every text takes.
struct Screen {
  Screen(platform::Display& d, platform::Keyboard& k);

  platform::Display& display;
  platform::Graphics& graphics;  // the display's screen
  platform::Keyboard& keyboard;
  // Pixels added to the y of every character: 4 when the font file could not be created and
  // the library's default font is in use, else 0.
  uint16_t textYOffset = 0;
};

inline constexpr uint16_t kDefaultFontTextYOffset = 4;
// The working buffer the font block is unpacked into, which bounds the font file's size.
inline constexpr uint32_t kFontBufferSizeBytes = 0x8800;

// Sets the display up and draws the fixed frame: unpacks the font block's LzhBlock, writes it
// as the temporary font file, switches to 640x480, paints the background, registers and
// selects the font, draws every row of ScreenLayout (the status line carrying the collection
// header's status text when it has one) and the two-pixel frame. `collection` is the module
// collection block, `fontBlock` the 4,096-byte font block. False, with nothing drawn, when the
// working buffer cannot be had.
bool InitScreen(Screen& screen, std::span<const uint8_t> collection,
                std::span<const uint8_t> fontBlock);

// Gives the display back in the mode it had before InitScreen.
void CloseScreen(Screen& screen);

// A cyan box of `columns` x `rows` character cells with its top-left corner at (x, y), outlined
// in dark grey, with a black shadow 16 pixels right and down. The drawing colour is left at 8.
void DrawBox(Screen& screen, int x, int y, int columns, int rows);

}  // namespace vortline::ui

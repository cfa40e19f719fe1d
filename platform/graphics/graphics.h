// The graphics screen of the interactive mode: a 640x480 display in 16 colours with raster-font
// text, as the interface draws on it, and the display that shows it.
//
// How the interface uses it:
//
// - Getting one. The run opens its display once with OpenDisplay (display.h), passing the
//   run's Keyboard; `display.Screen()` is the Graphics every drawing goes through. The display is
//   chosen at start-up: an SDL2 window, the terminal's 80x30 character grid, or nothing
//   (headless), overridable with VORTLINE_DISPLAY=window|terminal|headless.
// - When the frame is shown. Drawing only changes the frame buffer. The display shows the frame
//   before every wait for a key (it hooks Keyboard::Read while the screen is in graphics mode),
//   which is all a dialog or menu needs. Long work that draws without waiting for keys (the
//   progress box while module code runs) calls `display.Present()` after each visible change.
// - Snapshots. With VORTLINE_SNAPSHOTS=DIR the frame as it stands is written to DIR/0001.png,
//   DIR/0002.png, ... at every key wait in graphics mode and at every
//   `display.ProgressCellFilled()` (call it, instead of Present, each time ShowProgress fills a
//   cell: it presents too).
//
// Coordinates are pixels, (0, 0) top left; every rectangle's corners are inclusive and corners
// may be given in either order; all drawing is clipped to the screen.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace vortline::platform {

inline constexpr int kScreenWidth = 640;
inline constexpr int kScreenHeight = 480;
// The character grid the interface lays itself out on.
inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;
inline constexpr int kTextColumns = kScreenWidth / kCellWidth;  // 80
inline constexpr int kTextRows = kScreenHeight / kCellHeight;   // 30

// Display modes for SetDisplayMode.
inline constexpr int kMode640x480x16 = 18;
inline constexpr int kRestoreMode = -1;  // back to the mode before the first switch

// The standard 16-colour VGA palette as 0xRRGGBB, by colour index.
inline constexpr uint32_t kVgaPalette[16] = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF,
};

enum class Shape {
  Outline,
  Filled,
};

class Graphics {
 public:
  virtual ~Graphics() = default;

  // kMode640x480x16: the screen becomes colour 0, the drawing colour 15, the text position
  // (0, 0). kRestoreMode: the mode that was active before the first switch comes back (the
  // frame is no longer shown). Returns false for any other mode.
  virtual bool SetDisplayMode(int mode) = 0;

  // The drawing colour; a number above 15 counts modulo 16.
  virtual void SetColour(int colour) = 0;
  virtual int Colour() const = 0;

  virtual void Rectangle(Shape shape, int x1, int y1, int x2, int y2) = 0;
  // The ellipse inscribed in the box.
  virtual void Ellipse(Shape shape, int x1, int y1, int x2, int y2) = 0;
  // Paints the drawing colour outward from (x, y) over every pixel reachable (up, down, left,
  // right) without crossing a pixel of `boundaryColour`. Nothing when (x, y) is off the screen or
  // itself of the boundary colour.
  virtual void FloodFill(int x, int y, int boundaryColour) = 0;

  // Reads a .FON file; its raster fonts become selectable. Returns the number of fonts added,
  // or a negative number when the file cannot be read or is not a font file (the fonts stay as
  // they were).
  virtual int RegisterFonts(const std::string& path) = 0;
  // "n<index>": registered font number <index> becomes current ("n0" the first). Returns false
  // for any other option string or an index not registered (the current font stays).
  virtual bool SelectFont(std::string_view options) = 0;

  // The top-left corner of the next character cell.
  virtual void MoveTo(int x, int y) = 0;
  // Draws the glyph pixels of each byte in the drawing colour, background untouched, and moves
  // the text position right by the glyph's width. A character the font lacks draws nothing.
  // Until a registered font is selected the built-in default font is used (8x8 cells).
  virtual void OutText(std::string_view text) = 0;

  // Bytes needed to copy the rectangle with GetImage.
  virtual size_t ImageSize(int x1, int y1, int x2, int y2) const = 0;
  // Copies the rectangle into `buffer` (at least ImageSize bytes; a smaller one copies nothing
  // and returns false). Parts of the rectangle off the screen are kept as colour 0.
  virtual bool GetImage(int x1, int y1, int x2, int y2, std::span<uint8_t> buffer) const = 0;
  // Writes an image taken by GetImage back unchanged with its top-left corner at (x, y),
  // replacing what was there. A buffer that does not hold a whole image writes nothing.
  virtual bool PutImage(int x, int y, std::span<const uint8_t> buffer) = 0;
};

}  // namespace vortline::platform

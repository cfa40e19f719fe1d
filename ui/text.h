// Text on the graphics screen: DrawText with the backslash markup of the interface texts, and
// WrapText, which breaks such a text into lines of a fixed width for the help box.
//
// The markup: with TF_ESCAPES a backslash and the character after it form an escape pair:
//   "\0".."\F" (either case)  colour 0..15, only with TF_COLOURS
//   "\n"                      back to the starting x, 16 pixels down
//   "\\"                      one backslash, drawn
//   "\" at the very end       drawn as a backslash
//   anything else ("\O", "\E" without TF_COLOURS, ...)  back to the base colour
// Every character is drawn in its own 8x16 cell at the program's pen, never at the graphics
// library's own text advance.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vortline::ui {

struct Screen;

inline constexpr uint8_t TF_COLOURS = 0x01;
inline constexpr uint8_t TF_ESCAPES = 0x10;
inline constexpr uint8_t kPlainText = 0;
inline constexpr uint8_t kEscapesOnly = TF_ESCAPES;
inline constexpr uint8_t kFullMarkup = TF_ESCAPES | TF_COLOURS;

inline constexpr int kCellWidth = 8;
inline constexpr int kCellHeight = 16;

// Draws `text` (code page 437 bytes, up to its first zero byte) in `colour` with its top-left
// cell at (x, y), every character `textYOffset` pixels lower (see Screen).
void DrawText(Screen& screen, uint8_t colour, int x, int y, std::string_view text, uint8_t flags);

// Breaks `text` into lines of exactly `width` columns, each full line ending in the two
// characters "\n", at most `maxLines` breaks; the last started line is padded with spaces.
// Escape pairs take no column, except "\\", which draws one backslash and takes one. A null
// text gives an empty result. Returns the number of breaks inserted.
int WrapText(std::string& dest, const char* text, int width, int maxLines);

}  // namespace vortline::ui

// The frame of the text-screen boxes the usage text and the summary box are drawn in, with
// the code page 437 frame characters.
#pragma once

#include <string>

namespace vortline::run {

// Code page 437 frame characters of the boxes.
namespace frame {
inline constexpr char kHorizontal = '\xC4';
inline constexpr char kVertical = '\xB3';
inline constexpr char kTopLeft = '\xDA';
inline constexpr char kTopRight = '\xBF';
inline constexpr char kBottomLeft = '\xC0';
inline constexpr char kBottomRight = '\xD9';
inline constexpr char kLeftTee = '\xC3';
inline constexpr char kRightTee = '\xB4';
}  // namespace frame

// The first line inside the title box.
inline constexpr const char* kTitleText = "Flash Utility Ver.848";

// Inner width of the boxes: a box line is a frame character, 70 columns, a frame character,
// then a blank and the newline.
inline constexpr int kBoxInnerColumns = 70;

// "<left>", 70 horizontal lines, "<right>", " \n". Corners and tees are code page 437 bytes.
std::string BoxRule(char left, char right);
// "│ <text>" padded with blanks to the inner width, "│", " \n".
std::string BoxTextLine(const char* text);

}  // namespace vortline::run

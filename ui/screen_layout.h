// The fixed frame of the main screen, as a table of rectangles and labels drawn in order:
// the title box, the four windows (main menu, menu panel, info panel, help box) each with its
// title bar and its black drop shadow 16 pixels right and down, the status line and the four
// info labels. Other screens address the windows by their row in this table.
#pragma once

#include <array>
#include <cstdint>

#include "run/messages.h"

namespace vortline::ui {

// One row: a filled rectangle (corners inclusive) with an optional title centred in it, or a
// label drawn at (x1, y1).
struct LayoutRecord {
  uint8_t colour = 0;  // kLabel: a label, no rectangle
  int16_t x1 = 0;
  int16_t y1 = 0;
  int16_t x2 = 0;     // 0 in a label
  int16_t y2 = 0;     // 0 in a label
  uint16_t text = 0;  // message index; 0 = no text
};

inline constexpr uint8_t kLabel = 0xFE;

inline constexpr std::array<LayoutRecord, 26> ScreenLayout = {{
    {12, 8, 8, 616, 16, 0},                                  // 0 stripe at the top of the title box
    {3, 8, 16, 616, 32, run::message::kFlashUtility},        // 1 "Flash Utility"
    {3, 8, 32, 616, 48, run::message::kAbout},               // 2 the about line
    {0, 616, 24, 632, 64, 0},                                // 3
    {0, 24, 48, 632, 64, 0},                                 // 4
    {6, 8, 72, 184, 88, run::message::kMainTitle},           // 5 "Main"
    {9, 8, 88, 184, 304, 0},                                 // 6 main menu body
    {0, 184, 88, 200, 320, 0},                               // 7
    {0, 24, 304, 200, 320, 0},                               // 8
    {6, 216, 72, 616, 88, run::message::kFileEntry},         // 9 menu panel title bar
    {9, 216, 88, 616, 304, 0},                               // 10 menu panel body
    {0, 616, 88, 632, 320, 0},                               // 11
    {0, 232, 304, 632, 320, 0},                              // 12
    {7, 8, 328, 184, 344, run::message::kInfoTitle},         // 13 "Info"
    {9, 8, 344, 184, 448, 0},                                // 14 info panel body
    {0, 184, 344, 200, 464, 0},                              // 15
    {0, 24, 448, 200, 464, 0},                               // 16
    {7, 216, 328, 616, 344, run::message::kHelpTitle},       // 17 "Help/Message"
    {9, 216, 344, 616, 448, 0},                              // 18 help box body
    {0, 616, 344, 632, 464, 0},                              // 19
    {0, 232, 448, 632, 464, 0},                              // 20
    {8, 0, 464, 640, 480, run::message::kProgramName},       // 21 status line
    {kLabel, 16, 360, 0, 0, run::message::kChipsetLabel},    // 22 "Chipset:"
    {kLabel, 16, 376, 0, 0, run::message::kFlashLabel},      // 23 "Flash  :"
    {kLabel, 16, 392, 0, 0, run::message::kFlashSizeLabel},  // 24 "Flash Size:"
    {kLabel, 16, 408, 0, 0, run::message::kFileSizeLabel},   // 25 "File  Size:"
}};

// The rows other screens address.
namespace layout_row {
inline constexpr int kMainMenuBody = 6;
inline constexpr int kPanelTitle = 9;
inline constexpr int kPanelBody = 10;
inline constexpr int kInfoBody = 14;
inline constexpr int kHelpBody = 18;
inline constexpr int kStatusLine = 21;
}  // namespace layout_row

}  // namespace vortline::ui

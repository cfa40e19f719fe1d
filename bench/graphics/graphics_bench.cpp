// What users wait for on the graphics screen: a whole frame like the opening screen drawn
// (target: under 2 ms), one progress cell filled and presented, and the terminal presenter's
// bytes for a full frame and for a one-key change (target: under 2 KB after the first frame).
// The drawing follows the opening screen's order: the flood fill of the whole screen, the 22
// rectangles of the screen layout, their titles and labels one character at a time with a move
// and a colour each, and the two outlines of the frame.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/graphics/frame_buffer.h"
#include "platform/graphics/terminal_frame.h"

namespace {

using vortline::platform::FrameBuffer;
using vortline::platform::RasterFont;
using vortline::platform::RasterGlyph;
using vortline::platform::Shape;

struct LayoutRow {
  int colour;
  int x1, y1, x2, y2;
  const char* text;
};
// The screen layout: colour, corners, title (labels have colour -1 and no second corner).
constexpr LayoutRow kLayout[] = {
    {12, 8, 8, 616, 16, nullptr},
    {3, 8, 16, 616, 32, "Flash Utility"},
    {3, 8, 32, 616, 48, "About line of the utility, 40 chars long"},
    {0, 616, 24, 632, 64, nullptr},
    {0, 24, 48, 632, 64, nullptr},
    {6, 8, 72, 184, 88, "Main"},
    {9, 8, 88, 184, 304, nullptr},
    {0, 184, 88, 200, 320, nullptr},
    {0, 24, 304, 200, 320, nullptr},
    {6, 216, 72, 616, 88, "File"},
    {9, 216, 88, 616, 304, nullptr},
    {0, 616, 88, 632, 320, nullptr},
    {0, 232, 304, 632, 320, nullptr},
    {7, 8, 328, 184, 344, "Info"},
    {9, 8, 344, 184, 448, nullptr},
    {0, 184, 344, 200, 464, nullptr},
    {0, 24, 448, 200, 464, nullptr},
    {7, 216, 328, 616, 344, "Help/Message"},
    {9, 216, 344, 616, 448, nullptr},
    {0, 616, 344, 632, 464, nullptr},
    {0, 232, 448, 632, 464, nullptr},
    {8, 0, 464, 640, 480, "Vortline"},
    {-1, 16, 360, 0, 0, "Chipset:"},
    {-1, 16, 376, 0, 0, "Flash  :"},
    {-1, 16, 392, 0, 0, "Flash Size:"},
    {-1, 16, 408, 0, 0, "File  Size:"},
};

// An 8x16 face with a glyph for every character: a box, as dense as real text or denser.
RasterFont BoxFont() {
  RasterFont font;
  font.pixelHeight = 16;
  font.firstChar = 1;
  font.lastChar = 254;
  font.defaultChar = 1;
  RasterGlyph glyph{8, std::vector<uint8_t>(16, 0x66)};
  glyph.bits[2] = glyph.bits[13] = 0x7E;
  font.glyphs.assign(254, glyph);
  return font;
}

void Text(FrameBuffer& frame, int colour, int x, int y, const std::string& text) {
  for (size_t i = 0; i < text.size(); ++i) {
    frame.SetColour(colour);
    frame.MoveTo(x + 8 * static_cast<int>(i), y);
    frame.OutText(text.substr(i, 1));
  }
}

void DrawOpeningScreen(FrameBuffer& frame) {
  frame.SetDisplayMode(vortline::platform::kMode640x480x16);
  frame.FloodFill(0, 0, 15);
  for (const LayoutRow& row : kLayout) {
    if (row.colour < 0) {
      Text(frame, 7, row.x1, row.y1, row.text);
      continue;
    }
    frame.SetColour(row.colour);
    frame.Rectangle(Shape::Filled, row.x1, row.y1, row.x2, row.y2);
    if (row.text != nullptr) {
      const int length = static_cast<int>(std::string(row.text).size());
      Text(frame, 15, row.x1 + ((row.x2 - row.x1) - 8 * length) / 2, row.y1, row.text);
    }
  }
  frame.SetColour(8);
  frame.Rectangle(Shape::Outline, 0, 0, 639, 463);
  frame.Rectangle(Shape::Outline, 1, 1, 638, 462);
}

void DrawMenuBar(FrameBuffer& frame, int selected) {
  static const char* const kEntries[] = {"File",         "Flag",   "Part List",
                                         "Chipset List", "Module", "Exit"};
  frame.SetColour(9);
  frame.Rectangle(Shape::Filled, 8, 88, 184, 304);
  for (int i = 0; i < 6; ++i) {
    if (i == selected) {
      frame.SetColour(8);
      frame.Rectangle(Shape::Filled, 16, 104 + 16 * i, 176, 119 + 16 * i);
    }
    Text(frame, i == selected ? 15 : 7, 16, 104 + 16 * i, kEntries[i]);
  }
}

FrameBuffer& Frame() {
  static FrameBuffer frame;
  static const bool once = [] {
    frame.AddFonts({BoxFont()});
    frame.SelectFont("n0");
    return true;
  }();
  (void)once;
  return frame;
}

void BM_OpeningScreenFrame(benchmark::State& state) {
  FrameBuffer& frame = Frame();
  for (auto _ : state) {
    DrawOpeningScreen(frame);
    benchmark::DoNotOptimize(frame.Pixels().data());
  }
}
BENCHMARK(BM_OpeningScreenFrame)->Unit(benchmark::kMicrosecond);

void BM_ProgressCell(benchmark::State& state) {
  FrameBuffer& frame = Frame();
  DrawOpeningScreen(frame);
  int cell = 0;
  for (auto _ : state) {
    frame.SetColour(cell % 2 == 0 ? 15 : 3);
    const int x = 193 + 8 * (cell % 32);
    frame.Ellipse(Shape::Filled, x, 244, x + 6, 252);
    ++cell;
    benchmark::DoNotOptimize(frame.Pixels().data());
  }
}
BENCHMARK(BM_ProgressCell)->Unit(benchmark::kNanosecond);

// The terminal's bytes: the first frame, then the change of one Down key in the main menu, and a
// progress cell. Reported as counters; the time is that of turning the frame into bytes.
void BM_TerminalFullFrame(benchmark::State& state) {
  FrameBuffer& frame = Frame();
  DrawOpeningScreen(frame);
  DrawMenuBar(frame, 0);
  size_t bytes = 0;
  for (auto _ : state) {
    vortline::platform::TerminalFrameWriter writer(vortline::platform::TerminalColours::Truecolour);
    std::string out;
    writer.Write(frame, out);
    bytes = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TerminalFullFrame)->Unit(benchmark::kMicrosecond);

void BM_TerminalOneKeyChange(benchmark::State& state) {
  FrameBuffer& frame = Frame();
  DrawOpeningScreen(frame);
  vortline::platform::TerminalFrameWriter writer(vortline::platform::TerminalColours::Truecolour);
  std::string out;
  DrawMenuBar(frame, 0);
  writer.Write(frame, out);
  int selected = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    selected = (selected + 1) % 6;
    DrawMenuBar(frame, selected);
    out.clear();
    writer.Write(frame, out);
    bytes = std::max(bytes, out.size());
  }
  state.counters["max_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TerminalOneKeyChange)->Unit(benchmark::kMicrosecond);

void BM_TerminalProgressCell(benchmark::State& state) {
  FrameBuffer& frame = Frame();
  DrawOpeningScreen(frame);
  vortline::platform::TerminalFrameWriter writer(vortline::platform::TerminalColours::Truecolour);
  std::string out;
  writer.Write(frame, out);
  int cell = 0;
  size_t bytes = 0;
  for (auto _ : state) {
    frame.SetColour(cell % 64 < 32 ? 15 : 3);
    const int x = 193 + 8 * (cell % 32);
    frame.Ellipse(Shape::Filled, x, 244, x + 6, 252);
    ++cell;
    out.clear();
    writer.Write(frame, out);
    bytes = std::max(bytes, out.size());
  }
  state.counters["max_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TerminalProgressCell)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();

// Screen set-up and hand-back, and the box every dialog is drawn in.
#include "ui/screen.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

#include "image/lzh_decoder.h"
#include "modules/collection_layout.h"
#include "platform/graphics/display.h"
#include "platform/graphics/graphics.h"
#include "run/messages.h"
#include "ui/font_file.h"
#include "ui/screen_layout.h"
#include "ui/text.h"

namespace vortline::ui {
namespace {

constexpr int kBackgroundColour = 15;
constexpr int kTitleColour = 15;
constexpr int kLabelColour = 7;
constexpr int kFrameColour = 8;
constexpr int kShadowColour = 0;
constexpr int kBoxFaceColour = 3;
constexpr int kBoxOutlineColour = 8;
constexpr int kShadowOffset = 16;

// The collection header's optional status-line text: up to its first zero byte, within the
// field.
std::string StatusText(std::span<const uint8_t> collection) {
  namespace o = modules::collection_offsets;
  if (collection.size() < o::kStatusText + modules::kStatusTextSizeBytes) return {};
  const auto* field = reinterpret_cast<const char*>(collection.data() + o::kStatusText);
  return std::string(field, strnlen(field, modules::kStatusTextSizeBytes));
}

void DrawLayoutRow(Screen& screen, const LayoutRecord& row, const std::string& statusText) {
  platform::Graphics& g = screen.graphics;
  if (row.colour == kLabel) {
    DrawText(screen, kLabelColour, row.x1, row.y1, run::MessageText(row.text), kFullMarkup);
    return;
  }
  g.SetColour(row.colour);
  g.Rectangle(platform::Shape::Filled, row.x1, row.y1, row.x2, row.y2);
  if (row.text == 0) return;
  std::string text = run::MessageText(row.text);
  if (&row == &ScreenLayout[layout_row::kStatusLine] && !statusText.empty()) text = statusText;
  // Centred in its bar; the length counts bytes, markup included.
  const int length = static_cast<int>(text.size());
  const int x = row.x1 + ((row.x2 - row.x1) - kCellWidth * length) / 2;
  DrawText(screen, kTitleColour, x, row.y1, text, kFullMarkup);
}

}  // namespace

Screen::Screen(platform::Display& d, platform::Keyboard& k)
    : display(d), graphics(d.Screen()), keyboard(k) {}

bool InitScreen(Screen& screen, std::span<const uint8_t> collection,
                std::span<const uint8_t> fontBlock) {
  platform::Graphics& g = screen.graphics;
  std::unique_ptr<uint8_t[]> buffer(new (std::nothrow) uint8_t[kFontBufferSizeBytes]);
  if (!buffer) return false;

  // The font: the LzhBlock right behind the font block's 16-byte header.
  uint16_t fontBytes = 0;
  if (fontBlock.size() > modules::kFontBlockHeaderSizeBytes) {
    fontBytes = image::LzhDecode(std::span<uint8_t>(buffer.get(), kFontBufferSizeBytes),
                                 fontBlock.subspan(modules::kFontBlockHeaderSizeBytes));
  }
  TemporaryFontFile fontFile;
  screen.textYOffset = 0;
  if (!fontFile.Create(std::span<const uint8_t>(buffer.get(), fontBytes))) {
    screen.textYOffset = kDefaultFontTextYOffset;
  }

  g.SetDisplayMode(platform::kMode640x480x16);
  g.FloodFill(0, 0, kBackgroundColour);
  // When the file was not created there is nothing to register: the default font stays.
  if (!fontFile.Path().empty()) {
    g.RegisterFonts(fontFile.Path());
    g.SelectFont("n0");
  }
  fontFile.Close();

  const std::string statusText = StatusText(collection);
  for (const LayoutRecord& row : ScreenLayout) DrawLayoutRow(screen, row, statusText);

  g.SetColour(kFrameColour);
  g.Rectangle(platform::Shape::Outline, 0, 0, 639, 463);
  g.Rectangle(platform::Shape::Outline, 1, 1, 638, 462);
  return true;
}

void CloseScreen(Screen& screen) {
  screen.graphics.SetDisplayMode(platform::kRestoreMode);
}

void DrawBox(Screen& screen, int x, int y, int columns, int rows) {
  platform::Graphics& g = screen.graphics;
  const int w = kCellWidth * columns;
  const int h = kCellHeight * rows;
  g.SetColour(kShadowColour);
  g.Rectangle(platform::Shape::Filled, x + kShadowOffset, y + kShadowOffset, x + w + kShadowOffset,
              y + h + kShadowOffset);
  g.SetColour(kBoxFaceColour);
  g.Rectangle(platform::Shape::Filled, x, y, x + w, y + h);
  g.SetColour(kBoxOutlineColour);
  g.Rectangle(platform::Shape::Outline, x, y, x + w, y + h);
}

}  // namespace vortline::ui

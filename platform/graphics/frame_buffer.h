// The 640x480 frame of the graphics screen: one colour index (0-15) per pixel, drawn by the
// Graphics operations, plus what a character-grid presenter needs to show text as text.
//
// Text cells: for each 8x16 cell of the 80x30 grid the frame remembers the character whose glyph
// was last drawn in it and that glyph's colour. A glyph counts for a cell when it is at most 8
// wide and 16 high and its middle column and middle row lie in the cell (so text off the grid,
// like the main menu's names at y = 104 or the info panel's values at x = 90, still counts, for
// the cell that holds most of each glyph). The record stays while the pixels of the glyph's box are
// unchanged by anything else, except that a line of the box the glyph leaves blank may change to
// another colour than the glyph's (a band one line taller than a row); any other drawing that
// changes one of them drops it. GetImage and
// PutImage carry the records of the whole cells they cover, so a dialog that saves and restores
// the screen under it leaves the text beneath as text.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/fon_reader.h"
#include "platform/graphics/graphics.h"

namespace vortline::platform {

struct CellText {
  bool drawn = false;  // a glyph was drawn here and its box is unchanged since
  uint8_t character = 0;
  uint8_t colour = 0;
  int8_t top = 0;      // the glyph box's first row, from the cell's first row (-8 to 15)
  uint8_t height = 0;  // the glyph box's rows (1 to 16)
  int8_t left = 0;     // the glyph box's first column, from the cell's first column (-4 to 4)
  uint8_t width = 0;   // the glyph box's columns (1 to 8)
};

class FrameBuffer final : public Graphics {
 public:
  FrameBuffer();

  bool SetDisplayMode(int mode) override;
  void SetColour(int colour) override;
  int Colour() const override { return colour_; }
  void Rectangle(Shape shape, int x1, int y1, int x2, int y2) override;
  void Ellipse(Shape shape, int x1, int y1, int x2, int y2) override;
  void FloodFill(int x, int y, int boundaryColour) override;
  int RegisterFonts(const std::string& path) override;
  bool SelectFont(std::string_view options) override;
  void MoveTo(int x, int y) override;
  void OutText(std::string_view text) override;
  size_t ImageSize(int x1, int y1, int x2, int y2) const override;
  bool GetImage(int x1, int y1, int x2, int y2, std::span<uint8_t> buffer) const override;
  bool PutImage(int x, int y, std::span<const uint8_t> buffer) override;

  // Adds fonts as RegisterFonts does with those of a file.
  void AddFonts(std::vector<RasterFont> fonts);

  bool InGraphicsMode() const { return graphicsMode_; }
  // Called with true when the screen switches to the graphics mode and false when the earlier
  // mode is restored.
  void SetModeListener(std::function<void(bool graphicsMode)> listener) {
    modeListener_ = std::move(listener);
  }

  int TextX() const { return textX_; }
  int TextY() const { return textY_; }
  uint8_t Pixel(int x, int y) const { return pixels_[Index(x, y)]; }
  // Row-major, kScreenWidth pixels per row.
  std::span<const uint8_t> Pixels() const { return pixels_; }
  const CellText& TextAt(int column, int row) const { return cells_[row * kTextColumns + column]; }
  // Changes whenever a pixel or a text cell may have changed.
  uint64_t Generation() const { return generation_; }

 private:
  static constexpr size_t Index(int x, int y) {
    return static_cast<size_t>(y) * kScreenWidth + static_cast<size_t>(x);
  }

  // The primitives every operation writes through, already clipped by the caller. They drop the
  // text records of the cells whose pixels they change.
  void FillRow(int y, int x1, int x2, uint8_t colour);
  void CopyRow(int y, int x, const uint8_t* source, int count);
  void Plot(int x, int y, uint8_t colour);
  // Clips the row span to the screen, then fills it.
  void ClippedRow(int y, int x1, int x2);
  void DropTextIfChanged(int y, int x1, int x2, const uint8_t* newPixels, uint8_t colour);
  void DrawGlyph(const RasterFont& font, const RasterGlyph& glyph, uint8_t character);
  // Every change of a record goes through here, keeping the per-row counts.
  void SetText(int column, int row, const CellText& text);
  const RasterFont* CurrentFont() const;

  std::vector<uint8_t> pixels_;
  std::array<CellText, kTextColumns * kTextRows> cells_{};
  // Records per grid row: pixel writes skip the record checks of rows without any.
  std::array<uint16_t, kTextRows> rowRecords_{};
  std::vector<RasterFont> fonts_;
  int currentFont_ = -1;  // -1: the built-in default font
  uint8_t colour_ = 15;
  int textX_ = 0;
  int textY_ = 0;
  bool graphicsMode_ = false;
  uint64_t generation_ = 0;
  std::function<void(bool)> modeListener_;
};

}  // namespace vortline::platform

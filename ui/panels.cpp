// Help box, info panel and list rows.
#include "ui/panels.h"

#include <cstdio>
#include <string>

#include "platform/graphics/graphics.h"
#include "platform/text/upper_case.h"
#include "run/messages.h"
#include "ui/screen.h"
#include "ui/screen_layout.h"
#include "ui/text.h"

namespace vortline::ui {
namespace {

constexpr int kValueColour = 15;
constexpr int kHelpColour = 15;
constexpr int kHelpX = 224;
constexpr int kHelpY = 360;
constexpr int kHelpColumns = (616 - 216 - 8) / 8;       // 49
constexpr int kHelpLineBreaks = (448 - 344 - 16) / 16;  // 5

void Fill(Screen& screen, int colour, int x1, int y1, int x2, int y2) {
  screen.graphics.SetColour(colour);
  screen.graphics.Rectangle(platform::Shape::Filled, x1, y1, x2, y2);
}

void FillRow(Screen& screen, const LayoutRecord& row) {
  Fill(screen, row.colour, row.x1, row.y1, row.x2, row.y2);
}

std::string Format(const char* format, unsigned long value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

// Codes are upper-cased for display only; the module's stored name stays as it is.
using text::UpperCased;

int RowY(int row) {
  return kPanelY + kCellHeight * row;
}

void FillRowBand(Screen& screen, uint8_t background, int row) {
  Fill(screen, background, kPanelX + 8, RowY(row), kPanelRight - 8, RowY(row) + kCellHeight);
}

struct Column {
  int x;
  std::string text;
};

void DrawColumns(Screen& screen, uint8_t colour, int row, std::initializer_list<Column> columns) {
  for (const Column& c : columns) {
    DrawText(screen, colour, kPanelX + c.x, RowY(row), c.text, kPlainText);
  }
}

}  // namespace

void ShowHelp(Screen& screen, std::string_view text, uint8_t wrap) {
  FillRow(screen, ScreenLayout[layout_row::kHelpBody]);
  std::string shown;
  if (wrap == 1) {
    const std::string copy(text.substr(0, std::min(text.find('\0'), text.size())));
    WrapText(shown, copy.c_str(), kHelpColumns, kHelpLineBreaks);
  } else {
    shown = text;
  }
  DrawText(screen, kHelpColour, kHelpX, kHelpY, shown, kFullMarkup);
}

void DrawInfoPanel(Screen& screen, const modules::ModuleSystem& system,
                   uint32_t loadedFileSizeBytes) {
  const int colour = ScreenLayout[layout_row::kInfoBody].colour;
  Fill(screen, colour, 90, 360, 176, 376);
  Fill(screen, colour, 90, 376, 176, 392);
  Fill(screen, colour, 114, 392, 176, 408);
  Fill(screen, colour, 114, 408, 176, 424);
  const modules::Selection& s = system.selection;
  const std::string unknown = run::MessageText(run::message::kUnknown);
  const std::string chipset =
      s.chipsetFound ? modules::HeaderOf(system, s.selectedChipset).Brand() : unknown;
  DrawText(screen, kValueColour, 90, 360, chipset, kEscapesOnly);
  if (s.flashFound) {
    const modules::ModuleHeader flash = modules::HeaderOf(system, s.selectedFlash);
    DrawText(screen, kValueColour, 90, 376, flash.Code(), kEscapesOnly);
    DrawText(screen, kValueColour, 114, 392, Format("%lu Kb", flash.SizeUnits() * 64ul),
             kEscapesOnly);
  } else {
    DrawText(screen, kValueColour, 90, 376, unknown, kEscapesOnly);
    DrawText(screen, kValueColour, 114, 392, unknown, kEscapesOnly);
  }
  if (loadedFileSizeBytes != 0) {
    DrawText(screen, kValueColour, 114, 408, Format("%lu Kb", loadedFileSizeBytes / 1024ul),
             kEscapesOnly);
  }
}

void DrawFlashPartRow(Screen& screen, uint8_t background, uint8_t text, int row, uint8_t clear,
                      const modules::ModuleHeader& header) {
  if (clear == 1) FillRowBand(screen, background, row);
  DrawColumns(screen, text, row,
              {{8, UpperCased(header.Code())},
               {144, Format("%02lX", header.vendorId)},
               {216, Format("%02lX", header.deviceId)},
               {264, Format("%lu Kb", header.SizeUnits() * 64ul)},
               {352, Format("%lu v", header.HighVoltage() != 0 ? 12ul : 5ul)}});
}

void DrawChipsetRow(Screen& screen, uint8_t background, uint8_t text, int row, uint8_t clear,
                    const modules::ModuleHeader& header) {
  if (clear == 1) FillRowBand(screen, background, row);
  DrawColumns(screen, text, row,
              {{8, UpperCased(header.Code())},
               {192, Format("%04lX", header.vendorId)},
               {240, Format("%04lX", header.deviceId)},
               {296, Format("%04lX", header.sbVendorId)},
               {344, Format("%04lX", header.sbDeviceId)}});
}

void DrawModuleRow(Screen& screen, uint8_t background, uint8_t text, int row,
                   const modules::ModuleHeader& header) {
  FillRowBand(screen, background, row);
  const char* idFormat = header.IsChipset() ? "%04lX" : "%02lX";
  DrawColumns(screen, text, row,
              {{8, Format("%lX", header.moduleKind)},
               {32, Format("%lu", header.moduleSize)},
               {80, Format(idFormat, header.vendorId)},
               {128, Format(idFormat, header.deviceId)},
               {176, header.Brand()},
               {288, UpperCased(header.Code())}});
}

}  // namespace vortline::ui

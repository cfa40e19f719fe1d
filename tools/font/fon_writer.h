// Writes raster fonts as a Windows .FON file: a DOS stub, an NE header with its resident and
// non-resident name tables (the latter holding the "FONTRES" description), and a resource
// table with one RT_FONTDIR and one RT_FONT resource per font, each font in the FNT 2.0 or 3.0
// layout (bitmaps stored column by column, as the format has them).
//
// Used by the build-time font tool and by tests that need .FON files of a known shape.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/fon_reader.h"

namespace vortline::tools {

enum class FntVersion : uint16_t { V2 = 0x0200, V3 = 0x0300 };

struct FonOptions {
  FntVersion version = FntVersion::V2;
  std::string moduleName = "VORTLINE";
  std::string copyright;   // at most 60 bytes are kept
  uint16_t points = 12;    // nominal size at 96 dpi
  uint8_t charSet = 0xFF;  // OEM
};

// The .FON bytes; nullopt (with a reason) when a font does not fit the chosen layout (FNT 2.0
// offsets are 16-bit) or its glyphs do not match its height.
std::optional<std::vector<uint8_t>> WriteFonFile(const std::vector<platform::RasterFont>& fonts,
                                                 const FonOptions& options,
                                                 std::string* error = nullptr);

}  // namespace vortline::tools

// The program's screen face: code page 437 characters 1 to 254 in 8x16 cells, ascent 12,
// taken from console fonts through their Unicode tables.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/graphics/fon_reader.h"
#include "tools/font/psf_reader.h"

namespace vortline::tools {

inline constexpr uint8_t kFaceFirstChar = 1;
inline constexpr uint8_t kFaceLastChar = 254;
inline constexpr uint16_t kFaceAscent = 12;
inline constexpr char kFaceName[] = "Vortline";

// Each character's glyph comes from the first source whose table names the character's code
// point (or, for a few, an equivalent one); the sources must be 8 wide and `height` high (16 for
// the screen face, 8 for the graphics platform's default font). nullopt with the missing
// characters in `error` when some character is in none of them, unless `blankMissing`: then
// those characters get blank glyphs and `error` names them.
std::optional<platform::RasterFont> BuildCp437Face(const std::vector<PsfFont>& sources,
                                                   std::string* error = nullptr,
                                                   unsigned height = 16, bool blankMissing = false);

}  // namespace vortline::tools

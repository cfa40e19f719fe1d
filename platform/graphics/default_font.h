// The font the graphics screen draws with until a registered font is selected.
#pragma once

#include "platform/graphics/fon_reader.h"

namespace vortline::platform {

// Cells 8 pixels wide and 8 high.
const RasterFont& DefaultFont();

}  // namespace vortline::platform

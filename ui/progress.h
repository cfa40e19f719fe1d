// The graphics screen as the modules' progress display: once attached, the services' ShowPhase
// draws the progress box and, in the graphics style, ReportProgress fills its cells while the
// module code runs.
#pragma once

#include "modules/services.h"

namespace vortline::ui {

struct Screen;

// `screen` must outlive the attachment; DetachProgressDisplay ends it.
void AttachProgressDisplay(Screen& screen, modules::ServiceState& services);
void DetachProgressDisplay(modules::ServiceState& services);

}  // namespace vortline::ui

// The services' progress hooks, served by the progress box.
#include "ui/progress.h"

#include "ui/dialogs.h"

namespace vortline::ui {

void AttachProgressDisplay(Screen& screen, modules::ServiceState& services) {
  services.fillProgressCell = [&screen](unsigned cell) { FillProgressCell(screen, cell); };
  services.showPhase = [&screen](uint8_t code) { ShowProgressTitle(screen, code); };
}

void DetachProgressDisplay(modules::ServiceState& services) {
  services.fillProgressCell = nullptr;
  services.showPhase = nullptr;
}

}  // namespace vortline::ui

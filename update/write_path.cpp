// The selected modules, the BIOS hooks and the write-path bracket shared by every flash access.
#include "update/write_path.h"

#include <cstdio>
#include <string>

#include "image/running_bios.h"
#include "modules/module_system.h"
#include "platform/console/diagnostics.h"

namespace vortline::update {

modules::ModuleHeader SelectedFlashHeader(const run::Program& program) {
  const modules::ModuleSystem& system = program.modules;
  return modules::HeaderOf(system, system.selection.selectedFlash);
}

modules::ModuleHeader SelectedChipsetHeader(const run::Program& program) {
  const modules::ModuleSystem& system = program.modules;
  return modules::HeaderOf(system, system.selection.selectedChipset);
}

void RecordWriteRefusal(run::Program& program, const std::string& refusal) {
  program.RecordEnd({run::RunEndCause::BoardRefused, run::kExitStatusWriteEnable, refusal});
}

void ReportWritePathStillOpen(const std::string& why) {
  platform::Diagnose(why);
}

WritePathBracket::WritePathBracket(run::Program& program, Use use)
    : program_(program), scope_(program.modules, BiosHooks(program), use) {
  if (!scope_.Refusal().empty()) RecordWriteRefusal(program_, scope_.Refusal());
}

bool WritePathBracket::Close() {
  if (closed_) return true;
  closed_ = true;
  const bool closed = scope_.Close();
  if (!scope_.StillOpen().empty()) {
    ReportWritePathStillOpen(scope_.StillOpen());
    return false;
  }
  return closed;
}

}  // namespace vortline::update

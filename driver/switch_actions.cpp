// The switch handlers.
#include "driver/switch_actions.h"

#include <cstdio>
#include <cstdlib>
#include <string>

#include "modules/builtin_store.h"
#include "modules/collection.h"
#include "modules/module_system.h"
#include "modules/store/program_rewrite.h"
#include "platform/console/diagnostics.h"
#include "platform/machine/file_open.h"
#include "run/console_helpers.h"
#include "run/messages.h"
#include "update/ite_transfer.h"
#include "update/rom_read.h"

namespace vortline::driver {
namespace {

using run::BaseName;
using run::ErrorCode;
using run::Program;
using run::ReportError;
using run::ReportNotice;
using run::RunState;
namespace message = run::message;

constexpr size_t kFontReadSizeBytes = 4096;

// A refused or failed store operation on the console: its error line, then the exact reason
// where the message table has no words for it.
void ReportStoreResult(Program& program, const modules::StoreResult& result) {
  ReportError(program.console, static_cast<ErrorCode>(modules::StoreErrorNumber(result.status)));
  // Standard output carries the report line alone; why it failed goes to standard error.
  if (!result.detail.empty()) platform::Diagnose(result.detail);
}

}  // namespace

void ModuleReportSwitch(Program& program, const Argument& argument) {
  if (argument.upper.compare(1, 4, "INFO") != 0) return;
  program.console.Printf("%s", modules::ModuleInfoReport(modules::ModuleCollection()).c_str());
  program.run.noMenu = true;
}

void ClearFlagSwitch(Program& program, const Argument& argument) {
  const SwitchRow* flag = FindSwitch(argument.upper.size() > 2 ? argument.upper[2] : '\0');
  if (flag != nullptr && flag->kind == SwitchKind::Flag) program.run.flashSwitches &= ~flag->bit;
}

void SaveRomSwitch(Program& program, const Argument& argument) {
  RunState& run = program.run;
  run.noMenu = true;
  const bool chipset = program.modules.selection.chipsetFound;
  const bool flash = program.modules.selection.flashFound;
  if (!chipset) ReportNotice(program.console, message::kChipsetNotAvailable);
  if (!flash) ReportNotice(program.console, message::kFlashPartNotAvailable);
  if (!chipset || !flash) return;
  run.saveFileName.Set(SwitchText(argument));
  update::SaveRomCommandLine(program);
}

void RetryCountSwitch(Program& program, const Argument& argument) {
  if (argument.upper.size() <= 2) return;  // /T alone keeps the count
  RunState& run = program.run;
  const long count = std::strtol(argument.upper.c_str() + 2, nullptr, 10);
  run.retryCount = static_cast<uint16_t>(count);
  run.initialRetryCount = run.retryCount;
}

void ImportCollectionSwitch(Program& program, const Argument& argument) {
  program.run.noMenu = true;
  program.run.saveFileName.SetText(SwitchText(argument));
  const modules::StoreResult result =
      modules::ImportCollection(modules::ModuleCollection(), program.run.saveFileName.text,
                                program.run.programPath, program.loadedCollection);
  if (result.Done()) {
    ReportNotice(program.console, message::kModuleUpdate);
  } else {
    ReportStoreResult(program, result);
  }
}

// Up to 4,096 bytes of the file, read into RomImage, replace the font block's LZH block (at
// most 4,080 bytes behind its 16-byte header), which is then saved into the program file. A
// file that cannot be read leaves the font block alone.
void FontSwitch(Program& program, const Argument& argument) {
  RunState& run = program.run;
  run.noMenu = true;
  run.saveFileName.SetText(SwitchText(argument));
  std::string cause;
  std::FILE* file = platform::OpenForReading(run.saveFileName.text, cause);
  if (file == nullptr) {
    run::ReportRefusedFile("read the font file", run.saveFileName.View(), cause);
    ReportErrorWithName(program.console, ErrorCode::FileNotFound,
                        std::string(BaseName(run.saveFileName.View())).c_str());
    return;
  }
  platform::SharedBlock& buffer = program.system.romImage;
  const size_t count = std::fread(buffer.host, 1, kFontReadSizeBytes, file);  // bounded
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    ReportError(program.console, ErrorCode::FileIo);
    return;
  }
  const modules::StoreResult result = modules::ReplaceFontData(
      modules::FontBlock(), std::span<const uint8_t>(buffer.host, count), program.run.programPath);
  if (!result.Done()) ReportStoreResult(program, result);
}

void IteLoadSwitch(Program& program, const Argument&) {
  update::IteLoadTransfer(program);
}

void IteSaveSwitch(Program& program, const Argument&) {
  update::IteSaveTransfer(program);
}

}  // namespace vortline::driver

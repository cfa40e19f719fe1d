// The rehearsal on the simulated twin of the real board.
#include "update/rehearsal.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <span>
#include <utility>

#include "modules/detection.h"
#include "platform/console/console.h"
#include "platform/console/diagnostics.h"
#include "platform/sim/flash/catalogue.h"
#include "platform/simulated/machine_directory.h"
#include "platform/simulated/simulated_machine.h"
#include "run/program.h"
#include "update/rom_read.h"
#include "update/write_path.h"

namespace vortline::update {
namespace {

using run::ErrorCode;

std::vector<std::string>& TwinFaults() {
  static std::vector<std::string> faults;
  return faults;
}

// The catalogue part that answers the selected module's identifier codes at its size, or null.
const sim::FlashPartRow* TwinPart(const modules::ModuleHeader& module, uint32_t sizeBytes) {
  for (const sim::FlashPartRow& row : sim::FlashCatalogue()) {
    if (row.manufacturerId == module.vendorId && row.deviceId == module.deviceId &&
        row.sizeBytes == sizeBytes) {
      return &row;
    }
  }
  return nullptr;
}

// CMOS as the real board holds it now, read through its index and data ports.
std::vector<uint8_t> ReadCmos(platform::Machine& machine) {
  std::vector<uint8_t> cmos(platform::kCmosSizeBytes);
  for (uint32_t i = 0; i < cmos.size(); ++i) {
    machine.Out8(0x70, static_cast<uint8_t>(i));
    cmos[i] = machine.In8(0x71);
  }
  return cmos;
}

// The twin of the board `p` runs on, with `rom` in its part; null with the reason when the
// board or part has no simulated counterpart.
std::unique_ptr<platform::SimulatedMachine> BuildTwin(run::Program& p, const UpdateRun& update,
                                                      std::vector<uint8_t> rom, std::string& why) {
  const modules::ModuleHeader module = SelectedFlashHeader(p);
  const sim::FlashPartRow* part = TwinPart(module, update.part.sizeBytes);
  if (part == nullptr) {
    why = "no simulated part answers the codes of " + module.Brand() + " " + module.Code();
    return nullptr;
  }
  platform::MachineDescription d;
  d.board = p.machine.BoardName();
  platform::MachinePart twinPart;
  twinPart.name = std::string(part->name);
  twinPart.file = "flash0.bin";
  twinPart.faults = TwinFaults();
  twinPart.contents = std::move(rom);
  d.parts.push_back(std::move(twinPart));
  const uint8_t* segment = p.machine.LowMemory() + platform::kBiosSegmentAddress;
  d.biosSegment.assign(segment, segment + platform::kBiosSegmentSizeBytes);
  d.cmos = ReadCmos(p.machine);
  d.options.rpAt12V = true;  // the twin checks the program, not the board's jumpers
  auto twin = platform::SimulatedMachine::CreateDetached(std::move(d), why);
  if (twin == nullptr) why = "no simulated board for " + p.machine.BoardName() + ": " + why;
  return twin;
}

// The update of `update` on `twin`: the file as checked and carried over, the same switches and
// the same modules (from a copy of the collection, so the real run's bindings stay its own).
// The reason of a failure, empty when the twin's part was written and read back as the file.
std::string RunOnTwin(UpdateRun& update, platform::SimulatedMachine& twin) {
  run::Program& p = update.program;
  // Shared with module code as the program's own block is: whole pages.
  struct alignas(4096) Collection {
    std::array<uint8_t, modules::kCollectionSizeBytes> bytes;
  };
  const auto collection = std::make_unique<Collection>();
  std::copy(p.modules.collection.begin(), p.modules.collection.end(), collection->bytes.begin());
  platform::Console console(twin.LowMemory(), -1, platform::EchoMode::None);
  run::Program copy(twin, console, p.keyboard, collection->bytes);
  if (!copy.moduleSystemError.empty()) return copy.moduleSystemError;
  copy.run = p.run;
  // The twin's bridges sit where its own board puts them, not where the real board does.
  modules::IdentifyBridges(copy.modules, DetectionInputsOf(copy));
  if (copy.Ended()) return "the twin's run ended: " + copy.End().message;
  copy.modules.selection = p.modules.selection;
  copy.modules.services.statusRow = p.modules.services.statusRow;
  copy.system.fileImage = twin.AllocateShared(run::kFileImageSizeBytes);
  copy.system.romImage = twin.AllocateShared(run::kRomImageSizeBytes);
  copy.system.lowMemoryAllocated = twin.AllocateConventional(
      run::kLowMemoryBlockParagraphs, copy.system.lowMemorySegment, copy.system.lowMemorySelector);
  if (!copy.system.fileImage || !copy.system.romImage || !copy.system.lowMemoryAllocated) {
    return "the twin has no memory for the images";
  }
  std::memcpy(copy.system.fileImage.host, p.system.fileImage.host, run::kFileImageSizeBytes);

  UpdateRun rehearsal = BeginUpdate(copy);
  rehearsal.switchSnapshot = update.switchSnapshot;
  rehearsal.imageIsQuendal = update.imageIsQuendal;
  rehearsal.loadedBytes = update.loadedBytes;
  rehearsal.fileBytes = update.fileBytes;
  rehearsal.checksum = update.checksum;
  rehearsal.regularFile = update.regularFile;
  BindFlashModule(rehearsal);
  const ErrorCode outcome = ProgramPart(rehearsal, ReadBack::InOwnBracket, [](ErrorCode) {});
  if (copy.Ended()) return "the twin's run ended: " + copy.End().message;
  if (outcome != ErrorCode::Pass) {
    return std::string("the part was not programmed: ") + run::ErrorText(outcome);
  }
  if (!VerifyPart(rehearsal)) return "the part did not read back as the file";
  return {};
}

}  // namespace

void SetTwinFaultsForTesting(std::vector<std::string> faults) {
  TwinFaults() = std::move(faults);
}

bool Rehearse(UpdateRun& update, const RomBackup& backup) {
  run::Program& p = update.program;
  if (!p.machine.IsRealBoard()) return true;
  std::vector<uint8_t> rom = backup.contents;
  if (rom.size() != update.part.sizeBytes) {  // backups are off: the part is read for the twin
    rom.assign(update.part.sizeBytes, 0xFF);
    ReadFlashRom(p, update.part.sizeBytes, rom.data());
    if (p.Ended()) return false;
  }
  std::string why;
  const std::unique_ptr<platform::SimulatedMachine> twin =
      BuildTwin(p, update, std::move(rom), why);
  if (twin == nullptr) {
    platform::Diagnosef("the update is not rehearsed on a simulated twin (%s)", why.c_str());
    return true;
  }
  // The twin's modules share the scratch area with the real run's: they start from what
  // detection left there, and the real run gets it back as it was.
  const std::span<uint8_t, modules::kModuleScratchPageBytes> scratch = modules::ModuleScratchArea();
  const std::vector<uint8_t> kept(scratch.begin(), scratch.end());
  why = RunOnTwin(update, *twin);
  std::copy(kept.begin(), kept.end(), scratch.begin());
  if (why.empty()) return true;
  p.RecordEnd({run::RunEndCause::RehearsalFailed, kExitStatusRehearsal,
               "the update failed on the board's simulated twin, so nothing is erased: " + why});
  return false;
}

}  // namespace vortline::update

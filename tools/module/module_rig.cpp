// The rig of the run command: the collection made from the built-in store and the module file,
// the machine, and the routines called in the update procedure's brackets.
#include "tools/module/module_rig.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>

#include "modules/builtin_store.h"
#include "modules/collection.h"
#include "modules/detection.h"
#include "modules/invocation.h"
#include "modules/routine_call.h"
#include "modules/services.h"
#include "modules/store/module_edits.h"
#include "platform/machine_factory.h"
#include "run/messages.h"
#include "tools/module/module_image_check.h"

namespace vortline::tools {
namespace {

using modules::kCollectionSizeBytes;

// The collection block the module system maps for the guest is page-aligned and a whole number
// of pages long.
constexpr size_t kBlockAllocationBytes = (kCollectionSizeBytes + 4095) / 4096 * 4096;
constexpr uint32_t kReadModeCheckBytes = 16;

}  // namespace

std::string DefaultBoardFor(const sim::FlashPartRow& part) {
  return part.lockBlocks.empty() ? "intel-piix3" : "intel-ich2";
}

std::unique_ptr<ModuleRig> ModuleRig::Create(const RigSetup& setup, const std::string& moduleFile,
                                             std::string& error) {
  std::vector<uint8_t> image;
  {
    std::ifstream in(moduleFile, std::ios::binary);
    if (!in) {
      error = moduleFile + ": cannot be read";
      return nullptr;
    }
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  if (const ImageProblem p = CheckModuleImage(image); !p.Sound()) {
    error = moduleFile + ": " + p.what;
    return nullptr;
  }
  std::unique_ptr<ModuleRig> rig(new ModuleRig);
  rig->underTest_ = modules::ReadModuleHeader(image.data());
  rig->chipsetUnderTest_ = rig->underTest_.IsChipset();

  rig->block_.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, kBlockAllocationBytes)));
  std::memset(rig->block_.get(), 0, kBlockAllocationBytes);
  std::memcpy(rig->block_.get(), modules::ModuleCollection().data(), kCollectionSizeBytes);
  const modules::CollectionBlock block(rig->block_.get(), kCollectionSizeBytes);
  modules::CollectionHeader header = modules::ReadCollectionHeader(block.data());
  // The built-in modules of the tested kind go; the chain keeps chipsets first, flash parts
  // after, so a chipset module under test goes in front and a flash-part module at the end.
  const uint16_t& kindCount = rig->chipsetUnderTest_ ? header.chipsetCount : header.flashCount;
  while (kindCount != 0) {
    const uint16_t index =
        rig->chipsetUnderTest_ ? 0 : static_cast<uint16_t>(header.moduleCount - 1);
    if (!modules::DeleteModule(block, header, index).Done()) break;
  }
  const uint16_t at = rig->chipsetUnderTest_ ? 0 : header.moduleCount;
  const modules::StoreResult inserted = modules::InsertModule(block, header, at, moduleFile);
  if (!inserted.Done()) {
    error = moduleFile + ": " +
            run::ErrorText(static_cast<run::ErrorCode>(modules::StoreErrorNumber(inserted.status)));
    if (!inserted.detail.empty()) error += " (" + inserted.detail + ")";
    return nullptr;
  }
  modules::WriteCollectionHeader(block.data(), header);

  platform::MachineDescription d = platform::DefaultMachineDescription();
  d.board = setup.board;
  d.options.rpAt12V = setup.rpAt12V;
  d.parts.resize(1);
  d.parts[0].name = setup.part;
  d.parts[0].contents = setup.contents;
  d.parts[0].faults = setup.faults;
  rig->machine_ = platform::SimulatedMachine::CreateDetached(std::move(d), error);
  if (rig->machine_ == nullptr) return nullptr;
  if (!modules::StartModuleSystem(rig->system_, *rig->machine_, block, error)) return nullptr;
  ModuleRig* self = rig.get();
  rig->machine_->SetServiceHandler([self](platform::Registers& regs) {
    if ((regs.eax >> 8 & 0xFF) == static_cast<uint8_t>(modules::Service::ReportProgress)) {
      self->progress_.push_back(
          {regs.ecx, regs.edx, self->machine_->Core().GetBus().NowNs() - self->routineStartNs_});
    }
    modules::HandleService(*self->machine_, self->system_.services, regs);
  });
  rig->underTestRef_ = modules::FindModule(block, at)->offset;
  // The bridges and the chipset module as start-up finds them; for a chipset module under test,
  // the flash-part module that identifies the part through it, as detection chooses.
  modules::IdentifyBridges(rig->system_, modules::DetectionInputs{});
  if (rig->chipsetUnderTest_) {
    if (rig->ChipsetSelected()) {
      rig->machine_->MarkFlashPhase(platform::FlashPhase::Detection);
      modules::DetectModules(rig->system_, modules::DetectMode::DetectFlash, {});
      if (rig->system_.selection.flashFound) rig->flash_ = rig->system_.selection.selectedFlash;
    }
  } else {
    rig->flash_ = rig->underTestRef_;
  }
  return rig;
}

ModuleRig::~ModuleRig() {
  if (machine_ != nullptr) machine_->SetTrace(nullptr);
}

bool ModuleRig::ChipsetSelected() const {
  return system_.selection.chipsetFound && system_.selection.selectedChipset == underTestRef_;
}

RoutineOutcome ModuleRig::Identify() {
  return Call(false, 0, 0);
}

RoutineOutcome ModuleRig::Update(std::span<const uint8_t> image, uint32_t switches) {
  platform::SharedBlock source = machine_->AllocateShared(static_cast<uint32_t>(image.size()));
  if (!source) return {.failure = "no shared block for the image"};
  std::memcpy(source.host, image.data(), image.size());
  progress_.clear();
  const RoutineOutcome r = Call(true, switches, source.linear);
  machine_->FreeShared(source);
  return r;
}

void ModuleRig::CheckReadMode(RoutineOutcome& r) {
  // A part left in its ID mode answers its codes at offsets 0 and 1 (and protection bits
  // further on), so the first bytes tell; they are read with the write path still open, where
  // the board decodes the whole part.
  sim::FlashPart& part = *machine_->Part(0);
  for (uint32_t offset = 0; offset < kReadModeCheckBytes; ++offset) {
    const uint8_t read = machine_->Read8(part.RomBase() + offset);
    const uint8_t cell = part.Contents()[offset];
    if (read == cell) continue;
    r.readMode = false;
    r.notReadModeOffset = offset;
    r.readValue = read;
    r.cellValue = cell;
    return;
  }
}

void ModuleRig::Finish() {
  if (system_.selection.chipsetFound) {
    modules::CallBoardControl(system_, modules::BoardControl::BoardFinish);
  }
}

RoutineOutcome ModuleRig::Call(bool update, uint32_t switches, uint32_t argument) {
  if (!FlashModuleFound()) return {.failure = "no flash-part module to run"};
  RoutineOutcome r;
  uint64_t start = 0;
  modules::RoutineCall routine =
      modules::FlashRoutineCall(system_, flash_, update, switches, argument);
  // The trace and the clock see the routine alone, not the write-path brackets.
  routine.beforeRoutine = [&] {
    start = machine_->Core().GetBus().NowNs();
    routineStartNs_ = start;
    machine_->SetTrace(trace_, traceCompact_);
  };
  routine.afterRoutine = [&](const modules::ModuleCallResult& call) {
    machine_->SetTrace(nullptr);
    r.virtualNs = machine_->Core().GetBus().NowNs() - start;
    if (!update && call.Ok()) CheckReadMode(r);
  };
  const modules::ModuleCallResult call = modules::CallRoutine(system_, routine).call;
  r.ax = call.ax;
  r.returned = call.Ok();
  r.failure = call.execution.detail;
  return r;
}

}  // namespace vortline::tools

// A simulated machine with one flash part, the built-in module collection (a private copy) and
// the module system, for running one flash-part module's routines in the update's own bracket
// (modules::CallRoutine: the module bound with the switches, interrupts off, the write path
// opened by the board's chipset module, the routine called, the write path closed). Progress
// reports are recorded.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "modules/builtin_store.h"
#include "modules/detection.h"
#include "modules/invocation.h"
#include "modules/module_system.h"
#include "modules/routine_call.h"
#include "modules/services.h"
#include "platform/machine_factory.h"
#include "platform/simulated/simulated_machine.h"

namespace vortline::testing {

struct Progress {
  uint32_t done = 0;
  uint32_t total = 0;
};

struct RoutineResult {
  uint16_t ax = 0;
  bool returned = false;   // the routine came back (no fault, budget or reset)
  uint64_t virtualNs = 0;  // bus time the routine took
  std::string failure;     // what stopped it, when it did not come back
};

class FlashRig {
 public:
  // The part `part` on `board`, holding `contents` (erased when empty), with `faults`. The
  // board holds RP# at 12 V (`rpAt12V`), as one jumpered for boot-block updates: a 28F..BX
  // boot block is then writable.
  FlashRig(const std::string& board, const std::string& part, std::vector<uint8_t> contents,
           std::vector<std::string> faults = {}, bool rpAt12V = true) {
    platform::MachineDescription d = platform::DefaultMachineDescription();
    d.board = board;
    d.options.rpAt12V = rpAt12V;
    d.parts.resize(1);
    d.parts[0].name = part;
    d.parts[0].contents = std::move(contents);
    d.parts[0].faults = std::move(faults);
    std::string error;
    machine_ = platform::SimulatedMachine::CreateDetached(std::move(d), error);
    if (machine_ == nullptr) {
      error_ = error;
      return;
    }
    block_.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, 36864)));
    std::memcpy(block_.get(), modules::ModuleCollection().data(), modules::kCollectionSizeBytes);
    if (!modules::StartModuleSystem(system_, *machine_, Collection(), error)) {
      error_ = error;
      machine_.reset();
      return;
    }
    machine_->SetServiceHandler([this](platform::Registers& regs) {
      if ((regs.eax >> 8 & 0xFF) == static_cast<uint8_t>(modules::Service::ReportProgress)) {
        progress_.push_back({regs.ecx, regs.edx});
        if (trace_ != nullptr && traceDone_ && traceDone_()) machine_->SetTrace(nullptr);
      }
      modules::HandleService(*machine_, system_.services, regs);
    });
    // The bridges as start-up finds them, and the board's chipset module.
    modules::IdentifyBridges(system_, modules::DetectionInputs{});
    if (!system_.selection.chipsetFound) {
      error_ = "no chipset module for board " + board;
      machine_.reset();
    }
  }

  // False when the machine could not be made; Error() says why.
  bool Ready() const { return machine_ != nullptr; }
  const std::string& Error() const { return error_; }
  platform::SimulatedMachine& Machine() { return *machine_; }
  sim::FlashPart& Part() { return *machine_->Part(0); }
  const std::vector<sim::ProtocolViolation>& Violations() {
    return machine_->Core().GetBus().Violations();
  }
  const std::vector<Progress>& ProgressReports() const { return progress_; }
  uint64_t NowNs() { return machine_->Core().GetBus().NowNs(); }

  modules::ModuleRef ModuleAt(uint16_t index) {
    return modules::FindModule(Collection(), index)->offset;
  }
  modules::ModuleHeader Header(uint16_t index) {
    return modules::HeaderOf(system_, ModuleAt(index));
  }

  RoutineResult Identify(uint16_t index) { return Run(index, /*update=*/false, 0, 0); }

  // Runs the update routine of module `index` on `image` (the module's size) with `switches`.
  RoutineResult Update(uint16_t index, std::span<const uint8_t> image, uint32_t switches) {
    platform::SharedBlock source = machine_->AllocateShared(static_cast<uint32_t>(image.size()));
    if (!source) return {.failure = "no shared block for the image"};
    std::memcpy(source.host, image.data(), image.size());
    progress_.clear();
    RoutineResult r = Run(index, /*update=*/true, switches, source.linear);
    machine_->FreeShared(source);
    return r;
  }

  // Runs `code` (flat 32-bit, ending in ret) from low memory the way a module routine runs:
  // interrupts off, the write path opened by the board's chipset module; `regs` gets the
  // registers it leaves.
  platform::ExecuteResult RunCode(const std::vector<uint8_t>& code, platform::Registers& regs) {
    std::memcpy(machine_->LowMemory() + kCodeAddress, code.data(), code.size());
    machine_->MarkFlashPhase(platform::FlashPhase::WritePathOpen);
    modules::InterruptsOff quiet(*machine_);
    modules::WritePathScope path(system_, {});
    return machine_->Execute(kCodeAddress, regs);
  }

  // Sends the bus trace of the flash module's routines (not the chipset module's) to `file`
  // (null: no trace), in full or in the compact form; `done`, asked at each progress report, may
  // end the trace early.
  void Trace(std::FILE* file, std::function<bool()> done = {}, bool compact = false) {
    trace_ = file;
    traceDone_ = std::move(done);
    traceCompact_ = compact;
  }

 private:
  std::span<uint8_t, modules::kCollectionSizeBytes> Collection() {
    return std::span<uint8_t, modules::kCollectionSizeBytes>(block_.get(),
                                                             modules::kCollectionSizeBytes);
  }

  RoutineResult Run(uint16_t index, bool update, uint32_t switches, uint32_t argument) {
    RoutineResult r;
    uint64_t start = 0;
    modules::RoutineCall routine =
        modules::FlashRoutineCall(system_, ModuleAt(index), update, switches, argument);
    routine.beforeRoutine = [&] {
      start = NowNs();
      machine_->SetTrace(trace_, traceCompact_);
    };
    routine.afterRoutine = [&](const modules::ModuleCallResult&) {
      machine_->SetTrace(nullptr);
      r.virtualNs = NowNs() - start;
    };
    const modules::ModuleCallResult call = modules::CallRoutine(system_, routine).call;
    r.ax = call.ax;
    r.returned = call.Ok();
    r.failure = call.execution.detail;
    return r;
  }

  static constexpr uint32_t kCodeAddress = 0x7000;  // below the conventional memory handed out
  struct AlignedFree {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<platform::SimulatedMachine> machine_;
  std::unique_ptr<uint8_t, AlignedFree> block_;
  modules::ModuleSystem system_;
  std::vector<Progress> progress_;
  std::FILE* trace_ = nullptr;
  std::function<bool()> traceDone_;
  bool traceCompact_ = false;
  std::string error_;
};

}  // namespace vortline::testing

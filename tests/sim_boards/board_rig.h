// A simulated machine on a named board with the module system started over a private,
// page-aligned copy of the built-in collection: what the board tests run modules against.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "modules/builtin_store.h"
#include "modules/detection.h"
#include "modules/invocation.h"
#include "modules/module_system.h"
#include "platform/machine_factory.h"
#include "platform/sim/boards/chipset_board.h"
#include "platform/simulated/simulated_machine.h"

namespace vortline::testing {

struct AlignedFree {
  void operator()(uint8_t* p) const { std::free(p); }
};

class BoardRig {
 public:
  explicit BoardRig(const std::string& board, const std::string& part = "SST39SF020A",
                    uint32_t partSizeBytes = 0x40000)
      : BoardRig(board, part, std::vector<uint8_t>(partSizeBytes, 0xFF)) {}
  // The part holding `contents` (exactly its size).
  BoardRig(const std::string& board, const std::string& part, std::vector<uint8_t> contents,
           std::vector<std::string> faults = {}) {
    platform::MachineDescription d = platform::DefaultMachineDescription();
    d.board = board;
    d.parts[0].name = part;
    d.parts[0].contents = std::move(contents);
    d.parts[0].faults = std::move(faults);
    std::string error;
    machine_ = platform::SimulatedMachine::CreateDetached(std::move(d), error);
    EXPECT_NE(machine_, nullptr) << error;
    block_.reset(static_cast<uint8_t*>(std::aligned_alloc(4096, 36864)));
    std::memcpy(block_.get(), modules::ModuleCollection().data(), modules::kCollectionSizeBytes);
    EXPECT_TRUE(modules::StartModuleSystem(system_, *machine_, Collection(), error)) << error;
  }

  platform::SimulatedMachine& Machine() { return *machine_; }
  // Replaces the collection's bytes in place (the block stays shared with the machine).
  void LoadCollection(const std::vector<uint8_t>& bytes) {
    std::memcpy(block_.get(), bytes.data(), modules::kCollectionSizeBytes);
  }
  modules::ModuleSystem& System() { return system_; }
  sim::ChipsetBoard& Board() { return *dynamic_cast<sim::ChipsetBoard*>(machine_->GetBoard()); }
  sim::PciFunction& Function(uint8_t bus, uint8_t dev, uint8_t fn) {
    return *machine_->Core().Pci().Find({bus, dev, fn});
  }
  std::span<uint8_t, modules::kCollectionSizeBytes> Collection() {
    return std::span<uint8_t, modules::kCollectionSizeBytes>(block_.get(),
                                                             modules::kCollectionSizeBytes);
  }
  // Offset of the module at chain index `index`.
  modules::ModuleRef ModuleAt(uint16_t index) {
    return modules::FindModule(Collection(), index)->offset;
  }

  // Start-up detection as the driver runs it.
  void Detect(const modules::DetectionInputs& inputs = {}) {
    modules::IdentifyBridges(system_, inputs);
    modules::DetectModules(system_, modules::DetectMode::DetectAll, inputs);
  }
  // Selects and binds the chipset module at `index`.
  modules::ModuleRef Select(uint16_t index) {
    const modules::ModuleRef m = ModuleAt(index);
    modules::BindModule(system_, m, 0x333);
    system_.selection.selectedChipset = m;
    system_.selection.chipsetFound = true;
    return m;
  }
  // Write-path control inside the caller's bracket: interrupts go off before opening and
  // come back after closing.
  modules::ModuleCallResult WritePath(uint32_t argument) {
    const modules::ModuleRef m = system_.selection.selectedChipset;
    if (argument == modules::kWritePathOpen) machine_->DisableInterrupts();
    auto r = modules::CallModule(system_, modules::HeaderOf(system_, m).entryA, m, argument);
    if (argument == modules::kWritePathClose) machine_->EnableInterrupts();
    return r;
  }
  modules::ModuleCallResult BoardControl(uint32_t argument) {
    const modules::ModuleRef m = system_.selection.selectedChipset;
    return modules::CallModule(system_, modules::HeaderOf(system_, m).entryB, m, argument);
  }

 private:
  std::unique_ptr<platform::SimulatedMachine> machine_;
  std::unique_ptr<uint8_t, AlignedFree> block_;
  modules::ModuleSystem system_;
};

}  // namespace vortline::testing

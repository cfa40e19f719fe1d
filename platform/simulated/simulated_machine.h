// The Machine over the simulated PC: low-megabyte RAM, the PC core (bus, clock, PCI, CMOS),
// the board's chipset, the flash parts at the top of the address space, and the x86 executor
// that runs foreign code against them.
//
// Physical mappings are one to one (the simulated host's documented fallback); "refuse
// mappings" makes MapPhysical report refusal so the caller's fallback path runs. "Allocation
// fails" makes AllocateShared and AllocateConventional fail, for the memory-shortage path.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/cpu/executor.h"
#include "platform/cpu/guest_bus.h"
#include "platform/dpmi/dpmi_services.h"
#include "platform/machine/machine.h"
#include "platform/sim/boards/board.h"
#include "platform/sim/boards/it8888.h"
#include "platform/sim/flash/flash_part.h"
#include "platform/sim/pc_core.h"
#include "platform/simulated/held_machine.h"
#include "platform/simulated/machine_directory.h"

namespace vortline::platform {

// The strict-protocol record as the end of a trace shows it: the count of each phase (listed
// and only counted entries), the write-path phase first, then every entry with its phase.
void WriteProtocolRecord(std::FILE* file, const sim::Bus& bus);

class SimulatedMachine final : public Machine, private cpu::GuestBus {
 public:
  // Builds the machine a description asks for; null with a one-line reason when it cannot.
  static std::unique_ptr<SimulatedMachine> Create(MachineDescription description,
                                                  std::string& error);
  // A machine that lives in memory alone (the module SDK's runs, test rigs): built from
  // `description` without a directory, so nothing is read from or kept on disk (Persist
  // refuses). Its error lines name "the machine" where a directory's would name machine.json.
  static std::unique_ptr<SimulatedMachine> CreateDetached(MachineDescription description,
                                                          std::string& error);
  ~SimulatedMachine() override;

  uint8_t Read8(uint32_t address) override;
  uint16_t Read16(uint32_t address) override;
  uint32_t Read32(uint32_t address) override;
  void Write8(uint32_t address, uint8_t value) override;
  void Write16(uint32_t address, uint16_t value) override;
  void Write32(uint32_t address, uint32_t value) override;
  uint8_t* LowMemory() override { return low_; }

  uint8_t In8(uint16_t port) override { return static_cast<uint8_t>(core_.GetBus().In(port, 1)); }
  uint16_t In16(uint16_t port) override {
    return static_cast<uint16_t>(core_.GetBus().In(port, 2));
  }
  uint32_t In32(uint16_t port) override { return core_.GetBus().In(port, 4); }
  void Out8(uint16_t port, uint8_t value) override { core_.GetBus().Out(port, 1, value); }
  void Out16(uint16_t port, uint16_t value) override { core_.GetBus().Out(port, 2, value); }
  void Out32(uint16_t port, uint32_t value) override { core_.GetBus().Out(port, 4, value); }
  // The refresh toggle is worked out from the clock unless a trace wants every read.
  uint32_t ReadPortWhile(uint16_t port, uint8_t mask, bool set, uint32_t maxReads) override;

  uint8_t PciFindDevice(uint16_t deviceId, uint16_t vendorId, uint16_t index, uint8_t& bus,
                        uint8_t& devFn) override;
  uint8_t PciWriteConfigDword(uint8_t bus, uint8_t devFn, uint16_t reg, uint32_t value) override;

  void DisableInterrupts() override { SetInterrupts(false); }
  void EnableInterrupts() override { SetInterrupts(true); }
  bool InterruptsEnabled() const override { return interrupts_; }

  uint64_t ReadMsr(uint32_t index) override { return executor_->ReadMsr(index); }
  void WriteMsr(uint32_t index, uint64_t value) override { executor_->WriteMsr(index, value); }

  bool AllocateConventional(uint16_t paragraphs, uint16_t& segment, uint16_t& selector) override;
  void FreeConventional(uint16_t selector) override { dpmi_.FreeConventional(selector); }
  ProtectedVector GetVector(uint8_t interrupt) override { return dpmi_.GetVector(interrupt); }
  void SetVector(uint8_t interrupt, ProtectedVector vector) override {
    dpmi_.SetVector(interrupt, vector);
  }
  bool MapPhysical(uint32_t physical, uint32_t sizeBytes, uint32_t& linear) override;
  void UnmapPhysical(uint32_t linear) override;

  SharedBlock AllocateShared(uint32_t sizeBytes) override;
  void FreeShared(SharedBlock& block) override { dpmi_.FreeShared(block); }
  uint32_t ShareHostBlock(void* host, uint32_t sizeBytes) override {
    return dpmi_.ShareHostBlock(host, sizeBytes);
  }

  ExecuteResult Execute(uint32_t address, Registers& regs,
                        const ExecuteBudget& budget = {}) override;
  uint32_t ServiceEntryAddress() override { return cpu::kServiceEntryAddress; }
  void SetServiceHandler(ServiceHandler handler) override;

  bool ResetRequested() const override { return bus().ResetRequested(); }
  std::string ResetReason() const override { return bus().ResetReason(); }
  // Commits the flash and CMOS files that changed into the held machine directory.
  bool Persist(std::string& error) override;
  // The machine directory this machine was loaded from, held until the machine is destroyed;
  // without one there is nowhere to persist to.
  void HoldDirectory(std::unique_ptr<HeldMachineDirectory> held) { held_ = std::move(held); }

  // For tests and tools: the simulated hardware behind the interface.
  sim::PcCore& Core() { return core_; }
  const cpu::Executor& GetExecutor() const { return *executor_; }
  cpu::Executor& GetExecutor() { return *executor_; }
  sim::Board* GetBoard() { return board_.get(); }
  // The flash parts, in the order machine.json lists them (null past the last).
  sim::It8888* Bridge() { return it8888_.get(); }
  sim::FlashPart* Part(unsigned index) {
    return index < parts_.size() ? parts_[index].get() : nullptr;
  }
  std::string BoardName() const override { return description_.board; }
  // Tests of what happens only on the real board (the advice after a failed write, the rehearsal
  // on a simulated twin) let a simulated machine stand in for one.
  bool IsRealBoard() const override { return standsInForRealBoard_; }
  void StandInForRealBoard() { standsInForRealBoard_ = true; }
  std::string BackupIdentity() const override;
  // Sends the bus trace to `file` (one line per access by foreign code, or the compact form of
  // platform/sim/trace_writer.h); the strict-protocol record is appended when the machine is
  // destroyed.
  void SetTrace(std::FILE* file, bool compact = false);
  void MarkFlashPhase(FlashPhase phase) override;

 private:
  explicit SimulatedMachine(MachineDescription description);
  bool Build(std::string& error);
  bool BuildFlashParts(std::string& error);
  void SetInterrupts(bool on);
  std::string DescriptionName() const;
  const sim::Bus& bus() const { return const_cast<sim::PcCore&>(core_).GetBus(); }

  // cpu::GuestBus
  uint32_t In(uint16_t port, unsigned widthBytes) override;
  void Out(uint16_t port, unsigned widthBytes, uint32_t value) override;
  uint32_t ReadWindow(uint32_t address, unsigned widthBytes) override;
  void WriteWindow(uint32_t address, unsigned widthBytes, uint32_t value) override;
  void SetInterruptFlag(bool enabled) override;
  uint64_t NowNs() const override { return bus().NowNs(); }
  bool StopRequested() const override { return bus().ResetRequested(); }
  Watched WatchedState() const override {
    return {bus().Clock().NowNsAddress(), bus().ResetRequestedAddress()};
  }

  MachineDescription description_;
  uint8_t* low_ = nullptr;
  sim::PcCore core_;
  std::unique_ptr<sim::Board> board_;
  std::vector<std::unique_ptr<sim::FlashPart>> parts_;
  std::unique_ptr<sim::It8888> it8888_;  // present when the machine has two parts
  std::unique_ptr<cpu::Executor> executor_;
  DpmiServices dpmi_;
  bool interrupts_ = true;
  bool standsInForRealBoard_ = false;
  std::FILE* trace_ = nullptr;
  std::unique_ptr<HeldMachineDirectory> held_;
};

}  // namespace vortline::platform

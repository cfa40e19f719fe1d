// The Machine over the real PC under Linux, for a user who flashes the board the program runs
// on. Foreign code still runs in the x86 executor; what it reaches is real:
//   - the ROM window (0xFFF00000) and the register window (0xFFB00000), mapped from /dev/mem;
//   - I/O ports through iopl(3), except PCI configuration mechanism #1 (0xCF8/0xCFC-0xCFF),
//     which is decoded here and carried out through the kernel's device files (pci_sysfs.h),
//     and the PCI BIOS find-device call, answered from the kernel's list of functions;
//   - model-specific registers through /dev/cpu/N/msr of the CPU the process is pinned to;
//   - CMOS on 0x70/0x71, the reset control port, every other port, as plain in/out.
// The low megabyte is the process's own: the running BIOS (0xC0000-0xFFFFF) is copied in
// from /dev/mem at start, and the text buffer, the BIOS data area and conventional memory
// stay private, so the console never writes into the board's video memory.
//
// What a user-space process cannot do, and how this machine stands in for it:
//   - Clear the processor's interrupt flag: CLI/STI fault in user space (Linux 5.5 and later
//     grant iopl(3) port access without the flag). While the system or module code has
//     "interrupts off", the process runs at a real-time priority (SCHED_FIFO) on its one CPU,
//     so no ordinary process preempts it; hardware interrupts, kernel threads of higher
//     priority, page faults and the firmware's own system management mode still run between
//     its accesses. (Its memory is not locked: the emulator reserves a translation buffer far
//     larger than it uses, which locking would have to make resident.)
//   - Keep the kernel's hands off the RTC: the kernel's RTC driver also uses 0x70/0x71.
//   - Survive a reset: a module's reset restarts the board; the run never comes back.
// Delay counts the board's own refresh toggle (port 0x61 bit 4): real time.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "platform/cpu/executor.h"
#include "platform/cpu/guest_bus.h"
#include "platform/dpmi/dpmi_services.h"
#include "platform/host/board_check.h"
#include "platform/host/pci_sysfs.h"
#include "platform/host/physical_memory.h"
#include "platform/machine/machine.h"

namespace vortline::platform::host {

// The kernel command-line word without which the real machine is refused.
inline constexpr const char* kHostKernelArgument = "vortline.host=1";

// Where the machine finds the kernel's interfaces; tests point them elsewhere.
struct HostPaths {
  std::string kernelCommandLine = "/proc/cmdline";
  std::string memoryDevice = "/dev/mem";
  std::string pciDevices = "/sys/bus/pci/devices";
  std::string msrDeviceDirectory = "/dev/cpu";
  BoardPaths board;
};

// True when the whitespace-separated words of `commandLine` include `word`.
bool CommandLineHasWord(const std::string& commandLine, const std::string& word);

// The kernel argument, checked before anything else; false with the line that says it is missing.
bool HostKernelArgumentGiven(const HostPaths& paths, std::string& error);
// Root, checked after the board's checks (which read only the kernel's files, as any user may).
bool HostMachineRunsAsRoot(const HostPaths& paths, std::string& error);

class HostMachine final : public Machine, private cpu::GuestBus {
 public:
  // Null with a one-line reason naming what is missing, or the refusal of the board with its
  // exit status in `refusalStatus` (else left alone); nothing of the board has been touched
  // then (no port, no window access, no PCI write).
  static std::unique_ptr<HostMachine> Open(const HostPaths& paths, const HostOptions& options,
                                           std::string& error, int& refusalStatus);
  static std::unique_ptr<HostMachine> Open(const HostPaths& paths, std::string& error) {
    int ignored = 0;
    return Open(paths, {}, error, ignored);
  }
  // What the board check found that the user should read before the run goes on.
  const std::vector<std::string>& BoardNotes() const { return board_.notes; }
  ~HostMachine() override;

  uint8_t Read8(uint32_t address) override { return static_cast<uint8_t>(ReadAny(address, 1)); }
  uint16_t Read16(uint32_t address) override { return static_cast<uint16_t>(ReadAny(address, 2)); }
  uint32_t Read32(uint32_t address) override { return ReadAny(address, 4); }
  void Write8(uint32_t address, uint8_t value) override { WriteAny(address, 1, value); }
  void Write16(uint32_t address, uint16_t value) override { WriteAny(address, 2, value); }
  void Write32(uint32_t address, uint32_t value) override { WriteAny(address, 4, value); }
  uint8_t* LowMemory() override { return low_; }

  uint8_t In8(uint16_t port) override { return static_cast<uint8_t>(In(port, 1)); }
  uint16_t In16(uint16_t port) override { return static_cast<uint16_t>(In(port, 2)); }
  uint32_t In32(uint16_t port) override { return In(port, 4); }
  void Out8(uint16_t port, uint8_t value) override { Out(port, 1, value); }
  void Out16(uint16_t port, uint16_t value) override { Out(port, 2, value); }
  void Out32(uint16_t port, uint32_t value) override { Out(port, 4, value); }

  uint8_t PciFindDevice(uint16_t deviceId, uint16_t vendorId, uint16_t index, uint8_t& bus,
                        uint8_t& devFn) override;
  uint8_t PciWriteConfigDword(uint8_t bus, uint8_t devFn, uint16_t reg, uint32_t value) override;

  void DisableInterrupts() override { SetInterruptFlag(false); }
  void EnableInterrupts() override { SetInterruptFlag(true); }
  bool InterruptsEnabled() const override { return interrupts_; }

  uint64_t ReadMsr(uint32_t index) override;
  void WriteMsr(uint32_t index, uint64_t value) override;

  bool AllocateConventional(uint16_t paragraphs, uint16_t& segment, uint16_t& selector) override {
    return dpmi_.AllocateConventional(paragraphs, segment, selector);
  }
  void FreeConventional(uint16_t selector) override { dpmi_.FreeConventional(selector); }
  ProtectedVector GetVector(uint8_t interrupt) override { return dpmi_.GetVector(interrupt); }
  void SetVector(uint8_t interrupt, ProtectedVector vector) override {
    dpmi_.SetVector(interrupt, vector);
  }
  // The windows are mapped at start; their linear addresses are the physical ones, as the
  // modules that reach the register range by its physical address need.
  bool MapPhysical(uint32_t physical, uint32_t, uint32_t& linear) override {
    linear = physical;
    return true;
  }
  void UnmapPhysical(uint32_t) override {}

  SharedBlock AllocateShared(uint32_t sizeBytes) override {
    return dpmi_.AllocateShared(sizeBytes);
  }
  void FreeShared(SharedBlock& block) override { dpmi_.FreeShared(block); }
  uint32_t ShareHostBlock(void* host, uint32_t sizeBytes) override {
    return dpmi_.ShareHostBlock(host, sizeBytes);
  }

  ExecuteResult Execute(uint32_t address, Registers& regs,
                        const ExecuteBudget& budget = {}) override;
  uint32_t ServiceEntryAddress() override { return cpu::kServiceEntryAddress; }
  void SetServiceHandler(ServiceHandler handler) override;

  std::string BoardName() const override {
    return board_.board != nullptr ? board_.board->name : "unknown-board";
  }
  bool IsRealBoard() const override { return true; }
  bool ChipsetModuleAllowed() const override { return board_.chipsetModuleAllowed; }
  bool WritePathTook(bool open, std::string& error) override;

  // sync(2), then a short pause for the disks to write their caches: the board's reset gives
  // the running kernel no chance to unmount anything.
  void PrepareForReset() override;

  // A reset of the real board ends the process with it; nothing is ever pending.
  bool ResetRequested() const override { return false; }
  std::string ResetReason() const override { return {}; }
  // The flash part and CMOS are the board's own: nothing to write back.
  bool Persist(std::string&) override { return true; }

 private:
  HostMachine() = default;
  bool Build(const HostPaths& paths, std::string& error);
  // A PCI configuration write the kernel refused during the last module call, as a failure.
  void FailOnRefusedPciWrite(ExecuteResult& result, uint32_t address);
  uint32_t ReadAny(uint32_t address, unsigned widthBytes);
  void WriteAny(uint32_t address, unsigned widthBytes, uint32_t value);
  // Model-specific registers of the CPU this process runs on; false when they cannot be
  // reached (the reason is kept in msrError_).
  bool ReadProcessorMsr(uint32_t index, uint64_t& value);
  bool WriteProcessorMsr(uint32_t index, uint64_t value);

  // cpu::GuestBus
  uint32_t In(uint16_t port, unsigned widthBytes) override;
  void Out(uint16_t port, unsigned widthBytes, uint32_t value) override;
  uint32_t ReadWindow(uint32_t address, unsigned widthBytes) override;
  void WriteWindow(uint32_t address, unsigned widthBytes, uint32_t value) override;
  void SetInterruptFlag(bool enabled) override;
  uint64_t NowNs() const override;
  bool StopRequested() const override { return false; }

  uint8_t* low_ = nullptr;
  PhysicalMemory memory_;
  SysfsPci pci_;
  std::unique_ptr<ConfigMechanism1> config_;
  HostBoardCheck board_;
  std::unique_ptr<cpu::Executor> executor_;
  DpmiServices dpmi_;
  bool interrupts_ = true;
  int cpu_ = 0;
  std::string msrPath_;
  int msrFile_ = -1;  // opened on first use
  std::string msrError_;
};

}  // namespace vortline::platform::host

// The real PC under Linux: checks, windows, ports, PCI through the kernel, MSRs, and the
// stand-in for the interrupt flag.
#include "platform/host/host_machine.h"

#include <fcntl.h>
#include <sched.h>
#include <sys/io.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include "platform/text/hex.h"

namespace vortline::platform::host {
namespace {

constexpr uint32_t kPageBytes = 0x1000;
// The part of the low megabyte copied from the board: option ROMs and the running BIOS.
constexpr uint32_t kBiosAreaAddress = 0xC0000;
// The model-specific registers module code may change (the fixed-range MTRRs of the AMD
// chipset module); they are handed to and taken back from the executor around every call.
constexpr uint32_t kModuleMsrFirst = 0x268;
constexpr uint32_t kModuleMsrCount = 8;
// Real-time priority while "interrupts are off": above every ordinary process, below the
// kernel's own per-CPU threads (migration, watchdog at 99) and its interrupt threads (50).
constexpr int kBracketPriority = 40;

using text::Hex;

}  // namespace

bool CommandLineHasWord(const std::string& commandLine, const std::string& word) {
  std::istringstream words(commandLine);
  for (std::string w; words >> w;) {
    if (w == word) return true;
  }
  return false;
}

bool HostKernelArgumentGiven(const HostPaths& paths, std::string& error) {
  std::ifstream file(paths.kernelCommandLine);
  std::stringstream text;
  text << file.rdbuf();
  if (!file || !CommandLineHasWord(text.str(), kHostKernelArgument)) {
    error = std::string("VORTLINE_MACHINE=host is refused: the kernel command line (") +
            paths.kernelCommandLine + ") does not carry " + kHostKernelArgument +
            ", so this board's firmware was not meant to be touched";
    return false;
  }
  return true;
}

bool HostMachineRunsAsRoot(const HostPaths& paths, std::string& error) {
  if (::geteuid() != 0) {
    error = "VORTLINE_MACHINE=host needs root: port access and " + paths.memoryDevice +
            " are not open to user " + std::to_string(::geteuid());
    return false;
  }
  return true;
}

std::unique_ptr<HostMachine> HostMachine::Open(const HostPaths& paths, const HostOptions& options,
                                               std::string& error, int& refusalStatus) {
  if (!HostKernelArgumentGiven(paths, error)) return nullptr;
  std::unique_ptr<HostMachine> machine(new HostMachine());
  // The board is judged from the kernel's files before anything of it is mapped or written.
  if (!machine->pci_.Open(paths.pciDevices, error)) return nullptr;
  machine->board_ = CheckHostBoard(paths.board, machine->pci_, options);
  if (machine->board_.refusalStatus != 0) {
    error = machine->board_.refusal;
    refusalStatus = machine->board_.refusalStatus;
    return nullptr;
  }
  if (!HostMachineRunsAsRoot(paths, error) || !machine->Build(paths, error)) return nullptr;
  return machine;
}

bool HostMachine::Build(const HostPaths& paths, std::string& error) {
  low_ = static_cast<uint8_t*>(std::aligned_alloc(kPageBytes, kLowMemorySizeBytes));
  if (low_ == nullptr) {
    error = "cannot allocate the machine's memory";
    return false;
  }
  std::memset(low_, 0, kLowMemorySizeBytes);
  if (!memory_.Open(paths.memoryDevice, error) ||
      !memory_.MapWindow(kRomWindowAddress, kPhysicalWindowSizeBytes, "the ROM window", error) ||
      !memory_.MapWindow(kRegisterWindowAddress, kPhysicalWindowSizeBytes, "the register window",
                         error) ||
      !memory_.Copy(kBiosAreaAddress, low_ + kBiosAreaAddress,
                    kLowMemorySizeBytes - kBiosAreaAddress, error)) {
    return false;
  }
  config_ = std::make_unique<ConfigMechanism1>(pci_);
  if (::iopl(3) != 0) {
    error = std::string("port access is refused (iopl: ") + std::strerror(errno) +
            "); it needs root, and a kernel in lockdown (Secure Boot) refuses it";
    return false;
  }
  // One CPU for the whole run: the model-specific registers module code changes are that
  // CPU's, and the real-time bracket keeps the run there.
  cpu_ = ::sched_getcpu();
  if (cpu_ < 0) cpu_ = 0;
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(cpu_, &one);
  ::sched_setaffinity(0, sizeof one, &one);
  msrPath_ = paths.msrDeviceDirectory + "/" + std::to_string(cpu_) + "/msr";
  executor_ = cpu::Executor::Create(*this, low_, error);
  if (executor_ == nullptr) return false;
  dpmi_.Attach(low_, *executor_);
  return true;
}

HostMachine::~HostMachine() {
  SetInterruptFlag(true);
  executor_.reset();
  if (msrFile_ >= 0) ::close(msrFile_);
  std::free(low_);
}

// --- memory ----------------------------------------------------------------------------------

uint32_t HostMachine::ReadAny(uint32_t address, unsigned widthBytes) {
  if (IsPhysicalWindowAddress(address)) return ReadWindow(address, widthBytes);
  return dpmi_.Read(address, widthBytes);
}

void HostMachine::WriteAny(uint32_t address, unsigned widthBytes, uint32_t value) {
  if (IsPhysicalWindowAddress(address)) return WriteWindow(address, widthBytes, value);
  dpmi_.Write(address, widthBytes, value);
}

uint32_t HostMachine::ReadWindow(uint32_t address, unsigned widthBytes) {
  uint32_t value = 0;
  if (memory_.Read(address, widthBytes, value)) return value;
  return widthBytes >= 4 ? 0xFFFFFFFFu : (1u << (8 * widthBytes)) - 1;
}

void HostMachine::WriteWindow(uint32_t address, unsigned widthBytes, uint32_t value) {
  memory_.Write(address, widthBytes, value);
}

// --- ports -----------------------------------------------------------------------------------

uint32_t HostMachine::In(uint16_t port, unsigned widthBytes) {
  uint32_t value = 0;
  if (config_->In(port, widthBytes, value)) return value;
  switch (widthBytes) {
    case 1:
      return ::inb(port);
    case 2:
      return ::inw(port);
    default:
      return ::inl(port);
  }
}

void HostMachine::Out(uint16_t port, unsigned widthBytes, uint32_t value) {
  if (config_->Out(port, widthBytes, value)) return;
  switch (widthBytes) {
    case 1:
      ::outb(static_cast<uint8_t>(value), port);
      break;
    case 2:
      ::outw(static_cast<uint16_t>(value), port);
      break;
    default:
      ::outl(value, port);
      break;
  }
}

uint8_t HostMachine::PciFindDevice(uint16_t deviceId, uint16_t vendorId, uint16_t index,
                                   uint8_t& bus, uint8_t& devFn) {
  const PciFunction* found = pci_.Find(vendorId, deviceId, index);
  if (found == nullptr) return kPciDeviceNotFound;
  bus = found->bus;
  devFn = found->DevFn();
  return kPciSuccessful;
}

uint8_t HostMachine::PciWriteConfigDword(uint8_t bus, uint8_t devFn, uint16_t reg, uint32_t value) {
  if (reg > 0xFC || (reg & 3) != 0) return 0x87;  // BAD_REGISTER_NUMBER
  if (!pci_.Write(bus, devFn, static_cast<uint8_t>(reg), 4, value)) return 0x88;  // SET_FAILED
  return kPciSuccessful;
}

bool HostMachine::WritePathTook(bool open, std::string& error) {
  if (board_.board == nullptr) return true;  // no row: nothing known to read back
  const sim::WriteEnableRegister& we = board_.board->writeEnable;
  const uint8_t value =
      we.space == sim::WriteEnableRegister::Space::IoPort
          ? ::inb(we.reg)
          : static_cast<uint8_t>(pci_.Read(board_.southBridge.bus, board_.southBridge.DevFn(),
                                           static_cast<uint8_t>(we.reg), 1));
  error = WriteEnableMismatch(board_, value, open);
  return error.empty();
}

void HostMachine::PrepareForReset() {
  std::fflush(stdout);
  std::fflush(stderr);
  ::sync();
  timespec pause{1, 0};
  while (::nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

// --- processor state -------------------------------------------------------------------------

void HostMachine::SetInterruptFlag(bool enabled) {
  if (enabled == interrupts_) return;
  interrupts_ = enabled;
  sched_param param{};
  param.sched_priority = enabled ? 0 : kBracketPriority;
  // Refused (no CAP_SYS_NICE, RT throttling configured away): the bracket is then only
  // the pinning and the locked memory.
  ::sched_setscheduler(0, enabled ? SCHED_OTHER : SCHED_FIFO, &param);
}

uint64_t HostMachine::NowNs() const {
  timespec now{};
  ::clock_gettime(CLOCK_MONOTONIC, &now);
  return uint64_t(now.tv_sec) * 1'000'000'000u + uint64_t(now.tv_nsec);
}

bool HostMachine::ReadProcessorMsr(uint32_t index, uint64_t& value) {
  if (msrFile_ < 0 && msrError_.empty()) {
    msrFile_ = ::open(msrPath_.c_str(), O_RDWR | O_CLOEXEC);
    if (msrFile_ < 0) {
      msrError_ = msrPath_ + ": " + std::strerror(errno) + " (is the msr kernel module loaded?)";
    }
  }
  if (msrFile_ < 0) return false;
  return ::pread(msrFile_, &value, sizeof value, index) == sizeof value;
}

bool HostMachine::WriteProcessorMsr(uint32_t index, uint64_t value) {
  uint64_t ignored = 0;
  if (msrFile_ < 0 && !ReadProcessorMsr(index, ignored)) return false;
  return ::pwrite(msrFile_, &value, sizeof value, index) == sizeof value;
}

uint64_t HostMachine::ReadMsr(uint32_t index) {
  uint64_t value = 0;
  if (ReadProcessorMsr(index, value)) return value;
  return executor_->ReadMsr(index);
}

void HostMachine::WriteMsr(uint32_t index, uint64_t value) {
  if (!WriteProcessorMsr(index, value)) executor_->WriteMsr(index, value);
}

// --- foreign code ----------------------------------------------------------------------------

// The executor's processor has its own model-specific registers. Around every call the ones
// module code may change are loaded from this CPU and those it changed are written back, so a
// change reaches the processor when the routine returns (the one chipset module that uses them
// opens the write path in one routine and programs in the next).
ExecuteResult HostMachine::Execute(uint32_t address, Registers& regs, const ExecuteBudget& budget) {
  std::array<uint64_t, kModuleMsrCount> before{};
  std::array<bool, kModuleMsrCount> loaded{};
  for (uint32_t i = 0; i < kModuleMsrCount; ++i) {
    loaded[i] = ReadProcessorMsr(kModuleMsrFirst + i, before[i]);
    if (loaded[i])
      executor_->WriteMsr(kModuleMsrFirst + i, before[i]);
    else
      before[i] = executor_->ReadMsr(kModuleMsrFirst + i);
  }
  bool interrupts = interrupts_;
  pci_.TakeRefusedWrite();
  ExecuteResult result = executor_->Call(address, regs, interrupts, budget);
  SetInterruptFlag(interrupts);
  FailOnRefusedPciWrite(result, address);
  for (uint32_t i = 0; i < kModuleMsrCount; ++i) {
    const uint32_t index = kModuleMsrFirst + i;
    const uint64_t after = executor_->ReadMsr(index);
    if (after == before[i]) continue;
    if (!loaded[i] || !WriteProcessorMsr(index, after)) {
      if (result.Ok()) {
        result = ExecuteResult{ExecuteStatus::GuestFault, address,
                               "module code changed model-specific register " + Hex(index) +
                                   ", which cannot reach the processor: " +
                                   (msrError_.empty() ? msrPath_ + ": write refused" : msrError_)};
      }
    }
  }
  return result;
}

void HostMachine::FailOnRefusedPciWrite(ExecuteResult& result, uint32_t address) {
  std::string refused = pci_.TakeRefusedWrite();
  if (refused.empty() || !result.Ok()) return;
  result = ExecuteResult{ExecuteStatus::GuestFault, address,
                         "a PCI configuration write of module code failed: " + refused};
}

void HostMachine::SetServiceHandler(ServiceHandler handler) {
  executor_->SetServiceHandler(std::move(handler));
}

}  // namespace vortline::platform::host

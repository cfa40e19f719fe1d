// What the system sees of a PC: the one door to the machine. System code (driver, modules,
// update, image, ui) reaches memory, ports, PCI BIOS, interrupt flag, model-specific registers,
// the DPMI-like services and foreign-code execution through this interface and nothing else.
//
// Addresses are 32-bit linear = physical. The low megabyte, the ROM window (0xFFF00000) and the
// register window (0xFFB00000) are always present; blocks the system shares with foreign code
// (module collection, buffers, scratch area) are given guest addresses by ShareHostBlock or
// AllocateShared, so module code and the system see the same bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace vortline::platform {

inline constexpr uint32_t kLowMemorySizeBytes = 0x100000;
inline constexpr uint32_t kTextBufferAddress = 0xB8000;
inline constexpr uint32_t kBiosSegmentAddress = 0xF0000;
inline constexpr uint32_t kRomWindowAddress = 0xFFF00000;
inline constexpr uint32_t kRegisterWindowAddress = 0xFFB00000;
inline constexpr uint32_t kPhysicalWindowSizeBytes = 0x100000;

// The eight general registers and the flags of a foreign-code call.
struct Registers {
  uint32_t eax = 0;
  uint32_t ebx = 0;
  uint32_t ecx = 0;
  uint32_t edx = 0;
  uint32_t esi = 0;
  uint32_t edi = 0;
  uint32_t ebp = 0;
  uint32_t esp = 0;  // ignored on entry: foreign code always runs on the machine's own stack
  uint32_t eflags = 0x2;
  bool operator==(const Registers&) const = default;
};

enum class ExecuteStatus {
  Returned,        // the routine came back to its caller
  InvalidOpcode,   // an instruction the processor does not know
  UnmappedMemory,  // an access outside every mapped range
  GuestFault,      // any other processor exception
  BudgetExceeded,  // ran past its instruction or virtual-time budget
  MachineReset,    // the board was reset while the code ran
};

struct ExecuteResult {
  ExecuteStatus status = ExecuteStatus::Returned;
  uint32_t address = 0;  // where the code stopped (faulting instruction or access)
  std::string detail;    // one line for the user, empty when Returned
  bool Ok() const { return status == ExecuteStatus::Returned; }
};

// Budget of one Execute call. Instructions are counted in translated blocks (a block is at
// least one instruction), virtual time on the machine's clock. Code that runs without touching
// the bus (no port or window access, no service that lets time pass) never reaches its
// virtual-time budget, so it has a block budget of its own, counted from its last bus access:
// far more than any loop over a megabyte of memory, reached by `jmp $` in well under a second.
// Code the caller recognised, by its bytes, as built into the program: a call that starts in it
// may run on a faster engine of the machine's own while it stays inside it (see
// platform/cpu/executor.h). Empty: nothing is vouched for.
struct TrustedCode {
  uint32_t address = 0;
  uint32_t sizeBytes = 0;
};

struct ExecuteBudget {
  uint64_t maxBlocks = 2'000'000'000;
  uint64_t maxVirtualNs = 600'000'000'000;  // ten minutes of simulated time
  uint64_t maxBlocksWithoutBus = 20'000'000;
  TrustedCode trustedCode;
};

// A protected-mode interrupt vector (DPMI 0x0204/0x0205).
struct ProtectedVector {
  uint16_t selector = 0;
  uint32_t offset = 0;
  bool operator==(const ProtectedVector&) const = default;
};

// A block of memory shared between the system and foreign code.
struct SharedBlock {
  uint8_t* host = nullptr;
  uint32_t linear = 0;
  uint32_t sizeBytes = 0;
  explicit operator bool() const { return host != nullptr; }
};

// PCI BIOS return codes (AH).
inline constexpr uint8_t kPciSuccessful = 0x00;
inline constexpr uint8_t kPciDeviceNotFound = 0x86;

// Called for a service call of foreign code (the service thunk); may change the registers.
using ServiceHandler = std::function<void(Registers&)>;

enum class FlashPhase { Detection, WritePathOpen, ReadBack };

class Machine {
 public:
  virtual ~Machine() = default;

  // Physical memory, 8/16/32 bits, little-endian.
  virtual uint8_t Read8(uint32_t address) = 0;
  virtual uint16_t Read16(uint32_t address) = 0;
  virtual uint32_t Read32(uint32_t address) = 0;
  virtual void Write8(uint32_t address, uint8_t value) = 0;
  virtual void Write16(uint32_t address, uint16_t value) = 0;
  virtual void Write32(uint32_t address, uint32_t value) = 0;
  // Direct view of the low megabyte (RAM: running BIOS, text buffer, conventional memory).
  virtual uint8_t* LowMemory() = 0;

  // I/O ports, plain in/out with no added delay.
  virtual uint8_t In8(uint16_t port) = 0;
  virtual uint16_t In16(uint16_t port) = 0;
  virtual uint32_t In32(uint16_t port) = 0;
  virtual void Out8(uint16_t port, uint8_t value) = 0;
  virtual void Out16(uint16_t port, uint16_t value) = 0;
  virtual void Out32(uint16_t port, uint32_t value) = 0;
  // Reads `port` while its bits `mask` read nonzero == `set`, at most `maxReads` times, and
  // returns the reads made (the last one differed unless it is `maxReads`). A machine whose
  // port is a known function of its clock may work the reads out instead of making them, as
  // long as they take the same time and end the same way.
  virtual uint32_t ReadPortWhile(uint16_t port, uint8_t mask, bool set, uint32_t maxReads) {
    for (uint32_t reads = 1; reads <= maxReads; ++reads) {
      if (((In8(port) & mask) != 0) != set) return reads;
    }
    return maxReads;
  }

  // PCI BIOS (interrupt 0x1A): 0xB102 find device and 0xB10D write configuration dword.
  // Both return AH; find fills bus (BH) and device/function (BL).
  virtual uint8_t PciFindDevice(uint16_t deviceId, uint16_t vendorId, uint16_t index, uint8_t& bus,
                                uint8_t& devFn) = 0;
  virtual uint8_t PciWriteConfigDword(uint8_t bus, uint8_t devFn, uint16_t reg, uint32_t value) = 0;

  // The processor's interrupt flag; foreign code starts with it and may change it.
  virtual void DisableInterrupts() = 0;
  virtual void EnableInterrupts() = 0;
  virtual bool InterruptsEnabled() const = 0;

  // Model-specific registers of the processor that runs foreign code.
  virtual uint64_t ReadMsr(uint32_t index) = 0;
  virtual void WriteMsr(uint32_t index, uint64_t value) = 0;

  // DPMI 0x0100 / 0x0101: conventional memory below 1 MB, in paragraphs.
  virtual bool AllocateConventional(uint16_t paragraphs, uint16_t& segment, uint16_t& selector) = 0;
  virtual void FreeConventional(uint16_t selector) = 0;

  // DPMI 0x0204 / 0x0205: protected-mode interrupt vectors.
  virtual ProtectedVector GetVector(uint8_t interrupt) = 0;
  virtual void SetVector(uint8_t interrupt, ProtectedVector vector) = 0;

  // DPMI 0x0800 / 0x0801. Returns false when the host refuses the mapping; the caller then uses
  // the physical address itself, which this machine maps one to one.
  virtual bool MapPhysical(uint32_t physical, uint32_t sizeBytes, uint32_t& linear) = 0;
  virtual void UnmapPhysical(uint32_t linear) = 0;

  // Memory the system shares with foreign code. AllocateShared returns an empty block when the
  // machine has no memory to give (the heap of the program); its blocks hold data that foreign
  // code reads and writes but never executes. ShareHostBlock maps an existing
  // page-aligned host block (the module collection in the program's data) and returns its guest
  // linear address; calling it again for the same block returns the same address.
  virtual SharedBlock AllocateShared(uint32_t sizeBytes) = 0;
  virtual void FreeShared(SharedBlock& block) = 0;
  virtual uint32_t ShareHostBlock(void* host, uint32_t sizeBytes) = 0;

  // Runs foreign code as a flat 32-bit near call at `address` with `regs` (ESP is the
  // machine's). On return `regs` holds the registers as the code left them.
  virtual ExecuteResult Execute(uint32_t address, Registers& regs,
                                const ExecuteBudget& budget = {}) = 0;
  // The address foreign code calls to reach the system's services, and who serves them.
  virtual uint32_t ServiceEntryAddress() = 0;
  virtual void SetServiceHandler(ServiceHandler handler) = 0;

  // True once the board has been reset (by foreign code or a port write) or has lost power;
  // the run must end.
  virtual bool ResetRequested() const = 0;
  virtual std::string ResetReason() const = 0;

  // Writes what must outlive the run (flash and CMOS contents) back to where the machine keeps
  // it, atomically. Returns false with a one-line reason when that fails.
  virtual bool Persist(std::string& error) = 0;

  // Whether detection may choose a chipset module for this board by its host bridge's vendor.
  // The real PC allows it only for a board in the board table (or when the user took the risk).
  virtual bool ChipsetModuleAllowed() const { return true; }
  // Called after the chipset module opened (`open`) or closed the write path: whether the
  // board's write enable reads as it should. False with the line that says what it reads.
  virtual bool WritePathTook(bool /*open*/, std::string& /*error*/) { return true; }

  // A short name of the board, for the names of the files kept about it (backups).
  virtual std::string BoardName() const { return "board"; }
  // What tells this machine's backups from those of another machine with the same board: the
  // simulated machine's directory; empty for the real board, which its board name names.
  virtual std::string BackupIdentity() const { return {}; }
  // True for the real PC the program runs on, whose flash part nothing can restore but the
  // program itself; false for a simulated one.
  virtual bool IsRealBoard() const { return false; }

  // Called just before the system asks the chipset module to reset the board. The real PC
  // writes its file systems out first (the reset gives the running system no chance to).
  virtual void PrepareForReset() {}

  // What the system is doing with the flash part from now on. A simulated machine keeps its
  // strict-protocol record per phase: during detection every module's identify sequence reaches
  // the part, so only what happens while the part is being written counts against a module.
  virtual void MarkFlashPhase(FlashPhase /*phase*/) {}
};

}  // namespace vortline::platform

// The Unicorn-backed executor. Unicorn is touched only in this file.
#include "platform/cpu/executor.h"

#include <sys/mman.h>
#include <sys/prctl.h>
#include <unicorn/unicorn.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

#include "platform/cpu/interpreter_run.h"
#include "platform/text/hex.h"

namespace vortline::cpu {
namespace {

constexpr uint32_t kPageBytes = 0x1000;
constexpr uint32_t kEflagsIf = 0x200;
constexpr uint32_t kEflagsReserved = 0x2;

uint32_t RoundUpToPage(uint32_t bytes) {
  return (bytes + kPageBytes - 1) & ~(kPageBytes - 1);
}

// Unicorn 2.0 reserves a buffer for translated code when it starts and ends the whole process
// (exit 1, "Could not allocate dynamic translator buffer") when the kernel refuses it, as
// heuristic overcommit does on a machine with less memory and swap than the buffer. The same
// reservation is asked for first, so that a refusal is a line this run can report. Its default
// is 1 GiB on a 64-bit host and 32 MiB on a 32-bit one; asking a 32-bit board with 64 MB for
// the larger would refuse a program that runs there.
bool TranslationBufferAvailable(std::string& error) {
  constexpr bool k64BitHost = sizeof(void*) == 8;
  constexpr size_t kTranslationBufferBytes = k64BitHost ? size_t{1} << 30 : size_t{32} << 20;
  void* probe = ::mmap(nullptr, kTranslationBufferBytes, PROT_READ | PROT_WRITE | PROT_EXEC,
                       MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (probe == MAP_FAILED) {
    error = std::string("cannot start the x86 emulator: its ") + (k64BitHost ? "1 GiB" : "32 MiB") +
            " buffer for translated code cannot be reserved (" + std::strerror(errno) +
            "); it needs that much memory and swap (or vm.overcommit_memory=1) and no lower "
            "address-space limit";
    return false;
  }
  ::munmap(probe, kTranslationBufferBytes);
  return true;
}

enum class StopReason { None, Budget, Idle, VirtualTime, Reset, Exception, Nested, NoEmulator };

// The registers of the interpreter's CPU state, as the executor's callers see them.
platform::Registers RegistersOf(const CpuState& state) {
  platform::Registers r;
  r.eax = state.r[0];
  r.ecx = state.r[1];
  r.edx = state.r[2];
  r.ebx = state.r[3];
  r.esp = state.r[4];
  r.ebp = state.r[5];
  r.esi = state.r[6];
  r.edi = state.r[7];
  r.eflags = state.eflags;
  return r;
}

}  // namespace

struct Executor::Impl final : InterpreterHost {
  // Unicorn is started when it is first needed (see Start), not with the executor: a run of
  // built-in modules on the interpreter never needs it, and its start costs about 2 MB resident.
  uc_engine* uc = nullptr;
  std::string startFailure;  // why Unicorn could not be started, once it could not
  GuestBus* bus = nullptr;
  uint8_t* lowMemory = nullptr;
  GuestBus::Watched watched;
  Executor* owner = nullptr;
  void* thunkPage = nullptr;
  std::vector<uc_hook> hooks;
  uint32_t nextShared = kSharedAreaBase;
  std::map<uint32_t, uint32_t> codeBlocks;  // guest address -> mapped size, of code blocks
  // Every mapped host block: the interpreter reads them, and Start maps them into Unicorn.
  std::vector<DirectMemory::Block> sharedBlocks;
  Interpreter interpreter;
  Engine engine = Engine::Interpreter;
  bool interpreting = false;  // the interpreter runs the call: Unicorn is not running
  // The guest stack, as MMIO backed by this buffer (see executor.h): plain RAM would be slower,
  // each push or call going through Unicorn 2.0.1's dirty-tracking store path.
  std::vector<uint8_t> stack = std::vector<uint8_t>(kStackSizeBytes);

  // State of the running call. The block hook only counts up to `stopAtBlock`, the earlier of
  // the block budget and the idle budget counted from the last bus access; every check that
  // depends on the machine (its clock, a reset) is made where the machine is touched.
  bool inCall = false;
  uint64_t blocks = 0;
  uint64_t stopAtBlock = 0;
  uint64_t maxBlocks = 0;
  uint64_t maxIdleBlocks = 0;
  uint64_t startNs = 0;
  uint64_t maxVirtualNs = 0;
  StopReason stop = StopReason::None;
  bool stopRaised = false;  // stop != None, for the interpreter to read in place
  uint32_t exceptionNumber = 0;
  uint32_t exceptionEip = 0;
  uint64_t unmappedAddress = 0;
  bool unmappedSeen = false;
  bool toldInterrupts = false;  // what the machine was last told of the interrupt flag
  bool toldKnown = false;
  Executor::Counts counts;  // of finished calls, blocks included

  ~Impl() override {
    if (uc != nullptr) uc_close(uc);
    std::free(thunkPage);
  }

  // Opens Unicorn and gives it the address space and hooks of an executor that started it at
  // once: the low megabyte, the thunk page, the stack and the windows, then every host block
  // mapped now (sharedBlocks; blocks never overlap, so their order does not matter). False,
  // with startFailure set, when that cannot be done; it is not tried again.
  bool Start() {
    if (uc != nullptr) return true;
    if (!startFailure.empty()) return false;
    // Asked again: memory may have gone since Create, and Unicorn ends the process without it.
    if (!TranslationBufferAvailable(startFailure) || !Open(startFailure)) {
      if (uc != nullptr) uc_close(uc);
      uc = nullptr;
      hooks.clear();
      return false;
    }
    ++counts.emulatorStarts;
    return true;
  }

  bool Open(std::string& error) {
    uc_err err = uc_open(UC_ARCH_X86, UC_MODE_32, &uc);
    if (err != UC_ERR_OK) {
      uc = nullptr;
      error = std::string("cannot start the x86 emulator: ") + uc_strerror(err);
      return false;
    }
    const bool mapped =
        uc_mem_map_ptr(uc, 0, platform::kLowMemorySizeBytes, UC_PROT_ALL, lowMemory) == UC_ERR_OK &&
        uc_mem_map_ptr(uc, kThunkPageAddress, kPageBytes, UC_PROT_READ | UC_PROT_EXEC, thunkPage) ==
            UC_ERR_OK &&
        uc_mmio_map(uc, kStackBaseAddress, kStackSizeBytes, &Impl::OnStackRead, this,
                    &Impl::OnStackWrite, this) == UC_ERR_OK &&
        uc_mmio_map(uc, platform::kRomWindowAddress, platform::kPhysicalWindowSizeBytes,
                    &Impl::OnWindowRead<platform::kRomWindowAddress>, this,
                    &Impl::OnWindowWrite<platform::kRomWindowAddress>, this) == UC_ERR_OK &&
        uc_mmio_map(uc, platform::kRegisterWindowAddress, platform::kPhysicalWindowSizeBytes,
                    &Impl::OnWindowRead<platform::kRegisterWindowAddress>, this,
                    &Impl::OnWindowWrite<platform::kRegisterWindowAddress>, this) == UC_ERR_OK;
    if (!mapped) {
      error = "cannot start the x86 emulator: cannot lay out its address space";
      return false;
    }
    for (const DirectMemory::Block& b : sharedBlocks) {
      const uc_err e = uc_mem_map_ptr(uc, b.guest, b.sizeBytes, UC_PROT_ALL, b.host);
      if (e != UC_ERR_OK) {
        error = "cannot start the x86 emulator: cannot map a shared block at " +
                text::Hex(b.guest, 8) + ": " + uc_strerror(e);
        return false;
      }
    }

    auto addHook = [&](int type, void* callback, uint64_t begin, uint64_t end, int extra) {
      uc_hook h = 0;
      const uc_err e = extra != 0 ? uc_hook_add(uc, &h, type, callback, this, begin, end, extra)
                                  : uc_hook_add(uc, &h, type, callback, this, begin, end);
      if (e == UC_ERR_OK) hooks.push_back(h);
      return e == UC_ERR_OK;
    };
    const bool hooked =
        addHook(UC_HOOK_INSN, reinterpret_cast<void*>(&Impl::OnIn), 1, 0, UC_X86_INS_IN) &&
        addHook(UC_HOOK_INSN, reinterpret_cast<void*>(&Impl::OnOut), 1, 0, UC_X86_INS_OUT) &&
        addHook(UC_HOOK_INTR, reinterpret_cast<void*>(&Impl::OnInterrupt), 1, 0, 0) &&
        addHook(UC_HOOK_CODE, reinterpret_cast<void*>(&Impl::OnServiceEntry), kServiceEntryAddress,
                kServiceEntryAddress, 0) &&
        addHook(UC_HOOK_BLOCK, reinterpret_cast<void*>(&Impl::OnBlock), 1, 0, 0) &&
        addHook(UC_HOOK_MEM_READ_UNMAPPED | UC_HOOK_MEM_WRITE_UNMAPPED | UC_HOOK_MEM_FETCH_UNMAPPED,
                reinterpret_cast<void*>(&Impl::OnUnmapped), 1, 0, 0);
    if (!hooked) {
      error = "cannot start the x86 emulator: cannot install its hooks";
      return false;
    }
    return true;
  }

  uint32_t Reg(int id) const {
    uint32_t v = 0;
    uc_reg_read(uc, id, &v);
    return v;
  }
  void SetReg(int id, uint32_t v) { uc_reg_write(uc, id, &v); }

  // Devices judge the interrupt flag only on writes to the windows (a flash part programmed
  // with interrupts on), so it is read from the emulator there and nowhere else.
  // The machine is told only when the flag differs from what it was last told; a service may
  // have told it something of its own, so after one it is told again.
  void SyncInterruptFlag() { SyncInterruptFlag((Reg(UC_X86_REG_EFLAGS) & kEflagsIf) != 0); }
  void SyncInterruptFlag(bool on) {
    if (on == toldInterrupts && toldKnown) return;
    bus->SetInterruptFlag(on);
    toldInterrupts = on;
    toldKnown = true;
  }

  void Stop(StopReason why) {
    if (stop != StopReason::None) return;
    stop = why;
    stopRaised = true;
    if (!interpreting && uc != nullptr) uc_emu_stop(uc);
  }

  // The machine's clock and stop request, read in place where the machine says where they are.
  uint64_t NowNs() const { return watched.nowNs != nullptr ? *watched.nowNs : bus->NowNs(); }
  bool StopRequested() const {
    return watched.stopRequested != nullptr ? *watched.stopRequested : bus->StopRequested();
  }

  // After the machine was touched: the idle budget starts again, and the clock and a reset are
  // checked.
  void AfterBusAccess() {
    // The earlier of the two, without overflow for budgets given as "no limit".
    const bool idleFirst = blocks < maxBlocks && maxIdleBlocks < maxBlocks - blocks;
    stopAtBlock = idleFirst ? blocks + maxIdleBlocks : maxBlocks;
    if (StopRequested()) {
      Stop(StopReason::Reset);
    } else if (NowNs() - startNs > maxVirtualNs) {
      Stop(StopReason::VirtualTime);
    }
  }

  // The general registers in one batch each way: a service call reads and writes them all.
  static constexpr int kGeneral[] = {UC_X86_REG_EAX, UC_X86_REG_EBX, UC_X86_REG_ECX,
                                     UC_X86_REG_EDX, UC_X86_REG_ESI, UC_X86_REG_EDI,
                                     UC_X86_REG_EBP, UC_X86_REG_ESP, UC_X86_REG_EFLAGS};
  static constexpr int kWritten = 7;  // EAX to EBP: ESP and EFLAGS stay the guest's

  platform::Registers ReadRegisters() const {
    platform::Registers r;
    void* values[] = {&r.eax, &r.ebx, &r.ecx, &r.edx, &r.esi, &r.edi, &r.ebp, &r.esp, &r.eflags};
    uc_reg_read_batch(uc, const_cast<int*>(kGeneral), values, 9);
    return r;
  }

  void WriteRegisters(const platform::Registers& r) {
    const void* values[] = {&r.eax, &r.ebx, &r.ecx, &r.edx, &r.esi, &r.edi, &r.ebp};
    uc_reg_write_batch(uc, const_cast<int*>(kGeneral), const_cast<void* const*>(values), kWritten);
  }

  // --- the interpreter's host --------------------------------------------------------------

  uint32_t PortIn(uint16_t port, unsigned widthBytes) override {
    const uint32_t value = bus->In(port, widthBytes);
    ++counts.portAccesses;
    AfterBusAccess();
    return value;
  }
  void PortOut(uint16_t port, unsigned widthBytes, uint32_t value) override {
    bus->Out(port, widthBytes, value);
    ++counts.portAccesses;
    AfterBusAccess();
  }
  uint32_t WindowRead(uint32_t address, unsigned widthBytes) override {
    const uint32_t value = bus->ReadWindow(address, widthBytes);
    ++counts.windowReads;
    AfterBusAccess();
    return value;
  }
  void WindowWrite(uint32_t address, unsigned widthBytes, uint32_t value,
                   bool interruptsOn) override {
    SyncInterruptFlag(interruptsOn);
    bus->WriteWindow(address, widthBytes, value);
    ++counts.windowWrites;
    AfterBusAccess();
  }
  void Service(CpuState& state) override {
    if (!owner->service_) return;
    ++counts.serviceCalls;
    platform::Registers r = RegistersOf(state);
    const uint64_t startedNs = NowNs();
    if (owner->serviceObserver_) owner->serviceObserver_(r);
    owner->service_(r);
    toldKnown = false;
    state.r[0] = r.eax;
    state.r[1] = r.ecx;
    state.r[2] = r.edx;
    state.r[3] = r.ebx;
    state.r[5] = r.ebp;
    state.r[6] = r.esi;
    state.r[7] = r.edi;
    if (NowNs() != startedNs || StopRequested()) AfterBusAccess();
  }
  // The processor's model-specific registers are kept by Unicorn, which is started for them;
  // when it cannot be, the interpreter's call ends at the instruction with the reason.
  uint64_t ReadMsr(uint32_t index) override {
    if (!Start()) {
      Stop(StopReason::NoEmulator);
      return 0;
    }
    uc_x86_msr msr{index, 0};
    uc_reg_read(uc, UC_X86_REG_MSR, &msr);
    return msr.value;
  }
  void WriteMsr(uint32_t index, uint64_t value) override {
    if (!Start()) {
      Stop(StopReason::NoEmulator);
      return;
    }
    uc_x86_msr msr{index, value};
    uc_reg_write(uc, UC_X86_REG_MSR, &msr);
  }
  void BlockLimitReached() override {
    Stop(blocks >= maxBlocks ? StopReason::Budget : StopReason::Idle);
  }

  // The host bytes of guest [address, address + size) when they lie in one shared block.
  const uint8_t* SharedBytes(uint32_t address, uint32_t sizeBytes) const {
    for (const DirectMemory::Block& b : sharedBlocks) {
      if (address - b.guest < b.sizeBytes && sizeBytes <= b.sizeBytes - (address - b.guest)) {
        return b.host + (address - b.guest);
      }
    }
    return nullptr;
  }

  // Drops Unicorn's translations of code the host may have rewritten since the last call (a
  // module inserted, a routine placed by a test), which the emulator cannot see: those of the
  // low megabyte and of every shared code block. (A whole-cache flush would cost far more than
  // the call.) (The library reads both ends as 64-bit values.)
  void DropTranslations() {
    uc_ctl_remove_cache(uc, uint64_t{0}, uint64_t{platform::kLowMemorySizeBytes});
    for (const auto& [guest, size] : codeBlocks) {
      uc_ctl_remove_cache(uc, uint64_t{guest}, uint64_t{guest} + size);
    }
  }

  // --- hooks -------------------------------------------------------------------------------

  static uint32_t OnIn(uc_engine*, uint32_t port, int size, void* user) {
    auto* self = static_cast<Impl*>(user);
    const uint32_t value = self->bus->In(static_cast<uint16_t>(port), static_cast<unsigned>(size));
    ++self->counts.portAccesses;
    self->AfterBusAccess();
    return value;
  }

  static void OnOut(uc_engine*, uint32_t port, int size, uint32_t value, void* user) {
    auto* self = static_cast<Impl*>(user);
    self->bus->Out(static_cast<uint16_t>(port), static_cast<unsigned>(size), value);
    ++self->counts.portAccesses;
    self->AfterBusAccess();
  }

  template <uint32_t kBase>
  static uint64_t OnWindowRead(uc_engine*, uint64_t offset, unsigned size, void* user) {
    auto* self = static_cast<Impl*>(user);
    const uint64_t value = self->bus->ReadWindow(static_cast<uint32_t>(kBase + offset), size);
    ++self->counts.windowReads;
    self->AfterBusAccess();
    return value;
  }

  template <uint32_t kBase>
  static void OnWindowWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value,
                            void* user) {
    auto* self = static_cast<Impl*>(user);
    self->SyncInterruptFlag();
    self->bus->WriteWindow(static_cast<uint32_t>(kBase + offset), size,
                           static_cast<uint32_t>(value));
    ++self->counts.windowWrites;
    self->AfterBusAccess();
  }

  // A service reads every general register but usually changes none or one (EDI, ECX), so only
  // the changed ones are written back. A service that let the machine's clock run (Delay, PCI
  // configuration cycles) counts as a bus access.
  void Serve() {
    const platform::Registers before = ReadRegisters();
    platform::Registers r = before;
    const uint64_t startedNs = NowNs();
    if (owner->serviceObserver_) owner->serviceObserver_(r);
    owner->service_(r);
    toldKnown = false;
    const uint32_t* const was[] = {&before.eax, &before.ebx, &before.ecx, &before.edx,
                                   &before.esi, &before.edi, &before.ebp};
    const uint32_t* const now[] = {&r.eax, &r.ebx, &r.ecx, &r.edx, &r.esi, &r.edi, &r.ebp};
    for (int i = 0; i < kWritten; ++i) {
      if (*now[i] != *was[i]) uc_reg_write(uc, kGeneral[i], now[i]);
    }
    if (NowNs() != startedNs || StopRequested()) AfterBusAccess();
  }

  // The service entry is a lone `ret` with a code hook on it: the service runs before the
  // return, on the guest's registers, without the exception exit and re-entry of an interrupt
  // (with no handler the call just returns).
  static void OnServiceEntry(uc_engine*, uint64_t, uint32_t, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (!self->owner->service_) return;
    ++self->counts.serviceCalls;
    self->Serve();
  }

  static void OnInterrupt(uc_engine* uc, uint32_t intno, void* user) {
    auto* self = static_cast<Impl*>(user);
    self->stop = StopReason::Exception;
    self->exceptionNumber = intno;
    self->exceptionEip = self->Reg(UC_X86_REG_EIP);
    uc_emu_stop(uc);
  }

  static void OnBlock(uc_engine*, uint64_t, uint32_t, void* user) {
    auto* self = static_cast<Impl*>(user);
    if (++self->blocks >= self->stopAtBlock) {
      self->Stop(self->blocks >= self->maxBlocks ? StopReason::Budget : StopReason::Idle);
    }
  }

  static uint64_t OnStackRead(uc_engine*, uint64_t offset, unsigned size, void* user) {
    auto* self = static_cast<Impl*>(user);
    ++self->counts.stackAccesses;
    uint64_t value = 0;
    if (offset + size <= self->stack.size()) std::memcpy(&value, self->stack.data() + offset, size);
    return value;
  }

  static void OnStackWrite(uc_engine*, uint64_t offset, unsigned size, uint64_t value, void* user) {
    auto* self = static_cast<Impl*>(user);
    ++self->counts.stackAccesses;
    if (offset + size <= self->stack.size()) std::memcpy(self->stack.data() + offset, &value, size);
  }

  static bool OnUnmapped(uc_engine*, uc_mem_type, uint64_t address, int, int64_t, void* user) {
    auto* self = static_cast<Impl*>(user);
    self->unmappedAddress = address;
    self->unmappedSeen = true;
    return false;
  }
};

Executor::Executor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {
  impl_->owner = this;
}
Executor::~Executor() = default;

std::unique_ptr<Executor> Executor::Create(GuestBus& bus, uint8_t* lowMemory, std::string& error) {
  if (!TranslationBufferAvailable(error)) return nullptr;
  // Unicorn asks for its buffer of translated code in huge pages, which makes the first
  // translation 2 MB resident; the few kilobytes of module code translated fit in small ones.
  ::prctl(PR_SET_THP_DISABLE, 1, 0, 0, 0);
  auto impl = std::make_unique<Impl>();
  impl->bus = &bus;
  impl->lowMemory = lowMemory;
  impl->watched = bus.WatchedState();
  impl->thunkPage = std::aligned_alloc(kPageBytes, kPageBytes);
  if (impl->thunkPage == nullptr) {
    error = "cannot allocate the service thunk page";
    return nullptr;
  }
  auto* thunk = static_cast<uint8_t*>(impl->thunkPage);
  std::memset(thunk, 0xF4, kPageBytes);                    // hlt everywhere but the thunk itself
  thunk[kServiceEntryAddress - kThunkPageAddress] = 0xC3;  // ret, with the service hook on it
  return std::unique_ptr<Executor>(new Executor(std::move(impl)));
}

uint32_t Executor::MapHostBlock(void* host, uint32_t sizeBytes, BlockUse use) {
  const uint32_t size = RoundUpToPage(sizeBytes == 0 ? 1 : sizeBytes);
  // Refused here what Unicorn would refuse when it maps the block, perhaps only later.
  if (host == nullptr || reinterpret_cast<uintptr_t>(host) % kPageBytes != 0) return 0;
  if (impl_->nextShared + size > kSharedAreaLimit || impl_->nextShared + size < impl_->nextShared) {
    return 0;
  }
  const uint32_t guest = impl_->nextShared;
  // Before Unicorn starts, sharedBlocks alone holds the block; Start maps it.
  if (impl_->uc != nullptr &&
      uc_mem_map_ptr(impl_->uc, guest, size, UC_PROT_ALL, host) != UC_ERR_OK) {
    return 0;
  }
  // Leave an unmapped guard page between blocks so an overrun faults instead of landing in
  // the neighbour.
  impl_->nextShared += size + kPageBytes;
  if (use == BlockUse::Code) impl_->codeBlocks[guest] = size;
  impl_->sharedBlocks.push_back({guest, size, static_cast<uint8_t*>(host)});
  return guest;
}

void Executor::UnmapHostBlock(uint32_t guest, uint32_t sizeBytes) {
  const uint32_t size = RoundUpToPage(sizeBytes == 0 ? 1 : sizeBytes);
  if (impl_->uc != nullptr) uc_mem_unmap(impl_->uc, guest, size);
  impl_->codeBlocks.erase(guest);
  std::erase_if(impl_->sharedBlocks,
                [&](const DirectMemory::Block& b) { return b.guest == guest; });
}

platform::ExecuteResult Executor::Call(uint32_t address, platform::Registers& regs,
                                       bool& interruptsEnabled,
                                       const platform::ExecuteBudget& budget) {
  platform::ExecuteResult result = Run(address, regs, interruptsEnabled, budget);
  if (observer_) observer_(regs, result);
  return result;
}

platform::ExecuteResult Executor::Run(uint32_t address, platform::Registers& regs,
                                      bool& interruptsEnabled,
                                      const platform::ExecuteBudget& budget) {
  using platform::ExecuteResult;
  using platform::ExecuteStatus;
  Impl& s = *impl_;
  if (s.inCall) {
    return ExecuteResult{ExecuteStatus::GuestFault, address,
                         "foreign code may not be started from inside foreign code"};
  }
  s.inCall = true;
  s.blocks = 0;
  s.maxBlocks = budget.maxBlocks;
  s.maxIdleBlocks = budget.maxBlocksWithoutBus;
  s.stopAtBlock = std::min(budget.maxBlocks, budget.maxBlocksWithoutBus);
  s.startNs = s.NowNs();
  s.maxVirtualNs = budget.maxVirtualNs;
  s.stop = StopReason::None;
  s.stopRaised = false;
  s.unmappedSeen = false;

  const uint32_t esp = kStackBaseAddress + kStackSizeBytes - 16;
  const uint32_t sentinel = kReturnSentinelAddress;
  std::memcpy(s.stack.data() + (esp - kStackBaseAddress), &sentinel, sizeof sentinel);
  const uint32_t eflags =
      (regs.eflags & ~kEflagsIf) | kEflagsReserved | (interruptsEnabled ? kEflagsIf : 0);
  s.bus->SetInterruptFlag(interruptsEnabled);
  s.toldInterrupts = interruptsEnabled;
  s.toldKnown = true;

  // Built-in code runs on the interpreter, and in the emulator from the first instruction the
  // interpreter leaves to it.
  const platform::TrustedCode& trusted = budget.trustedCode;
  const uint8_t* trustedBytes = nullptr;
  if (s.engine != Engine::Unicorn && trusted.sizeBytes != 0 &&
      address - trusted.address < trusted.sizeBytes) {
    trustedBytes = s.SharedBytes(trusted.address, trusted.sizeBytes);
  }
  bool inEmulator = trustedBytes == nullptr;
  uc_err err = UC_ERR_OK;
  uint32_t eip = 0;
  std::string unknownInstruction;
  if (!inEmulator) {
    CpuState state;
    state.r[0] = regs.eax;
    state.r[1] = regs.ecx;
    state.r[2] = regs.edx;
    state.r[3] = regs.ebx;
    state.r[4] = esp;
    state.r[5] = regs.ebp;
    state.r[6] = regs.esi;
    state.r[7] = regs.edi;
    state.eip = address;
    state.eflags = eflags;
    DirectMemory memory{nullptr, s.stack.data(), kStackBaseAddress, kStackSizeBytes,
                        &s.sharedBlocks};
    memory.low = s.lowMemory;
    s.interpreting = true;
    ++s.counts.interpretedCalls;
    const Interpreter::Outcome outcome = s.interpreter.Run(
        state, trustedBytes, trusted.address, trusted.sizeBytes, memory, s,
        RunControl{&s.blocks, &s.stopAtBlock, &s.stopRaised}, kServiceEntryAddress, sentinel);
    s.interpreting = false;
    eip = state.eip;
    regs = RegistersOf(state);
    const bool unknown =
        s.interpreter.LastHandoverReason() == Interpreter::HandoverReason::UnknownInstruction;
    if (outcome == Interpreter::Outcome::Handover && s.stop == StopReason::None) {
      if (unknown && s.engine == Engine::InterpreterOnly) {
        unknownInstruction =
            "the interpreter does not know the instruction at " + text::Hex(eip, 8);
      } else {
        ++s.counts.handovers;
        inEmulator = true;
        address = eip;
      }
    }
  }
  std::string noEmulator;
  if (inEmulator && !s.Start()) {
    noEmulator = s.startFailure;
    eip = address;
    inEmulator = false;
    if (trustedBytes == nullptr) regs.eflags = eflags;  // nothing ran: the flag stays as given
  }
  if (inEmulator) {
    s.DropTranslations();
    s.WriteRegisters(regs);
    s.SetReg(UC_X86_REG_ESP, trustedBytes != nullptr ? regs.esp : esp);
    s.SetReg(UC_X86_REG_EFLAGS, trustedBytes != nullptr ? regs.eflags : eflags);
    err = uc_emu_start(s.uc, address, sentinel, 0, 0);
    eip = s.Reg(UC_X86_REG_EIP);
    regs = s.ReadRegisters();
  }
  interruptsEnabled = (regs.eflags & kEflagsIf) != 0;
  s.bus->SetInterruptFlag(interruptsEnabled);
  s.counts.blocks += s.blocks;
  s.inCall = false;
  if (!unknownInstruction.empty()) {
    return ExecuteResult{ExecuteStatus::InvalidOpcode, eip, unknownInstruction};
  }
  if (!noEmulator.empty()) {
    return ExecuteResult{
        ExecuteStatus::GuestFault, eip,
        "foreign code at " + text::Hex(eip, 8) + " needs the x86 emulator: " + noEmulator};
  }

  switch (s.stop) {
    case StopReason::Budget:
      return ExecuteResult{ExecuteStatus::BudgetExceeded, eip,
                           "foreign code ran past its budget of " +
                               std::to_string(budget.maxBlocks) + " blocks at " +
                               text::Hex(eip, 8)};
    case StopReason::Idle:
      return ExecuteResult{ExecuteStatus::BudgetExceeded, eip,
                           "foreign code ran " + std::to_string(budget.maxBlocksWithoutBus) +
                               " blocks without touching the bus at " + text::Hex(eip, 8)};
    case StopReason::VirtualTime:
      return ExecuteResult{ExecuteStatus::BudgetExceeded, eip,
                           "foreign code ran past its budget of " +
                               std::to_string(budget.maxVirtualNs / 1'000'000) +
                               " ms of machine time at " + text::Hex(eip, 8)};
    case StopReason::Reset:
      return ExecuteResult{ExecuteStatus::MachineReset, eip, "the board was reset"};
    case StopReason::Exception:
      return ExecuteResult{ExecuteStatus::GuestFault, s.exceptionEip,
                           "processor exception " + std::to_string(s.exceptionNumber) +
                               " in foreign code near " + text::Hex(s.exceptionEip, 8)};
    case StopReason::NoEmulator:
      return ExecuteResult{
          ExecuteStatus::GuestFault, eip,
          "foreign code at " + text::Hex(eip, 8) +
              " reached a model-specific register, which needs the x86 emulator: " +
              s.startFailure};
    case StopReason::Nested:
    case StopReason::None:
      break;
  }
  switch (err) {
    case UC_ERR_OK:
      if (eip == sentinel) return ExecuteResult{ExecuteStatus::Returned, eip, {}};
      return ExecuteResult{ExecuteStatus::GuestFault, eip,
                           "foreign code stopped (halted) at " + text::Hex(eip, 8)};
    case UC_ERR_INSN_INVALID:
      return ExecuteResult{ExecuteStatus::InvalidOpcode, eip,
                           "invalid instruction in foreign code at " + text::Hex(eip, 8)};
    case UC_ERR_READ_UNMAPPED:
    case UC_ERR_WRITE_UNMAPPED:
    case UC_ERR_FETCH_UNMAPPED: {
      const uint64_t where = s.unmappedSeen ? s.unmappedAddress : eip;
      const char* what = err == UC_ERR_READ_UNMAPPED    ? "read of"
                         : err == UC_ERR_WRITE_UNMAPPED ? "write to"
                                                        : "jump to";
      return ExecuteResult{ExecuteStatus::UnmappedMemory, static_cast<uint32_t>(where),
                           std::string("foreign code made a ") + what + " unmapped address " +
                               text::Hex(where, 8) + " (at " + text::Hex(eip, 8) + ")"};
    }
    default:
      return ExecuteResult{
          ExecuteStatus::GuestFault, eip,
          std::string("foreign code failed at ") + text::Hex(eip, 8) + ": " + uc_strerror(err)};
  }
}

uint64_t Executor::ReadMsr(uint32_t index) {
  if (!impl_->Start()) return 0;  // no processor to read: nothing was ever written either
  uc_x86_msr msr{index, 0};
  uc_reg_read(impl_->uc, UC_X86_REG_MSR, &msr);
  return msr.value;
}

void Executor::WriteMsr(uint32_t index, uint64_t value) {
  if (!impl_->Start()) return;
  uc_x86_msr msr{index, value};
  uc_reg_write(impl_->uc, UC_X86_REG_MSR, &msr);
}

uint64_t Executor::LastCallBlocks() const {
  return impl_->blocks;
}

void Executor::SetEngine(Engine engine) {
  impl_->engine = engine;
}

Executor::Counts Executor::TotalCounts() const {
  return impl_->counts;
}

}  // namespace vortline::cpu

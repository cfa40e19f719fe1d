// The simulated machine: wiring of RAM, PC core, board, flash parts and executor, and the
// DPMI-like services over them.
#include "platform/simulated_machine.h"

#include <cinttypes>
#include <cstdlib>
#include <cstring>

namespace vortline::platform {
namespace {

constexpr uint32_t kPageBytes = 0x1000;
// Conventional memory handed out by AllocateConventional: segments 0x1000-0x9FFF, above the
// interrupt table and DOS, below the video and BIOS areas.
constexpr uint32_t kConventionalFirstSegment = 0x1000;
constexpr uint32_t kConventionalEndSegment = 0xA000;
// The protected-mode vectors the simulated host hands out before anyone replaces them.
constexpr uint16_t kHostCodeSelector = 0x0010;
constexpr uint32_t kHostVectorBase = 0x00100000;
// Where the IT8888 of a two-part machine sits: a device number no board uses.
constexpr sim::PciAddress kIt8888Address{0, 14, 0};

bool InWindow(uint32_t address) {
  return address >= kRomWindowAddress ||
         (address >= kRegisterWindowAddress &&
          address - kRegisterWindowAddress < kPhysicalWindowSizeBytes);
}

}  // namespace

void WriteProtocolRecord(std::FILE* file, const sim::Bus& bus) {
  const std::vector<sim::ProtocolViolation>& violations = bus.Violations();
  uint64_t counts[3] = {};
  for (const sim::ProtocolViolation& v : violations) ++counts[static_cast<int>(v.phase)];
  // An entry "further violations are counted, not listed" stands for the ones only counted.
  for (int phase = 0; phase < 3; ++phase) {
    const uint64_t more = bus.SuppressedViolations(static_cast<sim::ProtocolPhase>(phase));
    if (more != 0) counts[phase] += more - 1;
  }
  std::fprintf(file,
               "strict-protocol record: %" PRIu64 " violation(s) while the write path was open for "
               "the update (the ones that count); %" PRIu64 " during detection, %" PRIu64
               " during read-back\n",
               counts[static_cast<int>(sim::ProtocolPhase::WritePathOpen)],
               counts[static_cast<int>(sim::ProtocolPhase::Detection)],
               counts[static_cast<int>(sim::ProtocolPhase::ReadBack)]);
  for (const sim::ProtocolViolation& v : violations) {
    const std::string_view phase = sim::PhaseName(v.phase);
    std::fprintf(file, "%12" PRIu64 " ns  [%.*s] %s: %s\n", v.timeNs,
                 static_cast<int>(phase.size()), phase.data(), v.device.c_str(), v.what.c_str());
  }
}

SimulatedMachine::SimulatedMachine(MachineDescription description)
    : description_(std::move(description)) {
  for (unsigned i = 0; i < vectors_.size(); ++i) {
    vectors_[i] = ProtectedVector{kHostCodeSelector, kHostVectorBase + i * 16};
  }
}

SimulatedMachine::~SimulatedMachine() {
  executor_.reset();
  it8888_.reset();
  parts_.clear();
  for (auto& [guest, block] : shared_) {
    if (block.owned) std::free(block.host);
  }
  if (trace_ != nullptr) {
    core_.GetBus().FlushTrace();
    WriteProtocolRecord(trace_, bus());
    std::fflush(trace_);
  }
  std::free(low_);
}

std::unique_ptr<SimulatedMachine> SimulatedMachine::Create(MachineDescription description,
                                                           std::string& error) {
  std::unique_ptr<SimulatedMachine> machine(new SimulatedMachine(std::move(description)));
  if (!machine->Build(error)) return nullptr;
  return machine;
}

bool SimulatedMachine::Build(std::string& error) {
  low_ = static_cast<uint8_t*>(std::aligned_alloc(kPageBytes, kLowMemorySizeBytes));
  if (low_ == nullptr) {
    error = "cannot allocate the machine's memory";
    return false;
  }
  std::memset(low_, 0, kLowMemorySizeBytes);
  if (description_.biosSegment.size() == 0x10000) {
    std::memcpy(low_ + kBiosSegmentAddress, description_.biosSegment.data(), 0x10000);
  }
  if (description_.cmos.size() == sim::Cmos::kSizeBytes) {
    std::memcpy(core_.GetCmos().Ram().data(), description_.cmos.data(), sim::Cmos::kSizeBytes);
  }
  board_ = sim::CreateBoard(description_.board, core_);
  if (board_ == nullptr) {
    error = description_.directory + "/machine.json: unknown board \"" + description_.board + "\"";
    return false;
  }
  if (!BuildFlashParts(error)) return false;
  executor_ = cpu::Executor::Create(*this, low_, error);
  return executor_ != nullptr;
}

bool SimulatedMachine::BuildFlashParts(std::string& error) {
  const std::string json = description_.directory + "/machine.json";
  for (const MachinePart& part : description_.parts) {
    const sim::FlashPartRow* row = sim::FindFlashPart(part.name);
    if (row == nullptr) {
      error = json + ": unknown flash part \"" + part.name + "\"";
      return false;
    }
    std::vector<sim::FlashFault> faults;
    for (const std::string& text : part.faults) {
      std::string why;
      const auto fault = sim::ParseFault(text, why);
      if (!fault) {
        error = json + ": fault \"" + text + "\" of " + part.name + ": " + why;
        return false;
      }
      faults.push_back(*fault);
    }
    // Faults are listed under the part they belong to; the part prefix of a fault only matters
    // when a tool collects them.
    for (sim::FlashFault& f : faults) f.part = 0;
    auto model = sim::FlashPart::Create(*row, part.contents, faults, error);
    if (model == nullptr) {
      error = json + ": " + part.name + ": " + error;
      return false;
    }
    model->SetWritePathOpen(board_->WritePathOpen());
    model->SetBootBlockRpHigh(description_.options.rpAt12V);
    parts_.push_back(std::move(model));
  }
  // One part is decoded at the top of the address space; a second one sits behind an IT8888
  // bridge, whose configuration decides which of the two is decoded there.
  if (parts_.size() == 1) {
    parts_[0]->Attach(core_.GetBus());
  } else if (parts_.size() == 2) {
    it8888_ = std::make_unique<sim::It8888>(core_.GetBus(), core_.Pci(), kIt8888Address, *parts_[0],
                                            *parts_[1]);
  }
  board_->SetWritePathListener([this](bool open) {
    for (auto& p : parts_) p->SetWritePathOpen(open);
    core_.GetBus().NoteWritePath(open);
  });
  return true;
}

void SimulatedMachine::MarkFlashPhase(FlashPhase phase) {
  switch (phase) {
    case FlashPhase::Detection:
      return core_.GetBus().SetPhase(sim::ProtocolPhase::Detection);
    case FlashPhase::WritePathOpen:
      return core_.GetBus().SetPhase(sim::ProtocolPhase::WritePathOpen);
    case FlashPhase::ReadBack:
      return core_.GetBus().SetPhase(sim::ProtocolPhase::ReadBack);
  }
}

void SimulatedMachine::SetTrace(std::FILE* file, bool compact) {
  trace_ = file;
  core_.GetBus().SetTraceCompact(compact);
  core_.GetBus().SetTraceFile(file);
}

// --- memory ----------------------------------------------------------------------------------

uint8_t* SimulatedMachine::SharedHost(uint32_t address, uint32_t widthBytes) {
  auto it = shared_.upper_bound(address);
  if (it == shared_.begin()) return nullptr;
  --it;
  const uint32_t offset = address - it->first;
  if (offset >= it->second.sizeBytes || it->second.sizeBytes - offset < widthBytes) return nullptr;
  return it->second.host + offset;
}

uint32_t SimulatedMachine::ReadWindow(uint32_t address, unsigned widthBytes) {
  return core_.GetBus().ReadMemory(address, widthBytes);
}

void SimulatedMachine::WriteWindow(uint32_t address, unsigned widthBytes, uint32_t value) {
  core_.GetBus().WriteMemory(address, widthBytes, value);
}

uint8_t SimulatedMachine::Read8(uint32_t address) {
  if (address < kLowMemorySizeBytes) return low_[address];
  if (InWindow(address)) return static_cast<uint8_t>(ReadWindow(address, 1));
  if (const uint8_t* p = SharedHost(address, 1)) return *p;
  return 0xFF;
}

uint16_t SimulatedMachine::Read16(uint32_t address) {
  if (InWindow(address)) return static_cast<uint16_t>(ReadWindow(address, 2));
  return static_cast<uint16_t>(Read8(address) | (Read8(address + 1) << 8));
}

uint32_t SimulatedMachine::Read32(uint32_t address) {
  if (InWindow(address)) return ReadWindow(address, 4);
  return uint32_t{Read16(address)} | (uint32_t{Read16(address + 2)} << 16);
}

void SimulatedMachine::Write8(uint32_t address, uint8_t value) {
  if (address < kLowMemorySizeBytes) {
    low_[address] = value;
  } else if (InWindow(address)) {
    WriteWindow(address, 1, value);
  } else if (uint8_t* p = SharedHost(address, 1)) {
    *p = value;
  }
}

void SimulatedMachine::Write16(uint32_t address, uint16_t value) {
  if (InWindow(address)) return WriteWindow(address, 2, value);
  Write8(address, static_cast<uint8_t>(value));
  Write8(address + 1, static_cast<uint8_t>(value >> 8));
}

void SimulatedMachine::Write32(uint32_t address, uint32_t value) {
  if (InWindow(address)) return WriteWindow(address, 4, value);
  Write16(address, static_cast<uint16_t>(value));
  Write16(address + 2, static_cast<uint16_t>(value >> 16));
}

// --- ports and processor state ----------------------------------------------------------------

uint32_t SimulatedMachine::In(uint16_t port, unsigned widthBytes) {
  return core_.GetBus().In(port, widthBytes);
}

void SimulatedMachine::Out(uint16_t port, unsigned widthBytes, uint32_t value) {
  core_.GetBus().Out(port, widthBytes, value);
}

uint32_t SimulatedMachine::ReadPortWhile(uint16_t port, uint8_t mask, bool set,
                                         uint32_t maxReads) {
  if (port == sim::kRefreshPort && mask == sim::kRefreshBit && trace_ == nullptr) {
    return core_.SkipRefreshReadsWhile(set, maxReads);
  }
  return Machine::ReadPortWhile(port, mask, set, maxReads);
}

void SimulatedMachine::SetInterruptFlag(bool enabled) {
  interrupts_ = enabled;
  core_.GetBus().SetInterruptsEnabled(enabled);
}

void SimulatedMachine::SetInterrupts(bool on) {
  SetInterruptFlag(on);
}

uint8_t SimulatedMachine::PciFindDevice(uint16_t deviceId, uint16_t vendorId, uint16_t index,
                                        uint8_t& busNumber, uint8_t& devFn) {
  core_.GetBus().Clock().AdvanceNs(sim::kPortAccessNs * 4);
  const auto found = core_.Pci().FindDevice(vendorId, deviceId, index);
  if (!found) return kPciDeviceNotFound;
  busNumber = found->bus;
  devFn = found->DevFn();
  return kPciSuccessful;
}

uint8_t SimulatedMachine::PciWriteConfigDword(uint8_t busNumber, uint8_t devFn, uint16_t reg,
                                              uint32_t value) {
  core_.GetBus().Clock().AdvanceNs(sim::kPortAccessNs * 2);
  if (reg > 0xFC || (reg & 3) != 0) return 0x87;  // BAD_REGISTER_NUMBER
  const sim::PciAddress where{busNumber, static_cast<uint8_t>(devFn >> 3),
                              static_cast<uint8_t>(devFn & 7)};
  core_.Pci().Write(where, static_cast<uint8_t>(reg), 4, value);
  return kPciSuccessful;
}

// --- DPMI-like services ---------------------------------------------------------------------

bool SimulatedMachine::AllocateConventional(uint16_t paragraphs, uint16_t& segment,
                                            uint16_t& selector) {
  if (description_.options.allocationFails || paragraphs == 0) return false;
  // First fit over the free gaps between the blocks handed out so far.
  uint32_t candidate = kConventionalFirstSegment;
  bool moved = true;
  while (moved) {
    moved = false;
    for (const auto& [sel, block] : conventional_) {
      const uint32_t begin = block.segment;
      const uint32_t end = begin + block.paragraphs;
      if (candidate < end && candidate + paragraphs > begin) {
        candidate = end;
        moved = true;
      }
    }
  }
  if (candidate + paragraphs > kConventionalEndSegment) return false;
  segment = static_cast<uint16_t>(candidate);
  selector = nextSelector_;
  nextSelector_ = static_cast<uint16_t>(nextSelector_ + 8);
  conventional_[selector] = Conventional{segment, paragraphs};
  return true;
}

void SimulatedMachine::FreeConventional(uint16_t selector) {
  conventional_.erase(selector);
}

bool SimulatedMachine::MapPhysical(uint32_t physical, uint32_t, uint32_t& linear) {
  if (description_.options.refuseMappings) return false;
  linear = physical;  // the simulated host maps physical ranges one to one
  return true;
}

void SimulatedMachine::UnmapPhysical(uint32_t) {}

SharedBlock SimulatedMachine::AllocateShared(uint32_t sizeBytes) {
  if (description_.options.allocationFails || sizeBytes == 0) return {};
  const uint32_t rounded = (sizeBytes + kPageBytes - 1) & ~(kPageBytes - 1);
  auto* host = static_cast<uint8_t*>(std::aligned_alloc(kPageBytes, rounded));
  if (host == nullptr) return {};
  std::memset(host, 0, rounded);
  const uint32_t guest = executor_->MapHostBlock(host, rounded, cpu::Executor::BlockUse::Data);
  if (guest == 0) {
    std::free(host);
    return {};
  }
  shared_[guest] = Shared{host, rounded, true};
  return SharedBlock{host, guest, sizeBytes};
}

void SimulatedMachine::FreeShared(SharedBlock& block) {
  auto it = shared_.find(block.linear);
  if (it != shared_.end() && it->second.host == block.host) {
    executor_->UnmapHostBlock(it->first, it->second.sizeBytes);
    if (it->second.owned) std::free(it->second.host);
    shared_.erase(it);
  }
  block = SharedBlock{};
}

uint32_t SimulatedMachine::ShareHostBlock(void* host, uint32_t sizeBytes) {
  if (auto it = sharedByHost_.find(host); it != sharedByHost_.end()) return it->second;
  const uint32_t rounded = (sizeBytes + kPageBytes - 1) & ~(kPageBytes - 1);
  const uint32_t guest = executor_->MapHostBlock(host, rounded);
  if (guest == 0) return 0;
  shared_[guest] = Shared{static_cast<uint8_t*>(host), rounded, false};
  sharedByHost_[host] = guest;
  return guest;
}

// --- foreign code ----------------------------------------------------------------------------

ExecuteResult SimulatedMachine::Execute(uint32_t address, Registers& regs,
                                        const ExecuteBudget& budget) {
  if (ResetRequested()) return ExecuteResult{ExecuteStatus::MachineReset, address, ResetReason()};
  bool interrupts = interrupts_;
  core_.GetBus().SetForeignCodeRunning(true);
  ExecuteResult result = executor_->Call(address, regs, interrupts, budget);
  core_.GetBus().SetForeignCodeRunning(false);
  SetInterruptFlag(interrupts);
  if (result.status == ExecuteStatus::MachineReset) result.detail = ResetReason();
  return result;
}

void SimulatedMachine::SetServiceHandler(ServiceHandler handler) {
  executor_->SetServiceHandler(std::move(handler));
}

bool SimulatedMachine::Persist(std::string& error) {
  for (size_t i = 0; i < parts_.size(); ++i) {
    description_.parts[i].contents = parts_[i]->Contents();
  }
  std::memcpy(description_.cmos.data(), core_.GetCmos().Ram().data(), sim::Cmos::kSizeBytes);
  if (!held_) {
    error = "the machine was not loaded from a machine directory; there is nowhere to keep it";
    return false;
  }
  return held_->Save(description_, error);
}

}  // namespace vortline::platform

// The simulated machine: wiring of RAM, PC core, board, flash parts and executor, and the
// DPMI-like services over them.
#include "platform/simulated/simulated_machine.h"

#include <cerrno>
#include <cinttypes>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "platform/console/diagnostics.h"
#include "platform/dpmi/zeroed_pages.h"
#include "platform/sim/flash/part_factory.h"

namespace vortline::platform {
namespace {

// Turns a machine description into a running simulated PC and keeps its state until it is saved
// back. Build sets up RAM, board, flash parts, executor and then the DPMI services, each step
// using the ones before it. Afterwards a memory access goes to the core's bus when its address
// lies in a physical window and to dpmi_ otherwise. The executor is handed this object as its
// guest bus, so foreign code started by Execute meets the same bus, clock and flash models as the
// host's own calls. Persist copies flash and CMOS state back into the description and has the held
// directory save it.
constexpr uint32_t kPageBytes = 0x1000;
// Where the IT8888 of a two-part machine sits: a device number no board uses.
constexpr sim::PciAddress kIt8888Address{0, 14, 0};

}  // namespace

void WriteProtocolRecord(std::FILE* file, const sim::Bus& bus) {
  const std::vector<sim::ProtocolViolation>& violations = bus.Violations();
  // Indexed by the numeric value of ProtocolPhase, so the phases have to stay within 0 to 2.
  uint64_t counts[3] = {};
  for (const sim::ProtocolViolation& v : violations) ++counts[static_cast<int>(v.phase)];
  // An entry "further violations are counted, not listed" stands for the ones only counted.
  for (int phase = 0; phase < 3; ++phase) {
    const uint64_t more = bus.SuppressedViolations(static_cast<sim::ProtocolPhase>(phase));
    // The loop above has already counted the placeholder entry once, hence the minus one: 10
    // listed entries, one of them the placeholder, with 5 suppressed give 10 + 5 - 1 = 14.
    if (more != 0) counts[phase] += more - 1;
  }
  std::fprintf(file,
               "strict-protocol record: %" PRIu64
               " violation(s) while the write path was open for "
               "the update (the ones that count); %" PRIu64 " during detection, %" PRIu64
               " during read-back\n",
               counts[static_cast<int>(sim::ProtocolPhase::WritePathOpen)],
               counts[static_cast<int>(sim::ProtocolPhase::Detection)],
               counts[static_cast<int>(sim::ProtocolPhase::ReadBack)]);
  for (const sim::ProtocolViolation& v : violations) {
    const std::string_view phase = sim::PhaseName(v.phase);
    // The phase name is a string_view, which need not end in a null character, so it is printed
    // with an explicit length.
    std::fprintf(file, "%12" PRIu64 " ns  [%.*s] %s: %s\n", v.timeNs,
                 static_cast<int>(phase.size()), phase.data(), v.device.c_str(), v.what.c_str());
  }
}

// Just stores the description; the steps that can fail are left to Build, which can report why.
SimulatedMachine::SimulatedMachine(MachineDescription description)
    : description_(std::move(description)) {}

// The executor goes first because it was created over this object and low_, and the bridge goes
// before the parts because it was built on references to them. The trace is finished while core_,
// a member, is still alive. The stream is flushed but not closed, so it must stay open until the
// machine is gone, and closing it is up to whoever passed it to SetTrace.
SimulatedMachine::~SimulatedMachine() {
  executor_.reset();
  it8888_.reset();
  parts_.clear();
  if (trace_ != nullptr) {
    // Flushing first puts the record after the last access line, and lets an error from that flush
    // be seen before the record is written.
    core_.GetBus().FlushTrace();
    int error = core_.GetBus().TraceWriteError();
    if (error == 0) {
      WriteProtocolRecord(trace_, bus());
      // ferror also catches a write that failed earlier, when errno may no longer tell the reason;
      // EIO then stands in for it.
      if (std::fflush(trace_) != 0 || std::ferror(trace_)) error = errno != 0 ? errno : EIO;
    }
    // Said once, at the end: a trace that stops short must not pass for the whole run's.
    if (error != 0) {
      Diagnosef("the bus trace could not be written whole (%s); it ends early",
                std::strerror(error));
    }
  }
  FreeZeroedPages(low_, kLowMemorySizeBytes);
}

// When Build fails, the half-built machine is destroyed on return, so the destructor also runs
// with members that Build never reached.
std::unique_ptr<SimulatedMachine> SimulatedMachine::Create(MachineDescription description,
                                                           std::string& error) {
  std::unique_ptr<SimulatedMachine> machine(new SimulatedMachine(std::move(description)));
  if (!machine->Build(error)) return nullptr;
  return machine;
}

// Where the description came from, for error lines.
std::string SimulatedMachine::DescriptionName() const {
  return description_.directory.empty() ? "the machine" : description_.directory + "/machine.json";
}

std::unique_ptr<SimulatedMachine> SimulatedMachine::CreateDetached(MachineDescription description,
                                                                   std::string& error) {
  // Cleared even if the caller's description names a directory: the empty string is what
  // DescriptionName and BackupIdentity test for.
  description.directory.clear();
  return Create(std::move(description), error);
}

// The order matters. The board must exist before the flash parts, which ask it for the state of
// the write path, and the executor must exist before dpmi_ is attached to it. On failure error
// holds the reason.
bool SimulatedMachine::Build(std::string& error) {
  low_ = AllocateZeroedPages(kLowMemorySizeBytes);
  if (low_ == nullptr) {
    error = "cannot allocate the machine's memory";
    return false;
  }
  // An image that is not exactly 64 KiB is passed over without an error, and the area keeps its
  // zeroes.
  if (description_.biosSegment.size() == 0x10000) {
    std::memcpy(low_ + kBiosSegmentAddress, description_.biosSegment.data(), 0x10000);
  }
  // Without a full-sized image the CMOS keeps the contents the core gave it.
  if (description_.cmos.size() == sim::Cmos::kSizeBytes) {
    std::memcpy(core_.GetCmos().Ram().data(), description_.cmos.data(), sim::Cmos::kSizeBytes);
  }
  board_ = sim::CreateBoard(description_.board, core_);
  if (board_ == nullptr) {
    error = DescriptionName() + ": unknown board \"" + description_.board + "\"";
    return false;
  }
  if (!BuildFlashParts(error)) return false;
  executor_ = cpu::Executor::Create(*this, low_, error);
  if (executor_ == nullptr) return false;
  dpmi_.Attach(low_, *executor_);
  return true;
}

// Makes one model per description entry, in the same order, and stops at the first bad entry.
// Persist relies on that order to match models with entries by index.
bool SimulatedMachine::BuildFlashParts(std::string& error) {
  const std::string json = DescriptionName();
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
    auto model = sim::CreateFlashPart(*row, part.contents, faults, error);
    if (model == nullptr) {
      // error already holds the reason from CreateFlashPart; it is rebuilt here with the
      // description and the part in front.
      error = json + ": " + part.name + ": " + error;
      return false;
    }
    // The lockouts the part set on itself in earlier runs: it keeps them.
    for (const std::string& name : part.lockouts) {
      const auto side = name == "upper" ? sim::BootBlockSide::Upper : sim::BootBlockSide::Lower;
      // A lockout that the part's row does not offer fails the build, so a mistaken description is
      // reported and not quietly altered.
      if (!sim::HasCommandLockout(*row, side)) {
        error = json + ": " + part.name + " has no " + name + " boot-block lockout";
        return false;
      }
      model->RestoreLockout(side);
    }
    // The write-path listener is installed after this loop, so the part has to be given the
    // board's present state here.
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
  // Both parts of a two-part machine follow the write path, whichever of them the bridge decodes
  // at the moment. The listener captures this, so it depends on the machine staying at one
  // address.
  board_->SetWritePathListener([this](bool open) {
    for (auto& p : parts_) p->SetWritePathOpen(open);
    core_.GetBus().NoteWritePath(open);
  });
  return true;
}

// Translates the interface's phase into the bus's own enum, by which WriteProtocolRecord sorts the
// violations.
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

// A non-null file also turns off the shortcut in ReadPortWhile and makes the destructor append the
// protocol record.
void SimulatedMachine::SetTrace(std::FILE* file, bool compact) {
  trace_ = file;
  core_.GetBus().SetTraceCompact(compact);
  core_.GetBus().SetTraceFile(file);
}

// --- memory ----------------------------------------------------------------------------------

uint32_t SimulatedMachine::ReadWindow(uint32_t address, unsigned widthBytes) {
  // Reached from Read8, Read16 and Read32 as well as through GuestBus, so host and foreign
  // accesses arrive at the flash models by one path.
  return core_.GetBus().ReadMemory(address, widthBytes);
}

void SimulatedMachine::WriteWindow(uint32_t address, unsigned widthBytes, uint32_t value) {
  core_.GetBus().WriteMemory(address, widthBytes, value);
}

uint8_t SimulatedMachine::Read8(uint32_t address) {
  if (IsPhysicalWindowAddress(address)) return static_cast<uint8_t>(ReadWindow(address, 1));
  return static_cast<uint8_t>(dpmi_.Read(address, 1));
}

// A window access is passed on as a single 16-bit read, not as two byte reads, because the bus is
// told the width. The first byte's address alone picks the route.
uint16_t SimulatedMachine::Read16(uint32_t address) {
  if (IsPhysicalWindowAddress(address)) return static_cast<uint16_t>(ReadWindow(address, 2));
  return static_cast<uint16_t>(dpmi_.Read(address, 2));
}

uint32_t SimulatedMachine::Read32(uint32_t address) {
  if (IsPhysicalWindowAddress(address)) return ReadWindow(address, 4);
  return dpmi_.Read(address, 4);
}

void SimulatedMachine::Write8(uint32_t address, uint8_t value) {
  if (IsPhysicalWindowAddress(address)) return WriteWindow(address, 1, value);
  dpmi_.Write(address, 1, value);
}

void SimulatedMachine::Write16(uint32_t address, uint16_t value) {
  if (IsPhysicalWindowAddress(address)) return WriteWindow(address, 2, value);
  dpmi_.Write(address, 2, value);
}

void SimulatedMachine::Write32(uint32_t address, uint32_t value) {
  if (IsPhysicalWindowAddress(address)) return WriteWindow(address, 4, value);
  dpmi_.Write(address, 4, value);
}

// --- ports and processor state ----------------------------------------------------------------

uint32_t SimulatedMachine::In(uint16_t port, unsigned widthBytes) {
  return core_.GetBus().In(port, widthBytes);
}

void SimulatedMachine::Out(uint16_t port, unsigned widthBytes, uint32_t value) {
  core_.GetBus().Out(port, widthBytes, value);
}

// The shortcut needs exactly the refresh port and the refresh bit, and no trace; otherwise the
// general version in Machine does the reads.
uint32_t SimulatedMachine::ReadPortWhile(uint16_t port, uint8_t mask, bool set, uint32_t maxReads) {
  if (port == sim::kRefreshPort && mask == sim::kRefreshBit && trace_ == nullptr) {
    return core_.SkipRefreshReadsWhile(set, maxReads);
  }
  return Machine::ReadPortWhile(port, mask, set, maxReads);
}

// Keeps interrupts_, which InterruptsEnabled reports, in step with the bus's own copy.
void SimulatedMachine::SetInterruptFlag(bool enabled) {
  interrupts_ = enabled;
  core_.GetBus().SetInterruptsEnabled(enabled);
}

void SimulatedMachine::SetInterrupts(bool on) {
  SetInterruptFlag(on);
}

// The clock advances by four port accesses whether or not a device is found. When none is,
// busNumber and devFn keep their old values. FindDevice takes the vendor first, so the two ids
// change places in the call.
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
  // The register must be a dword-aligned offset in the 256-byte configuration space: 0xFC is the
  // last one allowed, 0x42 fails the alignment test. A refused call has still used up its time.
  if (reg > 0xFC || (reg & 3) != 0) return 0x87;  // BAD_REGISTER_NUMBER
  // devFn holds the device in its upper five bits and the function in its lower three: 0x73 is
  // device 14, function 3.
  const sim::PciAddress where{busNumber, static_cast<uint8_t>(devFn >> 3),
                              static_cast<uint8_t>(devFn & 7)};
  core_.Pci().Write(where, static_cast<uint8_t>(reg), 4, value);
  return kPciSuccessful;
}

// --- DPMI-like services ---------------------------------------------------------------------

bool SimulatedMachine::AllocateConventional(uint16_t paragraphs, uint16_t& segment,
                                            uint16_t& selector) {
  if (description_.options.allocationFails) return false;
  return dpmi_.AllocateConventional(paragraphs, segment, selector);
}

// On refusal linear is left as it was. The size plays no part, since the result is the physical
// address itself.
bool SimulatedMachine::MapPhysical(uint32_t physical, uint32_t, uint32_t& linear) {
  if (description_.options.refuseMappings) return false;
  linear = physical;  // the simulated host maps physical ranges one to one
  return true;
}

// Nothing to undo, because MapPhysical keeps no record of what it handed out.
void SimulatedMachine::UnmapPhysical(uint32_t) {}

SharedBlock SimulatedMachine::AllocateShared(uint32_t sizeBytes) {
  if (description_.options.allocationFails) return {};
  return dpmi_.AllocateShared(sizeBytes);
}

// --- foreign code ----------------------------------------------------------------------------

ExecuteResult SimulatedMachine::Execute(uint32_t address, Registers& regs,
                                        const ExecuteBudget& budget) {
  // Once a reset has been requested no further foreign code runs; the result carries the address
  // asked for and the reason.
  if (ResetRequested()) return ExecuteResult{ExecuteStatus::MachineReset, address, ResetReason()};
  // Carries the interrupt flag into the call and back out; SetInterruptFlag then hands the final
  // value to the member and the bus.
  bool interrupts = interrupts_;
  // Set around the call alone, so the bus can tell foreign code's accesses from the host's.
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

// Brings the description up to date first and then lets the held directory save it.
bool SimulatedMachine::Persist(std::string& error) {
  for (size_t i = 0; i < parts_.size(); ++i) {
    description_.parts[i].contents = parts_[i]->Contents();
    std::vector<std::string>& lockouts = description_.parts[i].lockouts;
    // Rebuilt from the model each time, so a second Persist adds no duplicate names.
    lockouts.clear();
    for (const sim::BootBlockSide side : {sim::BootBlockSide::Lower, sim::BootBlockSide::Upper}) {
      if (parts_[i]->CommandLockout(side)) lockouts.emplace_back(sim::BootBlockSideName(side));
    }
  }
  std::memcpy(description_.cmos.data(), core_.GetCmos().Ram().data(), sim::Cmos::kSizeBytes);
  if (!held_) {
    error = "the machine was not loaded from a machine directory; there is nowhere to keep it";
    return false;
  }
  return held_->Save(description_, error);
}

// realpath gives one name to a directory reached through links or relative paths. If it fails, the
// path as given is used; a machine without a directory has an empty identity.
std::string SimulatedMachine::BackupIdentity() const {
  if (description_.directory.empty()) return {};
  char resolved[PATH_MAX];
  return ::realpath(description_.directory.c_str(), resolved) != nullptr ? std::string(resolved)
                                                                         : description_.directory;
}

}  // namespace vortline::platform

// The simulated bus: claim bookkeeping, dispatch, virtual-time costs and the foreign-code trace.
#include "platform/sim/bus.h"

#include <cinttypes>
#include <utility>

namespace vortline::sim {

BusHandle::BusHandle(BusHandle&& other) noexcept
    : bus_(std::exchange(other.bus_, nullptr)), id_(std::exchange(other.id_, 0)) {}

BusHandle& BusHandle::operator=(BusHandle&& other) noexcept {
  if (this != &other) {
    Release();
    bus_ = std::exchange(other.bus_, nullptr);
    id_ = std::exchange(other.id_, 0);
  }
  return *this;
}

void BusHandle::Release() {
  if (bus_ != nullptr) bus_->Unclaim(id_);
  bus_ = nullptr;
  id_ = 0;
}

BusHandle Bus::ClaimPorts(uint16_t first, uint16_t count, PortReader reader, PortWriter writer) {
  const int id = nextId_++;
  ports_[id] = PortClaim{first, count, std::move(reader), std::move(writer)};
  portTable_.clear();
  return BusHandle(this, id);
}

BusHandle Bus::ClaimMemory(uint32_t base, uint32_t sizeBytes, MemoryReader reader,
                           MemoryWriter writer) {
  const int id = nextId_++;
  memory_[id] = MemoryClaim{base, sizeBytes, std::move(reader), std::move(writer)};
  lastMemory_ = nullptr;
  return BusHandle(this, id);
}

void Bus::Unclaim(int id) {
  if (ports_.erase(id) != 0) portTable_.clear();
  memory_.erase(id);
  lastMemory_ = nullptr;
}

// The newest claim wins where claims overlap, so a device can shadow part of another's range.
// Ports are looked up through a table of all 65,536, filled oldest claim first when it is
// needed after a change of claims (which happens at set-up, not while code runs).
const Bus::PortClaim* Bus::FindPort(uint16_t port) const {
  if (portTable_.empty()) {
    portTable_.assign(0x10000, nullptr);
    for (const auto& [id, c] : ports_) {
      for (uint32_t p = c.first; p < uint32_t{c.first} + c.count && p < 0x10000; ++p) {
        portTable_[p] = &c;
      }
    }
  }
  return portTable_[port];
}

// Polling loops hit the same claim again and again, so the callers try the last claim found
// first; the cache is dropped on every claim change, so the newest-claim-wins rule still holds.
const Bus::MemoryClaim* Bus::FindMemory(uint32_t address) const {
  for (auto it = memory_.rbegin(); it != memory_.rend(); ++it) {
    const MemoryClaim& c = it->second;
    if (address >= c.base && address - c.base < c.sizeBytes) {
      lastMemory_ = &c;
      return &c;
    }
  }
  return nullptr;
}

uint32_t Bus::In(uint16_t port, unsigned widthBytes) {
  clock_.AdvanceNs(kPortAccessNs);
  const PortClaim* c = FindPort(port);
  uint32_t value = AllOnes(widthBytes);
  if (c != nullptr && c->reader) value = c->reader(port, widthBytes) & AllOnes(widthBytes);
  if (trace_ != nullptr) Trace(AccessKind::PortIn, port, widthBytes, value);
  return value;
}

void Bus::Out(uint16_t port, unsigned widthBytes, uint32_t value) {
  clock_.AdvanceNs(kPortAccessNs);
  value &= AllOnes(widthBytes);
  if (trace_ != nullptr) Trace(AccessKind::PortOut, port, widthBytes, value);
  const PortClaim* c = FindPort(port);
  if (c != nullptr && c->writer) c->writer(port, widthBytes, value);
}

uint32_t Bus::ReadMemory(uint32_t address, unsigned widthBytes) {
  clock_.AdvanceNs(kMemoryAccessNs);
  const MemoryClaim* c = lastMemory_;
  if (c == nullptr || address - c->base >= c->sizeBytes) c = FindMemory(address);
  uint32_t value = AllOnes(widthBytes);
  if (c != nullptr && c->reader) value = c->reader(address, widthBytes) & AllOnes(widthBytes);
  if (trace_ != nullptr) Trace(AccessKind::MemoryRead, address, widthBytes, value);
  return value;
}

void Bus::WriteMemory(uint32_t address, unsigned widthBytes, uint32_t value) {
  clock_.AdvanceNs(kMemoryAccessNs);
  value &= AllOnes(widthBytes);
  if (trace_ != nullptr) Trace(AccessKind::MemoryWrite, address, widthBytes, value);
  const MemoryClaim* c = lastMemory_;
  if (c == nullptr || address - c->base >= c->sizeBytes) c = FindMemory(address);
  if (c != nullptr && c->writer) c->writer(address, widthBytes, value);
}

void Bus::RecordViolation(std::string device, std::string what) {
  if (trace_ != nullptr) {
    char time[32];
    std::snprintf(time, sizeof time, "%12" PRIu64 " ns  VIOLATION ", clock_.NowNs());
    tracer_.Note(time + device + ": " + what);
  }
  violations_.push_back(
      ProtocolViolation{clock_.NowNs(), std::move(device), std::move(what), phase_});
}

void Bus::SetPhase(ProtocolPhase phase) {
  if (phase == phase_) return;
  phase_ = phase;
  if (trace_ != nullptr) {
    char time[32];
    std::snprintf(time, sizeof time, "%12" PRIu64 " ns  ", clock_.NowNs());
    tracer_.Note(time + ("=== " + std::string(PhaseName(phase))) + " ===");
  }
}

void Bus::NoteWritePath(bool open) {
  if (trace_ == nullptr) return;
  char time[32];
  std::snprintf(time, sizeof time, "%12" PRIu64 " ns  ", clock_.NowNs());
  tracer_.Note(time + std::string(open ? "--- the board opens the flash write path ---"
                                       : "--- the board closes the flash write path ---"));
}

std::string_view PhaseName(ProtocolPhase phase) {
  switch (phase) {
    case ProtocolPhase::Detection:
      return "detection";
    case ProtocolPhase::WritePathOpen:
      return "write path open";
    case ProtocolPhase::ReadBack:
      return "read-back";
  }
  return "?";
}

void Bus::RequestReset(std::string reason) {
  if (resetRequested_) return;
  resetRequested_ = true;
  resetReason_ = std::move(reason);
}

void Bus::Trace(AccessKind kind, uint32_t where, unsigned widthBytes, uint32_t value) {
  if (trace_ == nullptr || !foreign_) return;
  tracer_.Access(clock_.NowNs(), kind, where, widthBytes, value);
}

}  // namespace vortline::sim

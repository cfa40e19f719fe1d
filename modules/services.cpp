// The nine services on the guest registers.
#include "modules/services.h"

#include <algorithm>

namespace vortline::modules {

namespace {

uint8_t Ah(const platform::Registers& r) {
  return static_cast<uint8_t>(r.eax >> 8);
}
uint8_t Al(const platform::Registers& r) {
  return static_cast<uint8_t>(r.eax);
}

unsigned WidthFromSubFunction(uint8_t al) {
  return al == 0 ? 1u : al == 1 ? 2u : 4u;
}

uint32_t WidthMask(unsigned widthBytes) {
  return widthBytes == 4 ? 0xFFFFFFFFu : (1u << (8 * widthBytes)) - 1u;
}

// Waits while the refresh toggle reads `level`, at most kMaxRefreshReads reads.
void WaitWhileRefresh(platform::Machine& machine, bool level) {
  machine.ReadPortWhile(kRefreshPort, kRefreshToggleBit, level, kMaxRefreshReads);
}

}  // namespace

void SelectProgressStyle(ServiceState& state, ProgressStyle style) {
  state.progressStyle = style;
}

uint32_t ReadPciConfig(platform::Machine& machine, uint32_t address, unsigned widthBytes) {
  machine.Out32(kPciAddressPort, address & ~3u);
  const auto port = static_cast<uint16_t>(kPciDataPort + (address & 3));
  if (widthBytes == 1) return machine.In8(port);
  if (widthBytes == 2) return machine.In16(port);
  return machine.In32(port);
}

void WritePciConfig(platform::Machine& machine, uint32_t address, unsigned widthBytes,
                    uint32_t value) {
  machine.Out32(kPciAddressPort, address & ~3u);
  const auto port = static_cast<uint16_t>(kPciDataPort + (address & 3));
  if (widthBytes == 1) {
    machine.Out8(port, static_cast<uint8_t>(value));
  } else if (widthBytes == 2) {
    machine.Out16(port, static_cast<uint16_t>(value));
  } else {
    machine.Out32(port, value);
  }
}

// Called once per programmed byte: every call but one per step returns after the division and
// the comparison.
void ReportProgress(platform::Machine& machine, const ServiceState& state, uint32_t done,
                    uint32_t total) {
  const uint32_t step = total >> 5;
  if (step == 0) return;  // totals below 32 draw nothing
  if (done % step != 0) return;
  const uint32_t cells = done / step;
  if (state.progressStyle == ProgressStyle::GraphicsCells) {
    // Cell cells - 1: done = 0 has no cell, and a count past the total draws nothing outside
    // the box.
    if (cells == 0 || cells > kProgressCellCount || !state.fillProgressCell) return;
    state.fillProgressCell(cells - 1);
    return;
  }
  // Column cells - 1: done = 0 has no cell, and a count past the total stays on its row.
  if (cells == 0 || cells > kTextColumns) return;
  const unsigned row = state.statusRow == 0 ? 0 : std::min(state.statusRow - 1, kTextLastRow);
  const uint32_t at = platform::kTextBufferAddress + row * kTextColumns * 2 + (cells - 1) * 2;
  machine.Write8(at, kProgressCell);
  machine.Write8(at + 1, kProgressAttribute);
  if (state.textCellDrawn) state.textCellDrawn(row, cells - 1);
}

void Delay(platform::Machine& machine, uint8_t index) {
  if (index >= kDelayTable.size()) return;
  for (uint16_t i = 0; i < kDelayTable[index]; ++i) {
    WaitWhileRefresh(machine, false);
    WaitWhileRefresh(machine, true);
  }
}

void HandleService(platform::Machine& machine, ServiceState& state, platform::Registers& regs) {
  if (Ah(regs) >= kServiceCount) return;
  switch (static_cast<Service>(Ah(regs))) {
    case Service::QueryBridge: {
      const BridgeIdentity& b = Al(regs) == 0 ? state.hostBridge : state.southBridge;
      regs.ecx = (regs.ecx & 0xFFFF0000u) | b.vendorId;
      regs.edx = (regs.edx & 0xFFFF0000u) | b.deviceId;
      regs.ebx = b.configAddress;
      break;
    }
    case Service::ReportProgress:
      ReportProgress(machine, state, regs.ecx, regs.edx);
      break;
    case Service::ReadPciConfig: {
      const unsigned width = WidthFromSubFunction(Al(regs));
      const uint32_t mask = WidthMask(width);
      regs.ecx = (regs.ecx & ~mask) | (ReadPciConfig(machine, regs.ebx, width) & mask);
      break;
    }
    case Service::WritePciConfig: {
      const unsigned width = WidthFromSubFunction(Al(regs));
      WritePciConfig(machine, regs.ebx, width, regs.ecx & WidthMask(width));
      break;
    }
    case Service::Delay:
      Delay(machine, Al(regs));
      break;
    case Service::GetRomAddress: {
      const uint32_t units = regs.ebx & 0xFF;
      regs.edi = state.romWindow + (16u - units) * 0x10000u;
      break;
    }
    case Service::GetLockRegisterAddress:
      regs.edi = state.registerWindow + 2;
      break;
    case Service::ShowPhase:
      if (state.showPhase) state.showPhase(Al(regs));
      break;
    case Service::GetScratchArea:
      regs.edi = state.scratchAddress;
      break;
  }
}

}  // namespace vortline::modules

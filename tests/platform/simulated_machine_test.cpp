// The simulated machine through the Machine interface, as the system sees it.
#include "platform/simulated/simulated_machine.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/machine_factory.h"

namespace vortline::platform {
namespace {

std::unique_ptr<SimulatedMachine> MakeMachine(MachineOptions options = {}) {
  MachineDescription d = DefaultMachineDescription();
  d.options = options;
  std::string error;
  auto machine = SimulatedMachine::CreateDetached(std::move(d), error);
  EXPECT_NE(machine, nullptr) << error;
  return machine;
}

// Places code in low memory and runs it.
ExecuteResult RunCode(Machine& m, const std::vector<uint8_t>& code, Registers& regs) {
  std::memcpy(m.LowMemory() + 0x7000, code.data(), code.size());
  return m.Execute(0x7000, regs);
}

TEST(SimulatedMachineTest, LowMemoryIsOneViewForSystemAndForeignCode) {
  auto m = MakeMachine();
  m->Write16(kTextBufferAddress, 0x0741);
  EXPECT_EQ(m->LowMemory()[kTextBufferAddress], 0x41);
  // mov eax, [0xB8000]; ret
  Registers regs;
  ASSERT_TRUE(RunCode(*m, {0xA1, 0x00, 0x80, 0x0B, 0x00, 0xC3}, regs).Ok());
  EXPECT_EQ(regs.eax & 0xFFFF, 0x0741u);
}

TEST(SimulatedMachineTest, RefreshBitTogglesWithVirtualTimeOnly) {
  auto m = MakeMachine();
  int toggles = 0;
  uint8_t last = m->In8(0x61) & 0x10;
  const uint64_t start = m->Core().GetBus().NowNs();
  for (int i = 0; i < 1000; ++i) {
    const uint8_t now = m->In8(0x61) & 0x10;
    toggles += now != last;
    last = now;
  }
  const uint64_t elapsed = m->Core().GetBus().NowNs() - start;
  EXPECT_NEAR(toggles, static_cast<double>(elapsed) / 15'090.0, 2.0);
  EXPECT_GT(toggles, 10);
}

// Waiting on the refresh toggle is worked out from the clock: the same reads, the same time
// and the same last bit as reading the port in a loop, from every phase of the toggle, and
// when the read limit ends the wait first.
TEST(SimulatedMachineTest, WaitingOnTheRefreshToggleMatchesReadingThePort) {
  auto m = MakeMachine();
  sim::Bus& bus = m->Core().GetBus();
  constexpr uint64_t kPeriod = 2 * sim::kRefreshToggleNs;
  struct Wait {
    uint32_t reads;
    uint64_t tookNs;
    uint8_t bitAfter;
  };
  auto wait = [&](uint64_t phase, bool set, uint32_t limit, bool computed) {
    bus.Clock().AdvanceNs((kPeriod - bus.NowNs() % kPeriod + phase) % kPeriod);
    const uint64_t start = bus.NowNs();
    const uint32_t reads = computed ? m->ReadPortWhile(0x61, 0x10, set, limit)
                                    : m->Machine::ReadPortWhile(0x61, 0x10, set, limit);
    const uint64_t took = bus.NowNs() - start;
    // The bit the last read saw: the toggle one access before now.
    const uint8_t bit = ((bus.NowNs() / sim::kRefreshToggleNs) & 1) != 0 ? 0x10 : 0;
    return Wait{reads, took, bit};
  };
  for (const uint32_t limit : {1u << 20, 3u}) {
    for (const bool set : {false, true}) {
      for (uint64_t phase = 0; phase < kPeriod; phase += 499) {
        const Wait loop = wait(phase, set, limit, false);
        const Wait fast = wait(phase, set, limit, true);
        EXPECT_EQ(fast.reads, loop.reads) << phase << " " << set << " " << limit;
        EXPECT_EQ(fast.tookNs, loop.tookNs) << phase << " " << set << " " << limit;
        EXPECT_EQ(fast.bitAfter, loop.bitAfter) << phase << " " << set << " " << limit;
      }
    }
  }
}

TEST(SimulatedMachineTest, PciBiosFindsDevicesAndWritesConfiguration) {
  auto m = MakeMachine();
  uint8_t bus = 0xEE, devFn = 0xEE;
  EXPECT_EQ(m->PciFindDevice(0x1250, 0x8086, 0, bus, devFn), kPciSuccessful);
  EXPECT_EQ(bus, 0);
  EXPECT_EQ(devFn, 0);
  EXPECT_EQ(m->PciFindDevice(0x8888, 0x1283, 0, bus, devFn), kPciDeviceNotFound);
  // Mechanism #1 through the ports: vendor and device of 0:0.0, an absent function.
  m->Out32(0xCF8, 0x80000000);
  EXPECT_EQ(m->In32(0xCFC), 0x12508086u);
  EXPECT_EQ(m->In16(0xCFE), 0x1250u);
  m->Out32(0xCF8, 0x8000F800);  // device 31, function 0
  EXPECT_EQ(m->In32(0xCFC), 0xFFFFFFFFu);
}

TEST(SimulatedMachineTest, VectorsAreKeptAndReplaced) {
  auto m = MakeMachine();
  const ProtectedVector original = m->GetVector(0x1B);
  m->SetVector(0x1B, {0x0008, 0x1234});
  EXPECT_EQ(m->GetVector(0x1B), (ProtectedVector{0x0008, 0x1234}));
  EXPECT_NE(original, m->GetVector(0x1B));
  EXPECT_NE(m->GetVector(0x16), m->GetVector(0x40)) << "each vector has its own handler";
}

TEST(SimulatedMachineTest, MappingRefusalAndAllocationFailureAreMachineOptions) {
  auto normal = MakeMachine();
  uint32_t linear = 0;
  EXPECT_TRUE(normal->MapPhysical(0xFFF00000, 0x100000, linear));
  EXPECT_EQ(linear, 0xFFF00000u);
  uint16_t segment = 0, selector = 0;
  ASSERT_TRUE(normal->AllocateConventional(0x1000, segment, selector));
  EXPECT_GE(segment, 0x1000);
  EXPECT_LE(segment + 0x1000, 0xA000);
  uint16_t segment2 = 0, selector2 = 0;
  ASSERT_TRUE(normal->AllocateConventional(0x1000, segment2, selector2));
  EXPECT_NE(segment, segment2);
  EXPECT_TRUE(normal->AllocateShared(0x100000));

  auto refusing = MakeMachine({.refuseMappings = true});
  EXPECT_FALSE(refusing->MapPhysical(0xFFF00000, 0x100000, linear));
  auto starved = MakeMachine({.allocationFails = true});
  EXPECT_FALSE(starved->AllocateShared(0x100000));
  EXPECT_FALSE(starved->AllocateConventional(0x1000, segment, selector));
}

TEST(SimulatedMachineTest, SharedBlocksAreReadableThroughTheMachineAtTheirGuestAddress) {
  auto m = MakeMachine();
  SharedBlock block = m->AllocateShared(100);
  ASSERT_TRUE(block);
  block.host[5] = 0xAB;
  EXPECT_EQ(m->Read8(block.linear + 5), 0xAB);
  m->Write32(block.linear + 8, 0x11223344);
  EXPECT_EQ(block.host[8], 0x44);
  m->FreeShared(block);
  EXPECT_FALSE(block);
}

TEST(SimulatedMachineTest, InterruptFlagCrossesIntoForeignCodeAndBack) {
  auto m = MakeMachine();
  m->EnableInterrupts();
  Registers regs;
  ASSERT_TRUE(RunCode(*m, {0xFA, 0xC3}, regs).Ok());  // cli; ret
  EXPECT_FALSE(m->InterruptsEnabled());
  ASSERT_TRUE(RunCode(*m, {0x9C, 0x58, 0xC3}, regs).Ok());  // pushf; pop eax; ret
  EXPECT_EQ(regs.eax & 0x200, 0u);
}

TEST(SimulatedMachineTest, ABoardResetEndsForeignCodeAndIsReported) {
  auto m = MakeMachine();
  // mov dx, 0xCF9; mov al, 6; out dx, al; jmp $
  Registers regs;
  const auto reset = RunCode(*m, {0x66, 0xBA, 0xF9, 0x0C, 0xB0, 0x06, 0xEE, 0xEB, 0xFE}, regs);
  EXPECT_EQ(reset.status, ExecuteStatus::MachineReset);
  EXPECT_TRUE(m->ResetRequested());
  EXPECT_NE(m->ResetReason().find("0xCF9"), std::string::npos) << m->ResetReason();
  EXPECT_EQ(m->Execute(0x7000, regs).status, ExecuteStatus::MachineReset)
      << "nothing runs on a board that has been reset";
}

// The executor reads the machine's clock in place after every access: code that polls a port
// forever ends by machine time, not by its blocks.
TEST(SimulatedMachineTest, CodeThatPollsForeverEndsByMachineTime) {
  auto m = MakeMachine();
  const std::vector<uint8_t> code = {0xE4, 0x80, 0xEB, 0xFC};  // in al, 0x80; jmp back
  std::memcpy(m->LowMemory() + 0x7000, code.data(), code.size());
  Registers regs;
  ExecuteBudget budget;
  budget.maxVirtualNs = 5'000'000;
  const uint64_t start = m->Core().GetBus().NowNs();
  const auto result = m->Execute(0x7000, regs, budget);
  EXPECT_EQ(result.status, ExecuteStatus::BudgetExceeded);
  EXPECT_NE(result.detail.find("5 ms of machine time"), std::string::npos) << result.detail;
  EXPECT_EQ(m->Core().GetBus().NowNs() - start, 5'001'000u)
      << "stopped at the first access past it";
}

TEST(SimulatedMachineTest, TraceShowsForeignAccessesOnlyWithVirtualTime) {
  auto m = MakeMachine();
  std::FILE* trace = std::tmpfile();
  m->SetTrace(trace);
  m->Out8(0x80, 0x11);  // the system's own access is not traced
  Registers regs;
  ASSERT_TRUE(RunCode(*m, {0xB0, 0x22, 0xE6, 0x80, 0xC3}, regs).Ok());  // mov al,0x22; out 0x80,al
  m.reset();
  std::rewind(trace);
  char text[4096] = {};
  const size_t n = std::fread(text, 1, sizeof text - 1, trace);
  std::fclose(trace);
  const std::string s(text, n);
  EXPECT_EQ(s.find("= 11"), std::string::npos) << s;
  EXPECT_NE(s.find("out8 port 0080 = 22"), std::string::npos) << s;
  EXPECT_NE(s.find(" ns "), std::string::npos) << s;
  EXPECT_NE(s.find("strict-protocol record: 0 violation(s)"), std::string::npos) << s;
}

}  // namespace
}  // namespace vortline::platform

namespace vortline::platform {
namespace {

TEST(SimulatedMachineTest, TwoPartsSitBehindAnIt8888WhoseWindowPicksTheDecodedOne) {
  MachineDescription d = DefaultMachineDescription();
  d.parts[0].contents.assign(0x40000, 0x11);
  MachinePart second = d.parts[0];
  second.file = "flash1.bin";
  second.contents.assign(0x40000, 0x22);
  d.parts.push_back(second);
  std::string error;
  auto m = SimulatedMachine::CreateDetached(std::move(d), error);
  ASSERT_NE(m, nullptr) << error;
  uint8_t bus = 0, devFn = 0;
  ASSERT_EQ(m->PciFindDevice(0x8888, 0x1283, 0, bus, devFn), kPciSuccessful);
  m->PciWriteConfigDword(bus, devFn, 0x70, 0xE5FFF800);  // the window of configuration A
  EXPECT_EQ(m->Read8(0xFFFFFFF0), 0x11);
  m->PciWriteConfigDword(bus, devFn, 0x70, 0x00000000);  // configuration B closes it
  EXPECT_EQ(m->Read8(0xFFFFFFF0), 0x22);

  auto single = MakeMachine();
  EXPECT_EQ(single->PciFindDevice(0x8888, 0x1283, 0, bus, devFn), kPciDeviceNotFound);
}

}  // namespace
}  // namespace vortline::platform

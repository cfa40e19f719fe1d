// The executor against a recording bus: port I/O, window accesses, the service thunk, MSRs and
// the interrupt flag, and every way a routine can fail to come back.
#include "platform/cpu/executor.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace vortline::cpu {
namespace {

using platform::ExecuteStatus;
using platform::Registers;

struct Access {
  char kind;  // 'i', 'o', 'r', 'w'
  uint32_t where;
  unsigned width;
  uint32_t value;
  bool interrupts;
  bool operator==(const Access&) const = default;
};

class RecordingBus : public GuestBus {
 public:
  uint32_t In(uint16_t port, unsigned width) override {
    nowNs += 1000;
    const uint32_t v = portValues.count(port) ? portValues[port] : 0xFFFFFFFFu;
    log.push_back({'i', port, width, v, interrupts});
    return v;
  }
  void Out(uint16_t port, unsigned width, uint32_t value) override {
    nowNs += 1000;
    log.push_back({'o', port, width, value, interrupts});
    portValues[port] = value;
  }
  uint32_t ReadWindow(uint32_t address, unsigned width) override {
    uint32_t v = 0;
    for (unsigned i = 0; i < width; ++i) v |= uint32_t{Byte(address + i)} << (8 * i);
    log.push_back({'r', address, width, v, interrupts});
    return v;
  }
  void WriteWindow(uint32_t address, unsigned width, uint32_t value) override {
    log.push_back({'w', address, width, value, interrupts});
    for (unsigned i = 0; i < width; ++i)
      memory[address + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  void SetInterruptFlag(bool enabled) override { interrupts = enabled; }
  uint64_t NowNs() const override { return nowNs; }
  bool StopRequested() const override { return stop; }

  uint8_t Byte(uint32_t address) { return memory.count(address) ? memory[address] : 0xFF; }

  std::vector<Access> log;
  std::map<uint16_t, uint32_t> portValues;
  std::map<uint32_t, uint8_t> memory;
  bool interrupts = true;
  uint64_t nowNs = 0;
  bool stop = false;
};

std::vector<uint8_t> LoadRoutine(const std::string& name) {
  std::ifstream in(std::string(CPU_TEST_ASM_DIR) + "/" + name + ".bin", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class ExecutorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    low_ = static_cast<uint8_t*>(std::aligned_alloc(4096, platform::kLowMemorySizeBytes));
    std::memset(low_, 0, platform::kLowMemorySizeBytes);
    std::string error;
    executor_ = Executor::Create(bus_, low_, error);
    ASSERT_NE(executor_, nullptr) << error;
  }
  void TearDown() override {
    executor_.reset();
    std::free(low_);
  }

  // Places a routine in low memory at 0x7000 and runs it.
  platform::ExecuteResult Run(const std::string& name, Registers& regs, bool& interrupts,
                              platform::ExecuteBudget budget = {}) {
    const std::vector<uint8_t> code = LoadRoutine(name);
    EXPECT_FALSE(code.empty()) << name;
    std::memcpy(low_ + 0x7000, code.data(), code.size());
    return executor_->Call(0x7000, regs, interrupts, budget);
  }
  platform::ExecuteResult Run(const std::string& name, Registers& regs) {
    bool interrupts = false;
    return Run(name, regs, interrupts);
  }

  RecordingBus bus_;
  uint8_t* low_ = nullptr;
  std::unique_ptr<Executor> executor_;
};

TEST_F(ExecutorTest, PortInstructionsReachTheBusWithTheirWidths) {
  bus_.portValues[0x61] = 0x10;
  Registers regs;
  const auto result = Run("port_io", regs);
  ASSERT_TRUE(result.Ok()) << result.detail;
  const std::vector<Access> expected = {
      {'i', 0x61, 1, 0x10, false},         {'o', 0x80, 1, 0x10, false},
      {'o', 0x1234, 2, 0xBEEF, false},     {'o', 0x1234, 4, 0xCAFEF00D, false},
      {'i', 0x1234, 4, 0xCAFEF00D, false},
  };
  EXPECT_EQ(bus_.log, expected);
  EXPECT_EQ(regs.ebx & 0xFF, 0x10u);
  EXPECT_EQ(regs.ecx, 0xCAFEF00Du);
}

TEST_F(ExecutorTest, WindowAccessesAreDecodedByTheMachine) {
  for (uint32_t i = 0; i < 4; ++i)
    bus_.memory[0xFFFF0000 + i] = static_cast<uint8_t>(0x11 * (i + 1));
  Registers regs;
  regs.ebx = 0xA5A5A55A;
  const auto result = Run("window", regs);
  ASSERT_TRUE(result.Ok()) << result.detail;
  EXPECT_EQ(regs.eax, 0x44332211u);
  EXPECT_EQ(regs.edx, 0x5Au);
  ASSERT_EQ(bus_.log.size(), 4u);
  EXPECT_EQ(bus_.log[1], (Access{'w', 0xFFFF0004, 4, 0xA5A5A55A, false}));
  EXPECT_EQ(bus_.log[2], (Access{'w', 0xFFB00002, 1, 1, false}));
}

TEST_F(ExecutorTest, ServiceThunkHandsTheGuestRegistersToTheHandler) {
  Registers seen;
  executor_->SetServiceHandler([&](Registers& r) {
    seen = r;
    r.edi = 0xFFFC0000;  // what GetRomAddress with BL = 4 answers
  });
  Registers regs;
  regs.esi = kServiceEntryAddress;
  regs.eax = 0x0000AA00;
  const auto result = Run("service", regs);
  ASSERT_TRUE(result.Ok()) << result.detail;
  EXPECT_EQ((seen.eax >> 8) & 0xFF, 5u);
  EXPECT_EQ(seen.ebx & 0xFF, 4u);
  EXPECT_EQ(regs.edx, 0xFFFC0000u);
  EXPECT_EQ(regs.eax & 0xFFFF, 0x1234u);
}

TEST_F(ExecutorTest, MsrsAndTheInterruptFlagAreTheMachines) {
  executor_->WriteMsr(0x268, 0x0606060606060606ull);
  Registers regs;
  bool interrupts = true;
  const auto result = Run("msr_cli", regs, interrupts);
  ASSERT_TRUE(result.Ok()) << result.detail;
  EXPECT_EQ(executor_->ReadMsr(0x268), 0x0E0E0E0E0E0E0E0Eull);
  EXPECT_FALSE(interrupts);
}

// Every window write reaches the machine with the flag the guest has at that instruction, also
// after a service that told the machine something else.
TEST_F(ExecutorTest, WindowWritesSeeTheInterruptFlagOfTheirInstruction) {
  executor_->SetServiceHandler([&](Registers&) { bus_.interrupts = true; });
  Registers regs;
  regs.esi = kServiceEntryAddress;
  const auto result = Run("window_flags", regs);
  ASSERT_TRUE(result.Ok()) << result.detail;
  std::vector<bool> seen;
  for (const Access& a : bus_.log) seen.push_back(a.interrupts);
  EXPECT_EQ(seen, (std::vector<bool>{false, true, false, false}));
}

TEST_F(ExecutorTest, SharedHostBlocksAreTheSameBytesForBothSides) {
  alignas(4096) static uint8_t block[8192];
  const uint32_t guest = executor_->MapHostBlock(block, sizeof block);
  ASSERT_NE(guest, 0u);
  EXPECT_GE(guest, kSharedAreaBase);
  // mov eax, [guest+4]; mov dword [guest], 0x11223344; ret
  uint8_t code[] = {0xA1, 0, 0, 0, 0, 0xC7, 0x05, 0, 0, 0, 0, 0x44, 0x33, 0x22, 0x11, 0xC3};
  const uint32_t plus4 = guest + 4;
  std::memcpy(code + 1, &plus4, 4);
  std::memcpy(code + 7, &guest, 4);
  std::memcpy(low_ + 0x8000, code, sizeof code);
  block[4] = 0x99;
  Registers regs;
  bool interrupts = false;
  ASSERT_TRUE(executor_->Call(0x8000, regs, interrupts, {}).Ok());
  EXPECT_EQ(regs.eax, 0x99u);
  EXPECT_EQ(block[0], 0x44);
  EXPECT_EQ(executor_->MapHostBlock(block + 1, 4096), 0u) << "unaligned blocks are refused";
}

struct FailureCase {
  const char* routine;
  ExecuteStatus status;
  const char* detailMentions;
};

class ExecutorFailureTest : public ExecutorTest,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(ExecutorFailureTest, EndsWithAClearReportInsteadOfHangingOrCrashing) {
  const FailureCase& c = GetParam();
  Registers regs;
  bool interrupts = false;
  platform::ExecuteBudget budget;
  budget.maxBlocks = 100'000;
  budget.maxVirtualNs = 50'000'000;
  const auto result = Run(c.routine, regs, interrupts, budget);
  EXPECT_EQ(result.status, c.status) << result.detail;
  EXPECT_NE(result.detail.find(c.detailMentions), std::string::npos) << result.detail;
  // The executor stays usable after a failed call.
  Registers again;
  bus_.portValues[0x61] = 0;
  const auto second = Run("port_io", again);
  EXPECT_TRUE(second.Ok()) << second.detail;
}

INSTANTIATE_TEST_SUITE_P(
    Failures, ExecutorFailureTest,
    ::testing::Values(FailureCase{"runaway", ExecuteStatus::BudgetExceeded, "100000 blocks"},
                      FailureCase{"runaway_io", ExecuteStatus::BudgetExceeded, "50 ms"},
                      FailureCase{"invalid", ExecuteStatus::InvalidOpcode, "0x00007006"},
                      FailureCase{"unmapped", ExecuteStatus::UnmappedMemory, "0xF8000000"},
                      FailureCase{"divide", ExecuteStatus::GuestFault, "exception 0"}),
    [](const auto& param) { return std::string(param.param.routine); });

// `jmp $` touches nothing, so its virtual time never runs out: the default budget still ends it,
// by its blocks since the last bus access.
TEST_F(ExecutorTest, CodeThatNeverTouchesTheBusEndsUnderTheDefaultBudget) {
  Registers regs;
  bool interrupts = false;
  const auto result = Run("runaway", regs, interrupts);
  EXPECT_EQ(result.status, ExecuteStatus::BudgetExceeded) << result.detail;
  EXPECT_NE(result.detail.find("20000000 blocks without touching the bus at 0x00007000"),
            std::string::npos)
      << result.detail;
}

TEST_F(ExecutorTest, EveryBusAccessStartsTheIdleBudgetAgain) {
  platform::ExecuteBudget budget;
  budget.maxBlocksWithoutBus = 1000;
  Registers regs;
  bool interrupts = false;
  const auto enough = Run("idle_then_io", regs, interrupts, budget);
  EXPECT_TRUE(enough.Ok()) << enough.detail;
  EXPECT_GT(executor_->LastCallBlocks(), 9000u);
  budget.maxBlocksWithoutBus = 800;
  const auto tooFew = Run("idle_then_io", regs, interrupts, budget);
  EXPECT_EQ(tooFew.status, ExecuteStatus::BudgetExceeded);
  EXPECT_NE(tooFew.detail.find("800 blocks without touching the bus"), std::string::npos)
      << tooFew.detail;
  // An idle budget given as "no limit" leaves the total budget in charge.
  budget.maxBlocks = 5000;
  budget.maxBlocksWithoutBus = UINT64_MAX;
  const auto total = Run("idle_then_io", regs, interrupts, budget);
  EXPECT_EQ(total.status, ExecuteStatus::BudgetExceeded);
  EXPECT_NE(total.detail.find("budget of 5000 blocks"), std::string::npos) << total.detail;
}

TEST_F(ExecutorTest, AResetRequestedByADeviceStopsTheGuest) {
  bus_.stop = true;
  Registers regs;
  bool interrupts = false;
  const auto result = Run("runaway_io", regs, interrupts);
  EXPECT_EQ(result.status, ExecuteStatus::MachineReset);
}

}  // namespace
}  // namespace vortline::cpu

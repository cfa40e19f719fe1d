// Where the interpreter stops and Unicorn goes on: code nobody vouched for, an instruction the
// interpreter does not know, code that rewrites itself. Each case ends with what Unicorn alone
// makes of the same code.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/cpu/executor.h"

namespace vortline::cpu {
namespace {

using Engine = Executor::Engine;

class QuietBus : public GuestBus {
 public:
  uint32_t In(uint16_t, unsigned) override { return 0xFFFFFFFFu; }
  void Out(uint16_t, unsigned, uint32_t) override {}
  uint32_t ReadWindow(uint32_t, unsigned) override { return 0xFFFFFFFFu; }
  void WriteWindow(uint32_t, unsigned, uint32_t) override {}
  void SetInterruptFlag(bool) override {}
  uint64_t NowNs() const override { return 0; }
  bool StopRequested() const override { return false; }
};

struct Outcome {
  platform::ExecuteResult result;
  platform::Registers regs;
  Executor::Counts counts;
};

// Runs `code` from a shared block, vouched for as built-in code when `trusted`.
Outcome RunCode(const std::vector<uint8_t>& code, Engine engine, bool trusted) {
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> low(
      static_cast<uint8_t*>(std::aligned_alloc(4096, platform::kLowMemorySizeBytes)));
  std::unique_ptr<uint8_t, Free> block(static_cast<uint8_t*>(std::aligned_alloc(4096, 4096)));
  std::memset(block.get(), 0xF4, 4096);
  QuietBus bus;
  std::string error;
  std::unique_ptr<Executor> executor = Executor::Create(bus, low.get(), error);
  Outcome run;
  if (executor == nullptr) {
    ADD_FAILURE() << error;
    return run;
  }
  executor->SetEngine(engine);
  const uint32_t guest = executor->MapHostBlock(block.get(), 4096);
  // The code's own addresses assume the first shared block.
  EXPECT_EQ(guest, kSharedAreaBase);
  std::memcpy(block.get(), code.data(), code.size());
  platform::ExecuteBudget budget;
  if (trusted) budget.trustedCode = {guest, static_cast<uint32_t>(code.size())};
  bool interrupts = false;
  // Unicorn starts only when a call needs it, with the block mapped before then.
  EXPECT_EQ(executor->TotalCounts().emulatorStarts, 0u);
  run.result = executor->Call(guest, run.regs, interrupts, budget);
  run.counts = executor->TotalCounts();
  return run;
}

// mov eax, 100; xor edx, edx; mov ecx, 7; div ecx; ret: the interpreter has no division.
const std::vector<uint8_t> kDivision = {0xB8, 0x64, 0, 0, 0,    0x31, 0xD2, 0xB9,
                                        0x07, 0,    0, 0, 0xF7, 0xF1, 0xC3};
// mov ebx, 0x1000000D; mov byte [ebx], 0x2A; four nops; mov al, 1; ret: the store rewrites the
// immediate of the `mov al` ahead of it.
const std::vector<uint8_t> kRewritesItself = {0xBB, 0x0D, 0x00, 0x00, 0x10, 0xC6, 0x03, 0x2A,
                                              0x90, 0x90, 0x90, 0x90, 0xB0, 0x01, 0xC3};

TEST(Interpreter, AnInstructionItDoesNotKnowGoesOnInUnicorn) {
  const Outcome reference = RunCode(kDivision, Engine::Unicorn, true);
  ASSERT_TRUE(reference.result.Ok()) << reference.result.detail;
  EXPECT_EQ(reference.regs.eax, 14u);
  EXPECT_EQ(reference.regs.edx, 2u);
  EXPECT_EQ(reference.counts.interpretedCalls, 0u);

  EXPECT_EQ(reference.counts.emulatorStarts, 1u);

  const Outcome handed = RunCode(kDivision, Engine::Interpreter, true);
  ASSERT_TRUE(handed.result.Ok()) << handed.result.detail;
  EXPECT_EQ(handed.regs, reference.regs);
  EXPECT_EQ(handed.counts.interpretedCalls, 1u);
  EXPECT_EQ(handed.counts.handovers, 1u);
  EXPECT_EQ(handed.counts.emulatorStarts, 1u) << "the handover starts it";
}

TEST(Interpreter, AloneItFailsLoudlyAtAnInstructionItDoesNotKnow) {
  const Outcome alone = RunCode(kDivision, Engine::InterpreterOnly, true);
  EXPECT_EQ(alone.result.status, platform::ExecuteStatus::InvalidOpcode);
  EXPECT_EQ(alone.result.detail, "the interpreter does not know the instruction at 0x1000000C");
  EXPECT_EQ(alone.counts.handovers, 0u);
  EXPECT_EQ(alone.counts.emulatorStarts, 0u);
}

TEST(Interpreter, CodeNobodyVouchedForRunsInUnicorn) {
  const Outcome run = RunCode(kDivision, Engine::Interpreter, false);
  ASSERT_TRUE(run.result.Ok()) << run.result.detail;
  EXPECT_EQ(run.regs.eax, 14u);
  EXPECT_EQ(run.regs.edx, 2u);
  EXPECT_EQ(run.counts.interpretedCalls, 0u);
  EXPECT_EQ(run.counts.emulatorStarts, 1u) << "its first call starts Unicorn";
}

TEST(Interpreter, CodeThatRewritesItselfIsHandedOverBeforeTheWrite) {
  const Outcome reference = RunCode(kRewritesItself, Engine::Unicorn, true);
  ASSERT_TRUE(reference.result.Ok()) << reference.result.detail;
  EXPECT_EQ(reference.regs.eax & 0xFF, 0x2Au);
  for (const Engine engine : {Engine::Interpreter, Engine::InterpreterOnly}) {
    const Outcome run = RunCode(kRewritesItself, engine, true);
    ASSERT_TRUE(run.result.Ok()) << run.result.detail;
    EXPECT_EQ(run.regs, reference.regs);
    EXPECT_EQ(run.counts.handovers, 1u);
  }
}

// Unicorn starts at the first call that needs it, so memory may have gone since the executor was
// made: that call ends with the reason, and the process goes on (Unicorn itself would end it).
// Run in a child, whose address space is then limited; its exit status says how it went.
int CallWithoutRoomForTheEmulator() {
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> low(
      static_cast<uint8_t*>(std::aligned_alloc(4096, platform::kLowMemorySizeBytes)));
  QuietBus bus;
  std::string error;
  std::unique_ptr<Executor> executor = Executor::Create(bus, low.get(), error);
  if (executor == nullptr) return 2;
  // Room for what follows, not for the translation buffer (32 MiB or more).
  size_t pages = 0;
  std::FILE* statm = std::fopen("/proc/self/statm", "r");
  if (statm == nullptr || std::fscanf(statm, "%zu", &pages) != 1) return 3;
  std::fclose(statm);
  const rlim_t bytes = pages * 4096 + (rlim_t{8} << 20);
  const rlimit limit{bytes, bytes};
  if (::setrlimit(RLIMIT_AS, &limit) != 0) return 4;
  platform::Registers regs;
  bool interrupts = true;
  const platform::ExecuteResult result =
      executor->Call(0x1000, regs, interrupts, platform::ExecuteBudget{});
  std::fprintf(stderr, "%s\n", result.detail.c_str());
  const bool reported =
      result.status == platform::ExecuteStatus::GuestFault &&
      result.detail.find("needs the x86 emulator: cannot start the x86 emulator: its") !=
          std::string::npos &&
      result.detail.find("buffer for translated code cannot be reserved") != std::string::npos;
  return reported && interrupts && executor->TotalCounts().emulatorStarts == 0 ? 0 : 1;
}

TEST(InterpreterDeathTest, AnEmulatorThatCannotStartEndsTheCallWithTheReason) {
  EXPECT_EXIT(std::_Exit(CallWithoutRoomForTheEmulator()), ::testing::ExitedWithCode(0),
              "needs the x86 emulator");
}

}  // namespace
}  // namespace vortline::cpu

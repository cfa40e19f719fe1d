// The interpreter against Unicorn on every routine of every built-in module: the flash-part
// modules' identify and update on their parts (as they are, losing power midway, and never
// ready, where every poll runs out), and the chipset modules' detection (every flash-part
// module's identify), write-path control and board control (finish, reset) on their boards.
// Compared: the bus trace of every access (of whole runs but for the whole updates, which are
// held to the same bus time to the nanosecond instead), the routines' results, the registers at
// every service call and at the end of every call, the part's contents, the progress reports
// and the count of every kind of bus access. The interpreter runs alone here: an instruction it
// does not know fails the call instead of falling back, so a gap is a failing test. Last, a
// module whose code is not the built one's runs in Unicorn, and built-in modules alone never
// start it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "modules/invocation.h"
#include "platform/sim/flash/catalogue.h"
#include "tests/flash_modules/flash_rig.h"
#include "tests/flash_modules/module_layout.h"
#include "tests/sim_boards/board_rig.h"
#include "tests/support/module_cases.h"

namespace vortline::testing {
namespace {

using Engine = cpu::Executor::Engine;
constexpr uint32_t kAllRegions = kFlashBootBlock | kFlashNvram;

// FNV-1a over whatever is fed to it, eight bytes a step.
class Digest {
 public:
  void Add(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    bytes_ += size;
    for (; size >= 8; size -= 8, p += 8) {
      uint64_t word = 0;
      std::memcpy(&word, p, 8);
      hash_ = (hash_ ^ word) * 0x100000001B3ull;
    }
    for (; size > 0; --size, ++p) hash_ = (hash_ ^ *p) * 0x100000001B3ull;
  }
  void Add(const platform::Registers& r) {
    const uint32_t values[] = {r.eax, r.ebx, r.ecx, r.edx, r.esi, r.edi, r.ebp, r.esp, r.eflags};
    Add(values, sizeof values);
  }
  uint64_t Hash() const { return hash_; }
  uint64_t Bytes() const { return bytes_; }

 private:
  uint64_t hash_ = 0xCBF29CE484222325ull;
  uint64_t bytes_ = 0;
};

// A FILE whose bytes are only digested.
class DigestFile {
 public:
  DigestFile() {
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char* data, size_t size) -> ssize_t {
      static_cast<Digest*>(cookie)->Add(data, size);
      return static_cast<ssize_t>(size);
    };
    file_ = fopencookie(&digest_, "w", io);
  }
  ~DigestFile() { std::fclose(file_); }
  DigestFile(const DigestFile&) = delete;
  DigestFile& operator=(const DigestFile&) = delete;
  std::FILE* File() { return file_; }
  const Digest& Result() {
    std::fflush(file_);
    return digest_;
  }

 private:
  Digest digest_;
  std::FILE* file_ = nullptr;
};

// What one engine made of a run, everything the other must match.
struct Outcome {
  std::vector<std::string> results;  // per routine: AX, whether it came back, bus time, failure
  std::vector<uint8_t> contents;
  std::vector<std::pair<uint32_t, uint32_t>> progress;
  uint64_t traceHash = 0;
  uint64_t traceBytes = 0;
  uint64_t registersHash = 0;  // at every service call and the end of every call
  uint64_t registerSets = 0;
  cpu::Executor::Counts counts;
  size_t violations = 0;
};

void ExpectSame(const Outcome& interpreted, const Outcome& emulated) {
  EXPECT_EQ(interpreted.results, emulated.results);
  EXPECT_TRUE(interpreted.contents == emulated.contents) << "the part's contents differ";
  EXPECT_EQ(interpreted.progress, emulated.progress);
  EXPECT_EQ(interpreted.traceBytes, emulated.traceBytes);
  EXPECT_EQ(interpreted.traceHash, emulated.traceHash);
  EXPECT_EQ(interpreted.registerSets, emulated.registerSets);
  EXPECT_EQ(interpreted.registersHash, emulated.registersHash);
  EXPECT_EQ(interpreted.counts.windowReads, emulated.counts.windowReads);
  EXPECT_EQ(interpreted.counts.windowWrites, emulated.counts.windowWrites);
  EXPECT_EQ(interpreted.counts.portAccesses, emulated.counts.portAccesses);
  EXPECT_EQ(interpreted.counts.serviceCalls, emulated.counts.serviceCalls);
  EXPECT_EQ(interpreted.violations, emulated.violations);
  // The comparison means something only where the interpreter ran the calls, all the way.
  EXPECT_GT(interpreted.counts.interpretedCalls, 0u);
  EXPECT_EQ(interpreted.counts.handovers, 0u);
  EXPECT_EQ(emulated.counts.interpretedCalls, 0u);
}

std::string Describe(const modules::ModuleCallResult& r) {
  return std::to_string(r.ax) + (r.Ok() ? " returned " : " stopped ") + r.execution.detail;
}

// Registers at the end of every call and at every service call go into `digest`.
void Observe(platform::SimulatedMachine& machine, Digest& digest, uint64_t& sets) {
  machine.GetExecutor().SetCallObserver(
      [&digest, &sets](const platform::Registers& r, const platform::ExecuteResult& result) {
        digest.Add(r);
        digest.Add(result.detail.data(), result.detail.size());
        ++sets;
      });
  machine.GetExecutor().SetServiceObserver([&digest, &sets](const platform::Registers& r) {
    digest.Add(r);
    ++sets;
  });
}

// An image that is erased but for a random byte in every 37: every block is erased and the
// program path runs for bytes of every kind, at a fraction of a whole image's polls.
std::vector<uint8_t> SparseImage(uint32_t size, uint32_t seed) {
  std::vector<uint8_t> image(size, 0xFF);
  const std::vector<uint8_t> random = RandomBytes(size, 500 + seed);
  for (uint32_t i = 0; i < size; i += 37) image[i] = random[i];
  return image;
}

Outcome RunFlashModule(const ModuleCase& c, Engine engine, const std::vector<std::string>& faults) {
  const uint32_t partBytes = sim::FindFlashPart(c.part)->sizeBytes;
  FlashRig rig(c.Board(), c.part, RandomBytes(partBytes, c.index), faults);
  Outcome o;
  if (!rig.Ready()) {
    ADD_FAILURE() << rig.Error();
    return o;
  }
  rig.Machine().GetExecutor().SetEngine(engine);
  Digest registers;
  Observe(rig.Machine(), registers, o.registerSets);
  DigestFile trace;
  // Every access of the identify routine, and of an update on a faulty part (which ends at its
  // first poll, in the compact form, or at the power failure); a whole update is held to the
  // same bus time to the nanosecond, access counts, registers at every service call and
  // contents.
  rig.Trace(trace.File(), {}, /*compact=*/!faults.empty() && faults[0] == "never-ready");
  auto describe = [](const RoutineResult& r) {
    return std::to_string(r.ax) + (r.returned ? " returned " : " stopped ") +
           std::to_string(r.virtualNs) + " " + r.failure;
  };
  o.results.push_back(describe(rig.Identify(c.index)));
  if (faults.empty()) rig.Trace(nullptr);
  const ModuleLayout layout = LayoutOf(rig.Header(c.index), partBytes);
  o.results.push_back(
      describe(rig.Update(c.index, SparseImage(layout.sizeBytes, c.index), kAllRegions)));
  o.contents = rig.Part().Contents();
  for (const Progress& p : rig.ProgressReports()) o.progress.emplace_back(p.done, p.total);
  o.traceHash = trace.Result().Hash();
  o.traceBytes = trace.Result().Bytes();
  o.registersHash = registers.Hash();
  o.counts = rig.Machine().GetExecutor().TotalCounts();
  o.violations = rig.Violations().size();
  return o;
}

class FlashModuleEngines : public ::testing::TestWithParam<ModuleCase> {};

TEST_P(FlashModuleEngines, TheInterpreterDoesWhatTheEmulatorDoes) {
  const ModuleCase& c = GetParam();
  // Power lost at the 40th write to the part: the run stops inside a window write.
  std::vector<std::vector<std::string>> runs = {{}, {"power-fail-after:40"}};
  // A part that never becomes ready, where each of the module's polls runs to its limit: once
  // per family skeleton (the first module of each), but for the families whose limits are long
  // in machine time (seconds of 12 V erase, whole-region erase), whose timed poll is the others'.
  const ModuleCase* first =
      std::find_if(std::begin(kModuleCases), std::end(kModuleCases),
                   [&c](const ModuleCase& m) { return m.family == c.family; });
  const bool firstOfFamily = first->index == c.index;
  if (firstOfFamily && c.family != Family::Q && c.family != Family::J1) {
    runs.push_back({"never-ready"});
  }
  for (const std::vector<std::string>& faults : runs) {
    SCOPED_TRACE(faults.empty() ? "as it is" : faults[0]);
    const Outcome interpreted = RunFlashModule(c, Engine::InterpreterOnly, faults);
    ExpectSame(interpreted, RunFlashModule(c, Engine::Unicorn, faults));
  }
}

INSTANTIATE_TEST_SUITE_P(Modules, FlashModuleEngines, ::testing::ValuesIn(kModuleCases),
                         [](const auto& p) { return CaseName(p.param); });

struct BoardCase {
  const char* board;
  const char* part;
};

// Every chipset module on a board it serves, with a part every flash module's identify sees.
const BoardCase kBoards[] = {
    {"intel-piix3", "SST39SF020A"}, {"intel-ich2", "82802AC"}, {"via-686", "W49F002U"},
    {"via-8233", "AT49F002T"},      {"amd-686", "MX29F002T"},  {"amd-766", "SST49LF004A"},
    {"ali-1533", "AT29C020"},       {"sis-530", "28F002BX-T"}, {"sis-730", "MX28F2000P"},
    {"rcc-osb4", "SST29EE020"},
};

Outcome RunChipsetModule(const BoardCase& c, Engine engine) {
  const uint32_t partBytes = sim::FindFlashPart(c.part)->sizeBytes;
  BoardRig rig(c.board, c.part, std::vector<uint8_t>(partBytes, 0xFF));
  Outcome o;
  rig.Machine().GetExecutor().SetEngine(engine);
  Digest registers;
  Observe(rig.Machine(), registers, o.registerSets);
  DigestFile trace;
  rig.Machine().SetTrace(trace.File());
  rig.Detect();  // every flash-part module's identify, in the chipset module's bracket
  o.results.push_back(Describe(rig.WritePath(modules::kWritePathOpen)));
  o.results.push_back(Describe(rig.WritePath(modules::kWritePathClose)));
  o.results.push_back(
      Describe(rig.BoardControl(static_cast<uint32_t>(modules::BoardControl::BoardFinish))));
  o.results.push_back(
      Describe(rig.BoardControl(static_cast<uint32_t>(modules::BoardControl::BoardReset))));
  o.results.push_back(rig.Machine().ResetRequested() ? "reset" : "no reset");
  rig.Machine().SetTrace(nullptr);
  o.contents = rig.Machine().Part(0)->Contents();
  o.traceHash = trace.Result().Hash();
  o.traceBytes = trace.Result().Bytes();
  o.registersHash = registers.Hash();
  o.counts = rig.Machine().GetExecutor().TotalCounts();
  o.violations = rig.Machine().Core().GetBus().Violations().size();
  return o;
}

class ChipsetModuleEngines : public ::testing::TestWithParam<BoardCase> {};

TEST_P(ChipsetModuleEngines, TheInterpreterDoesWhatTheEmulatorDoes) {
  const Outcome interpreted = RunChipsetModule(GetParam(), Engine::InterpreterOnly);
  ExpectSame(interpreted, RunChipsetModule(GetParam(), Engine::Unicorn));
}

INSTANTIATE_TEST_SUITE_P(Boards, ChipsetModuleEngines, ::testing::ValuesIn(kBoards),
                         [](const auto& p) {
                           std::string name = p.param.board;
                           for (char& ch : name) {
                             if (ch == '-') ch = '_';
                           }
                           return name;
                         });

// A module whose code differs from every built-in one by a single byte (as a user's module
// would) is not vouched for: its routines run in Unicorn, which its first call starts (with every
// block mapped before then), and do what they did on the interpreter.
TEST(BuiltinCode, AModuleWhoseCodeDiffersFromTheBuiltOneRunsInUnicorn) {
  BoardRig rig("intel-piix3");
  rig.Detect();
  const cpu::Executor& executor = rig.Machine().GetExecutor();
  const uint64_t before = executor.TotalCounts().interpretedCalls;
  std::vector<std::string> interpreted;
  interpreted.push_back(Describe(rig.WritePath(modules::kWritePathOpen)));
  interpreted.push_back(Describe(rig.WritePath(modules::kWritePathClose)));
  EXPECT_EQ(executor.TotalCounts().interpretedCalls, before + 2);
  EXPECT_EQ(executor.TotalCounts().emulatorStarts, 0u);

  const modules::ModuleRef chipset = rig.System().selection.selectedChipset;
  const uint32_t size = modules::HeaderOf(rig.System(), chipset).moduleSize;
  rig.Collection()[chipset + size - 1] ^= 0x01;  // its last byte
  const uint64_t vouched = executor.TotalCounts().interpretedCalls;
  std::vector<std::string> emulated;
  emulated.push_back(Describe(rig.WritePath(modules::kWritePathOpen)));
  EXPECT_EQ(executor.TotalCounts().emulatorStarts, 1u);
  emulated.push_back(Describe(rig.WritePath(modules::kWritePathClose)));
  EXPECT_EQ(executor.TotalCounts().interpretedCalls, vouched);
  EXPECT_EQ(executor.TotalCounts().emulatorStarts, 1u) << "started once";
  EXPECT_EQ(emulated, interpreted);
}

// Unicorn costs megabytes to start, so a run of built-in modules alone, which the interpreter
// takes all the way, never starts it: a chipset module's detection, write path and board control,
// and a flash module's identify and whole update.
TEST(BuiltinCode, BuiltInModulesOnTheInterpreterNeverStartUnicorn) {
  BoardRig board("intel-piix3");
  board.Detect();
  EXPECT_TRUE(board.WritePath(modules::kWritePathOpen).Ok());
  EXPECT_TRUE(board.WritePath(modules::kWritePathClose).Ok());
  EXPECT_TRUE(board.BoardControl(static_cast<uint32_t>(modules::BoardControl::BoardFinish)).Ok());
  const cpu::Executor::Counts boardCounts = board.Machine().GetExecutor().TotalCounts();
  EXPECT_GT(boardCounts.interpretedCalls, 0u);
  EXPECT_EQ(boardCounts.emulatorStarts, 0u);

  const ModuleCase& c = kModuleCases[0];
  const uint32_t partBytes = sim::FindFlashPart(c.part)->sizeBytes;
  FlashRig flash(c.Board(), c.part, RandomBytes(partBytes, c.index));
  ASSERT_TRUE(flash.Ready()) << flash.Error();
  EXPECT_TRUE(flash.Identify(c.index).returned);
  const ModuleLayout layout = LayoutOf(flash.Header(c.index), partBytes);
  const std::vector<uint8_t> image = SparseImage(layout.sizeBytes, c.index);
  EXPECT_TRUE(flash.Update(c.index, image, kAllRegions).returned);
  const cpu::Executor::Counts flashCounts = flash.Machine().GetExecutor().TotalCounts();
  EXPECT_GT(flashCounts.interpretedCalls, 0u);
  EXPECT_EQ(flashCounts.handovers, 0u);
  EXPECT_EQ(flashCounts.emulatorStarts, 0u);
}

}  // namespace
}  // namespace vortline::testing

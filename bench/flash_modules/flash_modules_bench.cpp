// A whole update (main area, NVRAM block and boot block) by each built-in flash-part module on
// its simulated part, through the executor, services and chipset module as the tests run it.
// Reported per module: the wall time (the benchmark's time), the simulated bus time the
// update took on the part (counter virtual_s), which is what a user would wait on the board, and
// what the emulator did per byte of the part: window reads and writes, port accesses, stack
// accesses, service calls and translated blocks (each hook call costs about as much as the
// next, so their sum per byte is what the wall time follows).
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "platform/sim/flash/catalogue.h"
#include "tests/flash_modules/flash_rig.h"
#include "tests/flash_modules/module_layout.h"
#include "tests/support/module_cases.h"

namespace vortline::testing {
namespace {

void WholeUpdate(benchmark::State& state, ModuleCase c) {
  const uint32_t partBytes = sim::FindFlashPart(c.part)->sizeBytes;
  double virtualSeconds = 0;
  cpu::Executor::Counts done;
  for (auto _ : state) {
    state.PauseTiming();
    FlashRig rig(c.Board(), c.part, RandomBytes(partBytes, c.index));
    if (!rig.Ready()) {
      state.SkipWithError(rig.Error().c_str());
      return;
    }
    const std::vector<uint8_t> image =
        RandomBytes(LayoutOf(rig.Header(c.index), partBytes).sizeBytes, 100 + c.index);
    const cpu::Executor::Counts before = rig.Machine().GetExecutor().TotalCounts();
    state.ResumeTiming();
    const RoutineResult r = rig.Update(c.index, image, kFlashBootBlock | kFlashNvram);
    state.PauseTiming();
    const cpu::Executor::Counts after = rig.Machine().GetExecutor().TotalCounts();
    done.blocks += after.blocks - before.blocks;
    done.portAccesses += after.portAccesses - before.portAccesses;
    done.windowReads += after.windowReads - before.windowReads;
    done.windowWrites += after.windowWrites - before.windowWrites;
    done.stackAccesses += after.stackAccesses - before.stackAccesses;
    done.serviceCalls += after.serviceCalls - before.serviceCalls;
    state.ResumeTiming();
    if (!r.returned || r.ax != 0) {
      state.SkipWithError(("update failed: " + r.failure).c_str());
      return;
    }
    virtualSeconds += static_cast<double>(r.virtualNs) / 1e9;
  }
  state.counters["virtual_s"] =
      benchmark::Counter(virtualSeconds, benchmark::Counter::kAvgIterations);
  const double bytes = static_cast<double>(partBytes) * static_cast<double>(state.iterations());
  auto perByte = [&](const char* name, uint64_t count) {
    state.counters[name] = benchmark::Counter(static_cast<double>(count) / bytes);
  };
  perByte("win_rd/B", done.windowReads);
  perByte("win_wr/B", done.windowWrites);
  perByte("port/B", done.portAccesses);
  perByte("stack/B", done.stackAccesses);
  perByte("svc/B", done.serviceCalls);
  perByte("blocks/B", done.blocks);
}

[[maybe_unused]] const bool kRegistered = [] {
  for (const ModuleCase& c : kModuleCases) {
    benchmark::RegisterBenchmark(("WholeUpdate/m" + std::to_string(c.index) + "_" + c.part).c_str(),
                                 WholeUpdate, c)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
  return true;
}();

}  // namespace
}  // namespace vortline::testing

BENCHMARK_MAIN();

// ReportProgress per call. The hot path (every call but one per thirty-second of the total)
// must cost one division and a comparison: BM_ReportProgress is read against BM_DivisionFloor,
// the same loop with only the division. BM_ProgressThroughServiceEntry is what a module pays
// per byte: a guest call of the service entry with its code hook and back.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "modules/builtin_store.h"
#include "modules/module_system.h"
#include "modules/services.h"
#include "platform/machine_factory.h"
#include "platform/simulated/simulated_machine.h"

namespace {

using namespace vortline;

struct Rig {
  Rig() {
    std::string error;
    machine =
        platform::SimulatedMachine::CreateDetached(platform::DefaultMachineDescription(), error);
    block = static_cast<uint8_t*>(std::aligned_alloc(4096, 36864));
    std::memcpy(block, modules::ModuleCollection().data(), modules::kCollectionSizeBytes);
    modules::StartModuleSystem(
        system, *machine,
        std::span<uint8_t, modules::kCollectionSizeBytes>(block, modules::kCollectionSizeBytes),
        error);
  }
  ~Rig() { std::free(block); }
  std::unique_ptr<platform::SimulatedMachine> machine;
  uint8_t* block = nullptr;
  modules::ModuleSystem system;
};

constexpr uint32_t kTotal = 0x40000;

void BM_ReportProgress(benchmark::State& state) {
  Rig rig;
  uint32_t done = 1;
  for (auto _ : state) {
    modules::ReportProgress(*rig.machine, rig.system.services, done, kTotal);
    done = done == kTotal ? 1 : done + 1;
  }
}
BENCHMARK(BM_ReportProgress);

void BM_DivisionFloor(benchmark::State& state) {
  uint32_t done = 1;
  volatile uint32_t total = kTotal;
  for (auto _ : state) {
    const uint32_t step = total >> 5;
    benchmark::DoNotOptimize(done % step == 0);
    done = done == kTotal ? 1 : done + 1;
  }
}
BENCHMARK(BM_DivisionFloor);

// Module code calling the service entry in a loop of kCalls, as an update routine does after
// every byte; items are service calls.
void BM_ProgressThroughServiceEntry(benchmark::State& state) {
  Rig rig;
  constexpr uint32_t kCalls = 4096;
  const uint32_t entry = rig.machine->ServiceEntryAddress();
  auto imm = [](std::vector<uint8_t>& c, uint32_t v) {
    for (int i = 0; i < 4; ++i) c.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  std::vector<uint8_t> code = {0xBE};  // mov esi, kCalls
  imm(code, kCalls);
  const std::vector<uint8_t> loopHead = {0xB8, 0x00, 0x01, 0x00, 0x00, 0x89, 0xF1, 0xBA};
  code.insert(code.end(), loopHead.begin(),
              loopHead.end());  // mov eax,0x100; mov ecx,esi; mov edx,
  imm(code, kTotal);
  code.push_back(0xBB);  // mov ebx, entry
  imm(code, entry);
  const std::vector<uint8_t> loopTail = {0xFF, 0xD3, 0x4E,
                                         0x75, 0xEA, 0xC3};  // call ebx; dec esi; jnz; ret
  code.insert(code.end(), loopTail.begin(), loopTail.end());
  std::memcpy(rig.machine->LowMemory() + 0x7000, code.data(), code.size());
  for (auto _ : state) {
    platform::Registers regs;
    benchmark::DoNotOptimize(rig.machine->Execute(0x7000, regs));
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kCalls);
}
BENCHMARK(BM_ProgressThroughServiceEntry);

}  // namespace

BENCHMARK_MAIN();

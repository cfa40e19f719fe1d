// Wall time the simulator spends per simulated flash operation, with the polling a driver does
// while the part is busy: one byte program (unlock cycles, data, toggle poll), and a whole
// 512 KB part erased and programmed as a module would (JEDEC chip erase on the SST39SF040,
// sector erases on the MX29F040, block erases with status polling on the 28F004BX-T).
//
// Every access goes through the bus at its virtual cost, so the number of polling reads is the
// datasheet time divided by the bus cycle time; the benchmark shows what that costs on the host.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/sim/bus.h"
#include "platform/sim/flash/catalogue.h"
#include "platform/sim/flash/flash_part.h"
#include "platform/sim/flash/part_factory.h"

namespace vortline::sim {
namespace {

constexpr uint32_t kPartBytes = 512 * 1024;

struct Rig {
  explicit Rig(const char* name) {
    std::string error;
    part = CreateFlashPart(*FindFlashPart(name), {}, {}, error);
    bus.SetInterruptsEnabled(false);
    part->Attach(bus);
    base = part->RomBase();
  }
  uint8_t Read(uint32_t offset) { return static_cast<uint8_t>(bus.ReadMemory(base + offset, 1)); }
  void Write(uint32_t offset, uint8_t value) { bus.WriteMemory(base + offset, 1, value); }
  void Command(uint32_t first, uint32_t second, uint8_t command) {
    Write(first, 0xAA);
    Write(second, 0x55);
    Write(first, command);
  }
  void Toggle(uint32_t offset) {
    while (((Read(offset) ^ Read(offset)) & 0x40) != 0) {
    }
  }
  uint8_t StatusWait(uint32_t offset) {
    uint8_t status = 0;
    do {
      Write(offset, 0x70);
      status = Read(offset);
    } while ((status & 0x80) == 0);
    return status;
  }

  Bus bus;
  std::unique_ptr<FlashPart> part;
  uint32_t base = 0;
};

std::vector<uint8_t> Image() {
  std::vector<uint8_t> image(kPartBytes);
  for (uint32_t i = 0; i < kPartBytes; ++i) image[i] = static_cast<uint8_t>(i * 7 + (i >> 9));
  return image;
}

void JedecProgram(Rig& rig, const std::vector<uint8_t>& image, uint32_t first, uint32_t second) {
  for (uint32_t i = 0; i < kPartBytes; ++i) {
    rig.Command(first, second, 0xA0);
    rig.Write(i, image[i]);
    rig.Toggle(i);
  }
}

void BM_ByteProgramWithPolling(benchmark::State& state) {
  Rig rig("SST39SF040");
  uint32_t offset = 0;
  uint64_t accesses = 0;
  for (auto _ : state) {
    if (offset == kPartBytes) {
      state.PauseTiming();
      rig.Command(0x5555, 0x2AAA, 0x80);
      rig.Command(0x5555, 0x2AAA, 0x10);
      rig.Toggle(0);
      offset = 0;
      state.ResumeTiming();
    }
    const uint64_t before = rig.bus.NowNs();
    rig.Command(0x5555, 0x2AAA, 0xA0);
    rig.Write(offset, 0x00);
    rig.Toggle(offset);
    accesses += (rig.bus.NowNs() - before) / kMemoryAccessNs;
    ++offset;
  }
  state.counters["bus_accesses_per_byte"] =
      benchmark::Counter(static_cast<double>(accesses), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ByteProgramWithPolling);

void BM_Sst39sf040ChipEraseAndProgram(benchmark::State& state) {
  const std::vector<uint8_t> image = Image();
  for (auto _ : state) {
    Rig rig("SST39SF040");
    rig.Command(0x5555, 0x2AAA, 0x80);
    rig.Command(0x5555, 0x2AAA, 0x10);
    rig.Toggle(0);
    JedecProgram(rig, image, 0x5555, 0x2AAA);
    benchmark::DoNotOptimize(rig.part->Contents().data());
    state.counters["virtual_s"] = static_cast<double>(rig.bus.NowNs()) / 1e9;
  }
}
BENCHMARK(BM_Sst39sf040ChipEraseAndProgram)->Unit(benchmark::kMillisecond);

void BM_Mx29f040SectorEraseAndProgram(benchmark::State& state) {
  const std::vector<uint8_t> image = Image();
  for (auto _ : state) {
    Rig rig("MX29F040");
    for (uint32_t sector = 0; sector < kPartBytes; sector += 0x10000) {
      rig.Command(0x555, 0x2AA, 0x80);
      rig.Write(0x555, 0xAA);
      rig.Write(0x2AA, 0x55);
      rig.Write(sector, 0x30);
      rig.Toggle(sector);
    }
    JedecProgram(rig, image, 0x555, 0x2AA);
    benchmark::DoNotOptimize(rig.part->Contents().data());
    state.counters["virtual_s"] = static_cast<double>(rig.bus.NowNs()) / 1e9;
  }
}
BENCHMARK(BM_Mx29f040SectorEraseAndProgram)->Unit(benchmark::kMillisecond);

void BM_28f004bxBlockEraseAndProgram(benchmark::State& state) {
  const std::vector<uint8_t> image = Image();
  for (auto _ : state) {
    Rig rig("28F004BX-T");
    for (const EraseUnit& block : Units(rig.part->Row().sectors)) {
      rig.Write(block.offset, 0x20);
      rig.Write(block.offset, 0xD0);
      rig.StatusWait(block.offset);
    }
    for (uint32_t i = 0; i < kPartBytes; ++i) {
      rig.Write(i, 0x40);
      rig.Write(i, image[i]);
      rig.StatusWait(i);
    }
    rig.Write(0, 0xFF);
    benchmark::DoNotOptimize(rig.part->Contents().data());
    state.counters["virtual_s"] = static_cast<double>(rig.bus.NowNs()) / 1e9;
  }
}
BENCHMARK(BM_28f004bxBlockEraseAndProgram)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace vortline::sim

BENCHMARK_MAIN();

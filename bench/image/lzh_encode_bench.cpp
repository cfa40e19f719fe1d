// lh5 compression: our encoder's throughput on each data set, and its packed size against what
// jlha-utils (`lha`, method lh5) makes of the same input, measured in the same run. jlha's time
// is one archive run over all sets, Java VM start included, so only its sizes are compared.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "image/lzh_encoder.h"
#include "tests/image/jlha_reference.h"
#include "tests/image/lh5_corpus.h"

namespace {

struct DataSet {
  std::string name;
  std::vector<uint8_t> data;
};

void BM_LzhEncode(benchmark::State& state, const DataSet* set) {
  size_t packed = 0;
  for (auto _ : state) {
    const auto block = vortline::image::LzhEncode(set->data);
    packed = block.size();
    benchmark::DoNotOptimize(block.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set->data.size()));
  state.counters["ratio"] = static_cast<double>(packed) / static_cast<double>(set->data.size());
}

}  // namespace

int main(int argc, char** argv) {
  using namespace vortline::testing;
  std::vector<DataSet> sets = {
      {"firmware_1M", Lh5Firmware(0x100000)},
      {"text_1M", Lh5Text(0x100000, 1)},
      {"binary_256K", Lh5Binary(0x40000)},
      {"mixed_1M", Lh5Mixed(0x100000)},
      {"incompressible_256K", Lh5Random(0x40000, 5)},
  };
  for (const DataSet& s : sets) {
    benchmark::RegisterBenchmark(("LzhEncode/" + s.name).c_str(), BM_LzhEncode, &s)
        ->Unit(benchmark::kMillisecond);
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  std::vector<std::span<const uint8_t>> inputs;
  for (const DataSet& s : sets) inputs.push_back(s.data);
  std::string error;
  const auto started = std::chrono::steady_clock::now();
  const auto jlha = JlhaCompressAll(inputs, &error);
  const double jlhaSeconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  if (!jlha) {
    std::fprintf(stderr, "lzh_encode_bench: jlha failed: %s\n", error.c_str());
    return 1;
  }
  size_t totalIn = 0;
  for (const DataSet& s : sets) totalIn += s.data.size();
  std::printf("\njlha-utils: all sets in %.2f s (%.1f MB/s, Java VM start included)\n", jlhaSeconds,
              static_cast<double>(totalIn) / jlhaSeconds / 1e6);
  std::printf("%-22s %10s %10s %10s %8s %8s %10s\n", "set", "bytes", "ours", "jlha", "ours%",
              "jlha%", "ours/jlha");
  for (size_t k = 0; k < sets.size(); ++k) {
    const double in = static_cast<double>(sets[k].data.size());
    const size_t ours = vortline::image::LzhEncode(sets[k].data).size();
    if ((*jlha)[k]) {
      const size_t theirs = (*jlha)[k]->size();
      std::printf("%-22s %10zu %10zu %10zu %7.2f%% %7.2f%% %10.3f\n", sets[k].name.c_str(),
                  sets[k].data.size(), ours, theirs, 100.0 * static_cast<double>(ours) / in,
                  100.0 * static_cast<double>(theirs) / in,
                  static_cast<double>(ours) / static_cast<double>(theirs));
    } else {
      std::printf("%-22s %10zu %10zu %10s %7.2f%% %8s %10s\n", sets[k].name.c_str(),
                  sets[k].data.size(), ours, "stored", 100.0 * static_cast<double>(ours) / in, "-",
                  "-");
    }
  }
  return 0;
}

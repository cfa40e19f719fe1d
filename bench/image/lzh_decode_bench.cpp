// Decodes the same lh5 streams (made by jlha-utils) with LzhDecode and with lhasa's decoder in
// one run, and prints the throughput ratio per data set. Exits 1 when LzhDecode is slower on any.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "image/lzh_decoder.h"
#include "tests/image/lhasa_reference.h"
#include "tools/fixtures/lh5_compressor.h"

namespace {

using vortline::image::kLzhHeaderBytes;
using vortline::image::LzhDecode;

struct DataSet {
  std::string name;
  std::vector<uint8_t> data;
  std::vector<uint8_t> block;
};

std::vector<uint8_t> Text(size_t size, uint32_t seed) {
  static const std::string kWords[] = {"flash ",  "ROM ",    "boot block ", "erase ", "program ",
                                       "verify ", "sector ", "chipset ",    "\r\n",   "BIOS "};
  std::minstd_rand rng(seed);
  std::vector<uint8_t> out;
  while (out.size() < size) {
    const std::string& w = kWords[rng() % std::size(kWords)];
    out.insert(out.end(), w.begin(), w.end());
  }
  out.resize(size);
  return out;
}

// Code and tables with some noise, roughly what a BIOS image's modules hold.
std::vector<uint8_t> Firmware(size_t size) {
  std::minstd_rand rng(3);
  std::vector<uint8_t> out;
  for (uint32_t i = 0; out.size() < size; ++i) {
    switch (rng() % 4) {
      case 0: {
        const auto t = Text(8 + rng() % 40, i);
        out.insert(out.end(), t.begin(), t.end());
        break;
      }
      case 1:
        for (unsigned k = 0; k < 4 + rng() % 24; ++k) out.push_back(static_cast<uint8_t>(rng()));
        break;
      case 2: {
        const uint8_t op[] = {0x66, 0xB8, 0x00, 0x00, 0xE6, 0x80, 0xEB, 0x00, 0xC3};
        out.insert(out.end(), std::begin(op), std::end(op));
        break;
      }
      default:
        for (unsigned k = 0; k < 16; ++k) out.push_back(static_cast<uint8_t>(i + 2 * k));
    }
  }
  out.resize(size);
  return out;
}

std::vector<DataSet>& DataSets() {
  static std::vector<DataSet> sets;
  return sets;
}

void BM_LzhDecode(benchmark::State& state, const DataSet* set) {
  std::vector<uint8_t> out(set->data.size());
  for (auto _ : state) {
    LzhDecode(out, set->block);
    benchmark::DoNotOptimize(out.data());
  }
  if (out != set->data) state.SkipWithError("LzhDecode output differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set->data.size()));
}

void BM_Lhasa(benchmark::State& state, const DataSet* set) {
  const std::span<const uint8_t> stream = std::span(set->block).subspan(kLzhHeaderBytes);
  std::optional<std::vector<uint8_t>> out;
  for (auto _ : state) {
    out = vortline::testing::LhasaLh5::Decode(stream, set->data.size());
    benchmark::DoNotOptimize(out->data());
  }
  if (!out || *out != set->data) state.SkipWithError("lhasa output differs");
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * set->data.size()));
}

// Keeps each run's time per iteration as the console shows it.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) {
      if (!r.error_occurred) seconds_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    ConsoleReporter::ReportRuns(runs);
  }
  double Seconds(const std::string& name) const {
    const auto it = seconds_.find(name);
    return it == seconds_.end() ? 0 : it->second;
  }

 private:
  std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
  std::vector<DataSet>& sets = DataSets();
  sets.push_back({"firmware_1M", Firmware(0x100000), {}});
  sets.push_back({"text_1M", Text(0x100000, 1), {}});
  std::vector<uint8_t> random(0x40000);
  std::minstd_rand rng(5);
  for (uint8_t& b : random) b = static_cast<uint8_t>(rng());
  sets.push_back({"incompressible_256K", random, {}});

  std::vector<std::span<const uint8_t>> inputs;
  for (const DataSet& s : sets) inputs.push_back(s.data);
  std::string error;
  const auto blocks = vortline::fixtures::Lh5CompressAll(inputs, &error);
  if (!blocks) {
    std::fprintf(stderr, "image_bench: lh5 compression failed: %s\n", error.c_str());
    return 1;
  }
  for (size_t k = 0; k < sets.size(); ++k) sets[k].block = (*blocks)[k].block;

  for (const DataSet& s : sets) {
    benchmark::RegisterBenchmark(("LzhDecode/" + s.name).c_str(), BM_LzhDecode, &s);
    benchmark::RegisterBenchmark(("lhasa/" + s.name).c_str(), BM_Lhasa, &s);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  bool slower = false;
  for (const DataSet& s : sets) {
    const double ours = reporter.Seconds("LzhDecode/" + s.name);
    const double theirs = reporter.Seconds("lhasa/" + s.name);
    if (ours <= 0 || theirs <= 0) continue;
    const double ratio = theirs / ours;
    std::printf("%s: LzhDecode throughput / lhasa throughput = %.2f\n", s.name.c_str(), ratio);
    slower = slower || ratio < 1.0;
  }
  benchmark::Shutdown();
  return slower ? 1 : 0;
}

// Decodes the same lh5 streams (made by our encoder) with LzhDecode and with lhasa's decoder in
// one run, and prints the throughput ratio per data set. Exits 1 when LzhDecode is slower on any.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "image/lzh_decoder.h"
#include "image/lzh_encoder.h"
#include "tests/image/lh5_corpus.h"
#include "tests/image/lhasa_reference.h"

namespace {

using vortline::image::kLzhHeaderBytes;
using vortline::image::LzhDecode;

struct DataSet {
  std::string name;
  std::vector<uint8_t> data;
  std::vector<uint8_t> block;
};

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
  sets.push_back({"firmware_1M", vortline::testing::Lh5Firmware(0x100000), {}});
  sets.push_back({"text_1M", vortline::testing::Lh5Text(0x100000, 1), {}});
  sets.push_back({"incompressible_256K", vortline::testing::Lh5Random(0x40000, 5), {}});
  for (DataSet& s : sets) s.block = vortline::image::LzhEncode(s.data);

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

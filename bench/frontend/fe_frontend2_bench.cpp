// Per-frame kernels of the noise, end-pointer and feature modules at 16 kHz:
// channel spreading over 34 channels, the running median, the cosine
// transform to 13 cepstra. "realtime" is seconds of audio (12 ms per frame)
// per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "recognizer/frontend/cepstra/fe_cepstra.h"
#include "recognizer/frontend/fixmath/fe_tables.h"
#include "recognizer/frontend/level/fe_median.h"
#include "recognizer/frontend/noise/fe_noise.h"

namespace {

// Each benchmark sets up its buffers once, makes one kernel call per iteration and ends with
// realtime(), which counts an iteration as one frame. The median's nodes carry over from call to
// call, while the channel values are refilled in the loop.
constexpr double kFrameSeconds = 0.012;

void realtime(benchmark::State& state) {
  // kIsRate divides by elapsed time: 1,000,000 iterations are 12,000 seconds of audio, so a 2
  // second run reports 6000.
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate);
}

void BM_SpreadChannels(benchmark::State& state) {
  std::vector<int32_t> y(34), z(34, -30000000);
  for (auto _ : state) {
    for (int c = 0; c < 34; ++c) y[c] = (c % 5 == 0 ? 300000000 : 0) + c * 1000;
    fe_SpreadChannels(y.data(), z.data(), 34, -23258160, 77261935);
    benchmark::DoNotOptimize(y.data());
  }
  realtime(state);
}
BENCHMARK(BM_SpreadChannels);

void BM_MedianInsert(benchmark::State& state) {
  std::vector<FeMedianNode> nodes(20);
  FeMedian m{};
  fe_MedianInit(&m, nodes.data(), 20);
  uint32_t g = 1;
  for (auto _ : state) {
    // Unsigned arithmetic, so the generator wraps modulo 2^32; the shift by 4 below keeps the
    // inserted value under 2^28 and so non-negative.
    g = g * 1664525u + 1013904223u;
    benchmark::DoNotOptimize(fe_MedianInsert(&m, static_cast<int32_t>(g >> 4)));
  }
  realtime(state);
}
BENCHMARK(BM_MedianInsert);

void BM_Cepstra(benchmark::State& state) {
  FeCepstra c{};
  c.inputChannels = c.used = 34;
  c.count = 13;
  c.table = fe_CosineTable35;
  c.shift = 15;
  // Half of 1 << 15, the amount that rounds to nearest when added before a right shift by 15.
  c.rounding = 1 << 14;
  std::vector<int32_t> cosines(12 * 34);
  fe_CepstraCosines(&c, cosines.data());
  c.cosines = cosines.data();
  std::vector<int16_t> x(34), out(13);
  for (int i = 0; i < 34; ++i) x[i] = static_cast<int16_t>(4000 + 97 * i);
  for (auto _ : state) {
    fe_CepstraFrame(&c, x.data(), out.data());
    benchmark::DoNotOptimize(out.data());
  }
  realtime(state);
}
BENCHMARK(BM_Cepstra);

}  // namespace

// The front end's per-frame kernels at 16 kHz: framing (window and fold),
// the spectrum's normalisation and FFT, and the filterbank. Each reports
// "realtime": seconds of audio (12 ms per frame) processed per second, the
// multiple of real time.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "recognizer/fixmath/fefix.h"
#include "recognizer/frontend/fixmath/fe_fft.h"
#include "recognizer/frontend/fixmath/fe_tables.h"
#include "recognizer/frontend/signal/fe_framing.h"
#include "recognizer/frontend/power/fe_filterbank.h"

namespace {

// Runs framing, normalisation with FFT, and the filterbank on synthetic data, each stage apart
// from the others. The FFT benchmark frames its input once before the loop, and the filterbank
// gets made-up bins, so neither time includes the stage before it.
constexpr double kFrameSeconds = 0.012;  // 192 samples at 16 kHz
// A window is the shift with an overhang on both sides: 104 + 192 + 104 = 400 samples, folded to
// 256 points.
constexpr int kShift = 192, kOverhang = 104, kPoints = 256;

void realtime(benchmark::State& state) {
  state.counters["realtime"] =
      benchmark::Counter(static_cast<double>(state.iterations()) * kFrameSeconds, benchmark::Counter::kIsRate);
}

std::vector<int16_t> speechLike(size_t n) {
  std::vector<int16_t> s(n);
  // The residue, 0 to 400, joins a double sum before 200 is taken off, so nothing wraps below
  // zero. The sum stays within 8700 either way and fits int16_t.
  for (size_t i = 0; i < n; ++i)
    s[i] = static_cast<int16_t>(6000 * std::sin(0.07 * i) + 2500 * std::sin(0.91 * i) + ((i * 7919) % 401) - 200);
  return s;
}

void BM_Framing(benchmark::State& state) {
  const std::vector<int16_t> s = speechLike(kOverhang + kShift + kOverhang);
  std::vector<int32_t> out(kPoints);
  for (auto _ : state) {
    fe_WindowFold(fe_HammingWindow400, kFeWindowLength, s.data(), kOverhang, s.data() + kOverhang, kShift,
                  s.data() + kOverhang + kShift, out.data(), kPoints);
    benchmark::DoNotOptimize(out.data());
  }
  realtime(state);
}
BENCHMARK(BM_Framing);

void BM_NormaliseAndFft(benchmark::State& state) {
  const std::vector<int16_t> s = speechLike(kFeWindowLength);
  std::vector<int32_t> windowed(kPoints);
  fe_WindowFold(fe_HammingWindow400, kFeWindowLength, s.data(), kOverhang, s.data() + kOverhang, kShift,
                s.data() + kOverhang + kShift, windowed.data(), kPoints);
  FeComplex16 packed[kFeFftBins], bins[kFeFftBins];
  for (auto _ : state) {
    // Set anew in each pass, because both calls below get its address and may change it.
    int16_t exponent = -15;
    fefix_BlockNormalize(windowed.data(), reinterpret_cast<int16_t*>(packed), &exponent, kPoints);
    fe_Fft(packed, bins, &exponent);
    benchmark::DoNotOptimize(bins);
  }
  realtime(state);
}
BENCHMARK(BM_NormaliseAndFft);

void BM_Filterbank(benchmark::State& state) {
  std::vector<uint32_t> frame(kFeFftBins + 2, 0);
  // Entry 0 holds the exponent and the bins start at 1. The cast keeps the upper half zero: -20 is
  // stored as 65516.
  frame[0] = static_cast<uint16_t>(-20);
  // The product wraps modulo 2^32 and the shift by 8 leaves bins below 2^24.
  for (int k = 0; k < kFeFftBins; ++k) frame[1 + k] = static_cast<uint32_t>((k * 2654435761u) >> 8);
  const FeFilterbankSet& s = fe_Filterbank16k[0];
  const FeWeightSet set{s.weights, s.shifts, s.firstBins, s.binCounts, 4};
  int32_t out[kFeFilterbankChannels];
  for (auto _ : state) {
    fe_FilterbankFrame(&set, kFeFilterbankChannels, 1, frame.data(), out);
    benchmark::DoNotOptimize(out);
  }
  realtime(state);
}
BENCHMARK(BM_Filterbank);

}  // namespace

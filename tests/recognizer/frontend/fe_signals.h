#pragma once
// Synthetic audio for the front-end tests: silence, tones and noise at
// known levels, made frame by frame in code (no recorded data).
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

namespace fetest {

inline constexpr uint32_t kFrameSamples = 192;
inline constexpr double kRate = 16000.0;

// A deterministic signal: a tone of the given peak amplitude plus uniform
// noise of the given peak amplitude; the sample count runs on across frames.
class Signal {
 public:
  explicit Signal(uint32_t seed = 12345) : g_(seed) {}
  std::vector<int16_t> frame(double toneHz, double toneAmplitude, double noiseAmplitude) {
    std::vector<int16_t> f(kFrameSamples);
    for (int16_t& s : f) {
      g_ = g_ * 1664525u + 1013904223u;
      const double noise = noiseAmplitude * ((g_ >> 8) / double(1u << 24) * 2.0 - 1.0);
      const double tone = toneAmplitude * std::sin(2.0 * std::numbers::pi * toneHz * double(n_++) / kRate);
      s = int16_t(std::lround(std::max(-32768.0, std::min(32767.0, tone + noise))));
    }
    return f;
  }
  // A voiced sound: the harmonics of f0 below 4 kHz, the k-th at a / k, over
  // noise.
  std::vector<int16_t> voiced(double f0, double amplitude, double noiseAmplitude = 0) {
    std::vector<int16_t> f(kFrameSamples);
    for (int16_t& s : f) {
      g_ = g_ * 1664525u + 1013904223u;
      double v = noiseAmplitude * ((g_ >> 8) / double(1u << 24) * 2.0 - 1.0);
      for (int k = 1; k * f0 < 4000.0; ++k)
        v += amplitude / k * std::sin(2.0 * std::numbers::pi * k * f0 * double(n_) / kRate);
      ++n_;
      s = int16_t(std::lround(std::max(-32768.0, std::min(32767.0, v))));
    }
    return f;
  }
  std::vector<int16_t> silence() { return frame(0, 0, 0); }
  std::vector<int16_t> noise(double amplitude) { return frame(0, 0, amplitude); }
  std::vector<int16_t> tone(double hz, double amplitude, double noiseAmplitude = 0) {
    return frame(hz, amplitude, noiseAmplitude);
  }

 private:
  uint32_t g_;
  uint64_t n_ = 0;
};

inline double q25(int32_t v) { return v / 33554432.0; }
inline int32_t db(double d) { return int32_t(std::lround(d * std::log(10.0) / 10.0 * 33554432.0)); }

}  // namespace fetest

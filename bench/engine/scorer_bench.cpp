// The acoustic scorer: states scored per CPU second for a 150-state model
// over 24-byte features, with 4 or 8 components per state, for the full
// mixture and the best-two and best-four kinds. Through the lazy and the
// batch frame start (every frame a new random feature vector, so the
// remembered component choices are dropped each frame and every state of
// the model is scored), and through asrspill_ScoreState alone over one
// frame (for kinds 2 and 4 the remembered choices are then in use).
#include <benchmark/benchmark.h>

#include "bench/engine/bench_scorer.h"

namespace {

using bench::kFrames;
using bench::kStates;
using bench::Scorer;

template <bool kBatch>
void BM_FrameStart(benchmark::State& state) {
  Scorer s(uint16_t(state.range(0)), unsigned(state.range(1)));
  uint32_t frame = 0;
  for (auto _ : state) {
    const uint8_t* x = s.frames[frame % kFrames].data();
    if (kBatch) asrspill_ScoreBatch(s.scorer, s.cache, x, 1, 0, frame);
    else asrspill_ScorerSetFrame(s.scorer, s.cache, x, 1, 0, frame);
    benchmark::DoNotOptimize(s.cache[kStates - 1]);
    ++frame;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kStates);
}

void BM_ScoreState(benchmark::State& state) {
  Scorer s(uint16_t(state.range(0)), unsigned(state.range(1)));
  asrspill_ScorerSetFrame(s.scorer, s.cache, s.frames[0].data(), 1, 0, 0);
  for (auto _ : state) {
    for (uint32_t st = 0; st < kStates; ++st) benchmark::DoNotOptimize(asrspill_ScoreState(s.scorer, st));
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kStates);
}

// Arguments: model kind (0 full mixture, 2 best two, 4 best four), components per state.
void kinds(benchmark::internal::Benchmark* b) {
  b->ArgNames({"kind", "components"});
  for (int kind : {0, 2, 4})
    for (int components : {4, 8}) b->Args({kind, components});
}

BENCHMARK(BM_FrameStart<false>)->Name("BM_LazyFrameStart")->Apply(kinds);
BENCHMARK(BM_FrameStart<true>)->Name("BM_BatchFrameStart")->Apply(kinds);
BENCHMARK(BM_ScoreState)->Apply(kinds);

}  // namespace

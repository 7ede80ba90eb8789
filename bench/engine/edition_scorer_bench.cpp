// The acoustic scorer of the edition this program is built for (it is
// built once against each edition's core: bench_scorer_ce6 and
// bench_scorer_ce5), on the same data in both: the 150-state model of the
// engine benchmarks over 24-byte features, with 4, 8 or 16 components per
// state, for model kinds 0, 2, 3 (every third state by the full mixture)
// and 4. Each iteration is one lazy frame start, which scores every state.
//
// - BM_FullPass: every frame begins an utterance, so the remembered
//   component choices are dropped and every state is scored from all its
//   components.
// - BM_CachedPass: after one such frame, frames that continue it and stay
//   within the similarity threshold of it (each byte moved by at most 3), so
//   every state is scored from its remembered components. The CE 6 scorer
//   remembers components for kinds 2 and 4 (and 3's two-component states)
//   only; its kind 0 scores the full mixture here too.
//
// The counter "remembered" is the share of states whose component choice
// is held after the run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "bench/engine/bench_scorer.h"
#include "recognizer/engine/scorer/scorer_internal.h"

namespace {

using bench::kFrames;
using bench::kStates;
constexpr int kNearby = 3;  // the largest move of a byte in a continuing frame

std::vector<uint8_t> languageData(uint16_t kind, unsigned components) {
  fixtures::LangDataDesc d;
  d.language = fixtures::languageBlock("ENU bench");
  d.acoustic = bench::randomModel(kind, components);
  if (kind == kScorerKindMarkedFullElseTwo)
    for (uint16_t s = 0; s < kStates; s += 3) d.acoustic->fullMixtureStates.push_back(s);
  return fixtures::writeLangData(d);
}

// The benchmarks' scorer with frames near its first frame beside the random ones.
struct Scorer : bench::Scorer {
  std::vector<std::vector<uint8_t>> near;

  Scorer(uint16_t kind, unsigned components) : bench::Scorer(languageData(kind, components)) {
    for (uint32_t f = 0; ready && f < kFrames; ++f) {
      std::vector<uint8_t> x = frames[0];
      for (uint8_t& b : x) b = uint8_t(std::clamp(int(b) + int(random() % (2 * kNearby + 1)) - kNearby, 0, 255));
      near.push_back(x);
    }
  }
  // The share of states with a remembered component choice.
  double remembered() const {
    const auto* s = static_cast<const AsrScorer*>(scorer);
    uint32_t held = 0;
    for (uint32_t st = 0; st < s->stateCount; ++st) {
      bool any = false;
      for (uint32_t b = 0; b < s->cacheEntryBytes; ++b) any = any || s->componentCache[st * s->cacheEntryBytes + b];
      held += any ? 1 : 0;
    }
    return double(held) / s->stateCount;
  }
};

void BM_FullPass(benchmark::State& state) {
  Scorer s(uint16_t(state.range(0)), unsigned(state.range(1)));
  if (!s.ready) return state.SkipWithError("scorer set-up failed");
  uint32_t frame = 0;
  for (auto _ : state) {
    asrspill_ScorerSetFrame(s.scorer, s.cache, s.frames[frame++ % kFrames].data(), 1, 0, 0);
    benchmark::DoNotOptimize(s.cache[kStates - 1]);
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kStates);
  state.counters["remembered"] = s.remembered();
}

void BM_CachedPass(benchmark::State& state) {
  Scorer s(uint16_t(state.range(0)), unsigned(state.range(1)));
  if (!s.ready) return state.SkipWithError("scorer set-up failed");
  asrspill_ScorerSetFrame(s.scorer, s.cache, s.frames[0].data(), 1, 0, 0);
  uint32_t frame = 1;
  for (auto _ : state) {
    asrspill_ScorerSetFrame(s.scorer, s.cache, s.near[frame % kFrames].data(), 1, 0, frame);
    benchmark::DoNotOptimize(s.cache[kStates - 1]);
    if (++frame == 0) frame = 1;
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * kStates);
  state.counters["remembered"] = s.remembered();
}

// Arguments: model kind, components per state.
void kinds(benchmark::internal::Benchmark* b) {
  b->ArgNames({"kind", "components"});
  for (int kind : {0, 2, 3, 4})
    for (int components : {4, 8, 16}) b->Args({kind, components});
}

BENCHMARK(BM_FullPass)->Apply(kinds);
BENCHMARK(BM_CachedPass)->Apply(kinds);

}  // namespace

// Building a grammar context and its compiled image over a word list of
// one rule, and over a carrier phrase that holds the list twice:
// compilation for the context, boundary linking, minimisation on request,
// the node sort and the image with its counting pass.
#include <benchmark/benchmark.h>

#include "bench/grammar/bench_grammars.h"
#include "recognizer/grammar/context/grm_context.h"
#include "recognizer/grammar/store/grm_store.h"

namespace {

// Contexts over the grammar the builder makes, one per iteration.
void buildContexts(benchmark::State& state, GrmHandle* (*build)(const bench::Resources&, int, uint32_t)) {
  bench::Resources r;
  GrmHandle* g = build(r, int(state.range(0)), 0);
  uint32_t imageBytes = 0, nodes = 0;
  for (auto _ : state) {
    GrmCtxHandle* c = nullptr;
    void* image = nullptr;
    if (GrmCtxCreate(r.rsrc, 1, &g, 1, 0, uint32_t(state.range(1)), nullptr, nullptr, &image, &c) != 0) {
      state.SkipWithError("context creation failed");
      break;
    }
    imageBytes = c->imageSize;
    nodes = c->nodeCount;
    GrmCtxDestroy(c);
  }
  state.counters["image bytes"] = double(imageBytes);
  state.counters["nodes"] = double(nodes);
  GrmClose(&g);
}

// 10,000 words, plain and minimised.
void overTenThousandWords(benchmark::internal::Benchmark* b) {
  b->Args({10000, 0})->Args({10000, kGrmCtxMinimize})->ArgNames({"words", "options"})->Unit(benchmark::kMillisecond);
}

void BM_ContextOverWordList(benchmark::State& state) { buildContexts(state, bench::wordList); }
BENCHMARK(BM_ContextOverWordList)->Apply(overTenThousandWords);

// The word list twice in one phrase: two inlined copies of the list rule.
void BM_ContextOverCarrierPhrase(benchmark::State& state) { buildContexts(state, bench::carrierPhrase); }
BENCHMARK(BM_ContextOverCarrierPhrase)->Apply(overTenThousandWords);

}  // namespace

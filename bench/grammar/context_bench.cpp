// Building a grammar context and its compiled image over a word list of
// one rule: compilation for the context, boundary linking, the node sort
// and the image with its counting pass.
#include <benchmark/benchmark.h>

#include "bench/grammar/bench_grammars.h"
#include "recognizer/grammar/context/grm_context.h"
#include "recognizer/grammar/store/grm_store.h"

namespace {

void BM_ContextOverWordList(benchmark::State& state) {
  bench::Resources r;
  GrmHandle* g = bench::wordList(r, int(state.range(0)), 0);
  uint32_t imageBytes = 0;
  for (auto _ : state) {
    GrmCtxHandle* c = nullptr;
    void* image = nullptr;
    if (GrmCtxCreate(r.rsrc, 1, &g, 1, 0, uint32_t(state.range(1)), nullptr, nullptr, &image, &c) != 0) {
      state.SkipWithError("context creation failed");
      break;
    }
    imageBytes = c->imageSize;
    GrmCtxDestroy(c);
  }
  state.counters["image bytes"] = double(imageBytes);
  GrmClose(&g);
}
BENCHMARK(BM_ContextOverWordList)
    ->Args({10000, 0})
    ->Args({10000, kGrmCtxMinimize})
    ->ArgNames({"words", "options"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

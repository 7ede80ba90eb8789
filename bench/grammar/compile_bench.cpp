// Compiling rules into a grammar network and minimising it: a word list of
// one rule, and digit strings whose rules refer to each other and loop.
#include <benchmark/benchmark.h>

#include "bench/grammar/bench_grammars.h"
#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/compile/grm_compile.h"
#include "recognizer/grammar/minimize/grm_fsm.h"
#include "recognizer/grammar/store/grm_store.h"

namespace {

using bench::Resources;

// Times compiling followed by minimising. Every pass gets a newly built grammar, because both
// steps change it, and building and closing stay outside the timing. The benchmarks differ in
// builder and size, and report the node count left after the last pass.
void compileAndMinimize(benchmark::State& state, GrmHandle* (*build)(const Resources&, int), int size) {
  Resources r;
  uint32_t nodes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    GrmHandle* g = build(r, size);
    state.ResumeTiming();
    GrmNode** network = nullptr;
    uint32_t count = 0;
    GrmCompileRules(g, 0, 0, nullptr, 0, &network, &count, 1);
    GrmRule* shared = nullptr;
    // Minimising updates the network pointer and count in the grammar. A rule found to share that
    // network must get the new values below, or it would keep the old ones.
    GrmFindNetworkRule(g, &shared);
    GrmFsmMinimize(grm::heapOf(g), &g->network, &g->networkCount);
    if (shared) {
      shared->nodes = g->network;
      shared->nodeCount = g->networkCount;
    }
    nodes = g->networkCount;
    state.PauseTiming();
    GrmClose(&g);
    state.ResumeTiming();
  }
  state.counters["nodes"] = double(nodes);
}

void BM_WordList(benchmark::State& state) {
  // The lambda is needed because default arguments are not part of a function's type, so wordList
  // does not fit the two-parameter pointer.
  compileAndMinimize(
      state, [](const Resources& r, int words) { return bench::wordList(r, words); }, int(state.range(0)));
}
void BM_DigitStrings(benchmark::State& state) {
  compileAndMinimize(
      state, [](const Resources& r, int) { return bench::digitStrings(r); }, 0);
}
BENCHMARK(BM_WordList)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DigitStrings)->Unit(benchmark::kMicrosecond);

}  // namespace

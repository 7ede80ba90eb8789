// Reading results back through a grammar context over a word list of one
// rule: the path search over the entry node's long, bisected successor
// list, and a result grammar of three hypotheses.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/grammar/bench_grammars.h"
#include "recognizer/grammar/context/grm_ctx_rules.h"
#include "recognizer/grammar/result/grm_result.h"
#include "recognizer/grammar/store/grm_store.h"

namespace {

// Times two reads through a context over a word list: finding a path of states, and building and
// destroying a result. The struct creates resources, grammar and context in that order and
// releases them in reverse; r is the first member, so it goes last. Both benchmarks test c before
// they use it.
struct WordListContext {
  bench::Resources r;
  GrmHandle* g = nullptr;
  GrmCtxHandle* c = nullptr;
  explicit WordListContext(int words) {
    g = bench::wordList(r, words, 0);
    void* image = nullptr;
    GrmCtxCreate(r.rsrc, 1, &g, 1, 0, 0, nullptr, nullptr, &image, &c);
  }
  ~WordListContext() {
    GrmCtxDestroy(c);
    GrmClose(&g);
  }
};

void BM_FindPathInWordList(benchmark::State& state) {
  WordListContext w(int(state.range(0)));
  if (!w.c) {
    state.SkipWithError("context creation failed");
    return;
  }
  // Each path runs from state 0 through a word to state 1, so words start at 2 and wrap back there
  // after stateCount - 1.
  uint32_t word = 2;
  for (auto _ : state) {
    const uint32_t states[] = {0, word, 1};
    uint32_t found = 0;
    GrmCtxFindPathFromStart(w.c, states, 3, &found);
    benchmark::DoNotOptimize(found);
    if (++word == w.c->stateCount) word = 2;
  }
}
BENCHMARK(BM_FindPathInWordList)->Arg(100)->Arg(10000)->ArgName("words");

void BM_ResultOfThreeHypotheses(benchmark::State& state) {
  WordListContext w(10000);
  if (!w.c) {
    state.SkipWithError("context creation failed");
    return;
  }
  std::vector<AsrAlternative> alternatives;
  for (uint32_t s : {0u, 500u, 1u, 0u, 5000u, 1u, 0u, 9000u, 1u}) alternatives.push_back({100, 200, s});
  std::vector<AsrItem> items;
  // Items point into the alternatives, so that vector must be full by now: a later push could move
  // its elements. Item 4 spans 40 to 49.
  for (uint32_t i = 0; i < 9; ++i) items.push_back({1, 10 * i, 10 * i + 9, &alternatives[i]});
  std::vector<AsrHypothesis> hypotheses;
  // Hypothesis h takes items 3h to 3h + 2, so the last takes 6 to 8.
  for (uint32_t h = 0; h < 3; ++h) hypotheses.push_back({3, 5000, 0, 0, 30, &items[3 * h]});
  const GrmResultRecord record{0, 3, hypotheses.data()};
  for (auto _ : state) {
    GrmResHandle* res = nullptr;
    GrmResCreate(w.c, 3, &record, 0, 0, &res);
    benchmark::DoNotOptimize(res);
    GrmResDestroy(&res);
  }
}
BENCHMARK(BM_ResultOfThreeHypotheses);

}  // namespace

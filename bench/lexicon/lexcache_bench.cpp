// The lexicon cache: lookups of words it holds, and churn where every
// lookup misses and replaces the least recently used word.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "recognizer/lexicon/cache/lex_cache.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/lexicon/cache/word_source.h"

namespace {

// Asks the cache for a fixed list of words in turn, over and over, so the list's length against
// the capacity decides between hits and misses. The source behind the cache counts its calls,
// which are reported as misses. The cache is terminated before the source it points to.
std::vector<std::u16string> words(size_t n) {
  std::vector<std::u16string> out;
  for (size_t i = 0; i < n; ++i) {
    std::u16string w = u"word";
    for (size_t k = i; k; k /= 26) w.push_back(char16_t(u'a' + k % 26));
    out.push_back(w);
  }
  return out;
}

void run(benchmark::State& state, size_t distinct) {
  OOC_INIT();
  const uint16_t capacity = uint16_t(state.range(0));
  qtest::WordSource source;
  qtest::WordSource_Con(&source);
  PtrQueue queue;
  PtrQueue_Con(&queue, 4, 4);
  LexCache cache;
  LexCache_Con(&cache, OOC_GetHeap(), capacity);
  LexCache_SetSource(&cache, &source);
  const std::vector<std::u16string> list = words(distinct);
  size_t i = 0;
  for (auto _ : state) {
    qtest::lookupWord(&cache, list[i], &queue);
    lex::freeRecords(&queue);
    if (++i == list.size()) i = 0;
  }
  state.counters["misses"] = double(source.calls);
  LexCache_Term(&cache);
  PtrQueue_Term(&queue);
  LexChain_Term(&source);
  OOC_TERMINATE();
}

void BM_CacheHits(benchmark::State& state) { run(state, size_t(state.range(0))); }
// One word too many is enough: with capacity 64 and 65 words, word 64 pushes out word 0, the least
// recently used, which is the next one asked for.
void BM_CacheChurn(benchmark::State& state) { run(state, size_t(state.range(0)) + 1); }
BENCHMARK(BM_CacheHits)->Arg(64)->Arg(1024);
BENCHMARK(BM_CacheChurn)->Arg(64)->Arg(1024);

}  // namespace

// The framework's own quicksort and binary search on tables of words.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "recognizer/framework/ooc_algorithms.h"

namespace {

// Times the framework's quicksort and binary search on 32-bit words, both through one three-way
// comparison.
int compareWords(const void* a, const void* b) {
  const uint32_t x = *static_cast<const uint32_t*>(a), y = *static_cast<const uint32_t*>(b);
  // Subtracting instead would give a wrong sign: 0 - 0xFFFFFFFF wraps to 1.
  return x < y ? -1 : x > y ? 1 : 0;
}

void BM_QSortRandom(benchmark::State& state) {
  std::mt19937 rng(1);
  std::vector<uint32_t> source(size_t(state.range(0)));
  for (uint32_t& v : source) v = rng();
  for (auto _ : state) {
    // A fresh copy each pass, since a sorted table would be a different input; the copying is
    // timed too.
    std::vector<uint32_t> v = source;
    ooc_QSort(v.data(), uint32_t(v.size()), sizeof(uint32_t), compareWords);
    benchmark::DoNotOptimize(v.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_QSortRandom)->Arg(1000)->Arg(30000);

void BM_BSearch(benchmark::State& state) {
  std::vector<uint32_t> table(size_t(state.range(0)));
  for (size_t i = 0; i < table.size(); ++i) table[i] = uint32_t(2 * i);
  uint32_t key = 0, index = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(
        ooc_BSearch(&key, table.data(), uint32_t(table.size()), sizeof(uint32_t), compareWords, &index));
    // An odd step over an even range alternates even keys, which are in the table, with odd keys,
    // which are not.
    key = (key + 7) % uint32_t(2 * table.size());
  }
}
BENCHMARK(BM_BSearch)->Arg(30000);

}  // namespace

// Cost of the shared heap: one platform allocation plus one lock round trip.
#include <benchmark/benchmark.h>

#include <vector>

#include "runtime/qx_heap.h"

namespace {

void BM_HeapAllocFree(benchmark::State& state) {
  HeapHandle h = nullptr;
  heap_Open2(&h);
  const size_t size = size_t(state.range(0));
  for (auto _ : state) {
    // DoNotOptimize makes the pointer count as used, so the allocation cannot be dropped as dead
    // code.
    void* p = heap_Alloc(h, size);
    benchmark::DoNotOptimize(p);
    heap_Free(h, p);
  }
  heap_Close(h);
}
BENCHMARK(BM_HeapAllocFree)->Arg(16)->Arg(256)->Arg(4096);

void BM_HeapManyLiveBlocks(benchmark::State& state) {
  HeapHandle h = nullptr;
  heap_Open2(&h);
  const int n = int(state.range(0));
  std::vector<void*> blocks(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) blocks[size_t(i)] = heap_Alloc(h, 32);
    // Blocks are freed newest first, after all n were live together. With n = 1000 one iteration
    // is 1000 allocations and 1000 frees, and the reported time covers them all.
    for (int i = n - 1; i >= 0; --i) heap_Free(h, blocks[size_t(i)]);
  }
  heap_Close(h);
}
BENCHMARK(BM_HeapManyLiveBlocks)->Arg(1000);

}  // namespace

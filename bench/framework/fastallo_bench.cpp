// Small records from the pool against one heap call per record, allocated
// and freed as a search would: many nodes, all released together.
#include <benchmark/benchmark.h>

#include <vector>

#include "recognizer/framework/fastallo.h"
#include "recognizer/framework/ooc_object.h"
#include "runtime/qx_heap.h"

namespace {

void BM_PoolNodes(benchmark::State& state) {
  OOC_INIT();
  const int n = int(state.range(0));
  for (auto _ : state) {
    FastAllocPool pool;
    fastallo_Init(&pool, OOC_GetHeap(), 8192);
    for (int i = 0; i < n; ++i) benchmark::DoNotOptimize(fastallo_Alloc(&pool, 4 + uint32_t(i % 12)));
    fastallo_FreeAll(&pool);
  }
  state.SetItemsProcessed(state.iterations() * n);
  OOC_TERMINATE();
}
BENCHMARK(BM_PoolNodes)->Arg(10000);

void BM_HeapNodes(benchmark::State& state) {
  OOC_INIT();
  const int n = int(state.range(0));
  std::vector<void*> nodes(static_cast<size_t>(n));
  for (auto _ : state) {
    for (int i = 0; i < n; ++i) nodes[size_t(i)] = heap_Alloc(OOC_GetHeap(), 4 * (4 + size_t(i % 12)));
    for (void* p : nodes) heap_Free(OOC_GetHeap(), p);
  }
  state.SetItemsProcessed(state.iterations() * n);
  OOC_TERMINATE();
}
BENCHMARK(BM_HeapNodes)->Arg(10000);

}  // namespace

// The growable array reallocates on every append: cost of filling one.
#include <benchmark/benchmark.h>

#include "runtime/qx_growarray.h"
#include "runtime/qx_heap.h"

namespace {

void BM_GrowArrayAppend(benchmark::State& state) {
  HeapHandle h = nullptr;
  heap_Open2(&h);
  const uint32_t n = uint32_t(state.range(0));
  for (auto _ : state) {
    GrowArray a;
    srvspi_ArrayInit(ResourceHandle{}, 16, &a);
    for (uint32_t i = 0; i < n; ++i) srvspi_ArrayAdd(&a, nullptr);
    srvspi_ArrayDeinit(&a);
  }
  heap_Close(h);
}
BENCHMARK(BM_GrowArrayAppend)->Arg(16)->Arg(256);

}  // namespace

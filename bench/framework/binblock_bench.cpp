// Finding chunks in a block of many chunks, as a language data file is read.
#include <benchmark/benchmark.h>

#include <vector>

#include "recognizer/framework/binblock.h"
#include "runtime/qx_heap.h"

namespace {

// Times the lookup of the last of n chunks. An editor collects n chunks of 64 bytes numbered from
// 0 and writes them out as one block, which a reader is then set over before the timed loop.
void BM_FindLastChunk(benchmark::State& state) {
  OOC_INIT();
  const uint32_t n = uint32_t(state.range(0));
  BinBlockEditor editor;
  BinBlockEditor_ConNew(&editor, 0, 4, 16, 0x10200);
  for (uint32_t i = 0; i < n; ++i) {
    void* payload = nullptr;
    BinBlockEditor_AddChunk(&editor, i, &payload, 64);
  }
  void* block = nullptr;
  uint32_t size = 0;
  BinBlockEditor_Finish(&editor, &block, &size);
  BinBlockEditor_Term(&editor);
  BinBlockReader reader;
  BinBlockReader_Con(&reader, block, size);
  for (auto _ : state) {
    void* payload = nullptr;
    uint32_t chunkSize = 0;
    benchmark::DoNotOptimize(BinBlockReader_FindChunk(&reader, n - 1, &payload, &chunkSize));
  }
  // The block outlives its editor and is the caller's to free, while the heap still exists.
  heap_Free(OOC_GetHeap(), block);
  OOC_TERMINATE();
}
BENCHMARK(BM_FindLastChunk)->Arg(64);

}  // namespace

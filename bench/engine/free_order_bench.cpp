// The word-network decoder's ordering of the records a search gave back:
// alternative-sized records from the frame pool (256-byte heap blocks, as
// the recognizer's system makes them, a token-sized record between every
// two), given back in a shuffled order and put in address order. Records
// per second; the shuffle is not timed.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <vector>

#include "recognizer/engine/wordnet/wordnet_internal.h"
#include "recognizer/framework/fastallo.h"
#include "runtime/qx_heap.h"

namespace {

constexpr uint16_t kPoolBlockBytes = 256;

void BM_WordNetFreeOrder(benchmark::State& state) {
  HeapHandle heap = nullptr;
  if (heap_Open2(&heap) != 0) {
    state.SkipWithError("no heap");
    return;
  }
  TosSystem system{};
  wordnet::Decoder decoder{};
  decoder.module.context.system = &system;
  fastallo_Init(&system.framePool, heap, kPoolBlockBytes);
  std::vector<void*> records;
  for (int64_t i = 0; i < state.range(0); ++i) {
    records.push_back(fastallo_Alloc(&system.framePool, wordnet::kSmallWords));
    if (i % 2) fastallo_Alloc(&system.framePool, wordnet::kTokenWords);
  }
  void*& head = system.framePool.freeLists[wordnet::kSmallWords];
  std::mt19937 random(7);
  for (auto _ : state) {
    state.PauseTiming();
    std::shuffle(records.begin(), records.end(), random);
    head = nullptr;
    for (void* r : records) {
      *static_cast<void**>(r) = head;
      head = r;
    }
    state.ResumeTiming();
    wordnet::orderFreedRecords(&decoder, wordnet::kSmallWords, nullptr);
    benchmark::DoNotOptimize(head);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  fastallo_FreeAll(&system.framePool);
  heap_Close(heap);
}

}  // namespace

BENCHMARK(BM_WordNetFreeOrder)->ArgName("records")->Arg(1000)->Arg(16000)->Arg(100000);

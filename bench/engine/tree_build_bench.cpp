// Building the prefix tree of a word list, as installing a mode-2 context
// does: 10, 100 and 1,000 words of four to seven units over the sample
// units, so the words share prefixes the way a vocabulary does.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/engine/bench_model.h"
#include "recognizer/engine/networks/network_setup.h"
#include "recognizer/engine/networks/tree_network.h"
#include "runtime/qx_heap.h"
#include "tools/fixtures/samples.h"

namespace {

void BM_TreeBuild(benchmark::State& state) {
  HeapHandle heap = nullptr;
  heap_Open2(&heap);
  const std::vector<uint8_t> block = fixtures::writeLangData(fixtures::sampleLangData());
  RecognizerInstance in{};
  in.heap = heap;
  in.maxPathLength = 1;
  in.langData = langdata_Open(heap, block.data(), block.size());
  std::vector<uint8_t> image =
      fixtures::writeContextImage(fixtures::wordList(fixtures::languageBlock("ENU test"), bench::sampleWords(int(state.range(0)))));
  ContextImageAccessor a{};
  ctxdata_InitImageAccessor(&a);
  a.image = image.data();
  for (auto _ : state) {
    if (asrspill_BuildTreeNetwork(&in, &a, nullptr, 0) != 0) {
      state.SkipWithError("the tree was not built");
      break;
    }
    benchmark::DoNotOptimize(in.treeNetwork);
    asrspill_ReleaseNetworks(&in);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  langdata_Close(heap, in.langData);
  heap_Close(heap);
}
BENCHMARK(BM_TreeBuild)->Arg(10)->Arg(100)->Arg(1000);

}  // namespace

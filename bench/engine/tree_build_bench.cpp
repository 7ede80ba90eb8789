// Building the prefix tree of a word list, as installing a mode-2 context
// does: 10, 100 and 1,000 words of four to seven units over the sample
// units, so the words share prefixes the way a vocabulary does.
#include <benchmark/benchmark.h>

#include <vector>

#include "recognizer/engine/networks/network_setup.h"
#include "recognizer/engine/networks/tree_network.h"
#include "runtime/qx_heap.h"
#include "tools/fixtures/samples.h"

namespace {

// Word w spelt in base 2 over units a (0) and b (1), four to seven units long.
std::vector<std::vector<std::vector<uint16_t>>> words(int count) {
  std::vector<std::vector<std::vector<uint16_t>>> list;
  for (int w = 0; w < count; ++w) {
    std::vector<uint16_t> units;
    const int length = 4 + w % 4;
    for (int i = 0; i < length; ++i) units.push_back(uint16_t((w * 2654435761u >> (i * 3)) & 1));
    list.push_back({units});
  }
  return list;
}

void BM_TreeBuild(benchmark::State& state) {
  HeapHandle heap = nullptr;
  heap_Open2(&heap);
  const std::vector<uint8_t> block = fixtures::writeLangData(fixtures::sampleLangData());
  RecognizerInstance in{};
  in.heap = heap;
  in.maxPathLength = 1;
  in.langData = langdata_Open(heap, block.data(), block.size());
  std::vector<uint8_t> image =
      fixtures::writeContextImage(fixtures::wordList(fixtures::languageBlock("ENU test"), words(int(state.range(0)))));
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

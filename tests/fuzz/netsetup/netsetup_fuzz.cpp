// Builds the first-pass networks from arbitrary bytes: as a compiled context
// image that a context accepts, the word network of mode 3 (with its view
// and boundaries) and its accuracy target, and the prefix tree of paths of
// one or two words and its accuracy target; as an extra-event blob that the
// blob accessor accepts, the extra-event graph. The language data is a
// fixed sample with decision trees, repeated leaves and a stop node.
#include <cstdint>
#include <vector>

#include "recognizer/engine/networks/network_setup.h"
#include "recognizer/engine/networks/tree_network.h"
#include "runtime/qx_heap.h"
#include "tools/fixtures/samples.h"

namespace {

volatile uint32_t sink;

LangData* sampleLanguage(HeapHandle heap) {
  static std::vector<uint8_t> block = [] {
    fixtures::LangDataDesc d = fixtures::sampleLangData();
    d.acoustic->mixtures.clear();  // states beyond the mixtures' need none
    d.acoustic->fullMixtureStates.clear();
    d.acoustic->extraStates = 40;
    d.acoustic->words[6] = 1;
    return fixtures::writeLangData(d);
  }();
  return langdata_Open(heap, block.data(), block.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HeapHandle heap = [] {
    HeapHandle h = nullptr;
    heap_Open2(&h);
    return h;
  }();
  static LangData* language = sampleLanguage(heap);
  std::vector<uint8_t> bytes(data, data + size);
  RecognizerInstance in{};
  in.heap = heap;
  in.langData = language;
  in.mode = kAsrModeTwoPass;
  in.imageFlag2 = size % 2;
  CtxContextHandle* h = nullptr;
  if (ctxdata_ContextCreate(heap, bytes.empty() ? nullptr : bytes.data(), bytes.size(), nullptr, &h) == 0) {
    ContextImageAccessor a{};
    ctxdata_InitImageAccessor(&a);
    a.image = h->image;
    if (asrspill_BuildWordNetwork(&in, &a) == 0) {
      const WordNetwork* n = in.wordNetwork;
      sink = asrspill_WordNetAccuracy(n, n->activation, (n->entryCount - 1) / 8 + 1);
    }
    asrspill_ReleaseNetworks(&in);
    in.maxPathLength = 1 + (size / 2) % 2;
    if (asrspill_BuildTreeNetwork(&in, &a, nullptr, 0) == 0) sink = asrspill_EstimateTreeAccuracy(&in);
    asrspill_ReleaseNetworks(&in);
    ctxdata_ContextDestroy(h);
  }
  BlobAccessor blob{};
  if (ctxdata_InitBlobAccessor(&blob, bytes.data(), bytes.size()) == 0) {
    in.extraEventAccessor = &blob;
    if (asrspill_BuildExtraEventGraph(&in) == 0) sink = in.extraEventGraph->nodeCount;
    asrspill_FreeExtraEventGraph(&in);
  }
  return 0;
}

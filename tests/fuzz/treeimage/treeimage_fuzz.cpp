// Loads arbitrary bytes as a tree network image. An image the loader
// accepts is walked the way the recognizer walks it (accuracy target,
// active entries, decoder records attached to every node and taken off
// again) and saved; the saved image must load and save again to the same
// bytes, and hold the loaded image's header and word-end list.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "recognizer/engine/networks/network_setup.h"
#include "recognizer/engine/networks/tree_network.h"
#include "runtime/qx_heap.h"
#include "tools/fixtures/samples.h"

namespace {

volatile uint32_t sink;

// Images load as for a context of the seeds' five entries (start, end and
// three words), so words and word ends beyond it are refused.
constexpr uint32_t kContextEntries = 5;

void touch(PrefixTree* t, const void* node, uintptr_t* record) {
  prefixtree_Attach(t, node, record);
  sink = sink + prefixtree_Label(t, node);
  const uint32_t kids = prefixtree_ChildCount(t, node);
  if (kids == 0) sink = sink + uint32_t(prefixtree_Payload(t, node));
  for (uint32_t i = 0; i < kids; ++i) touch(t, prefixtree_Child(t, node, i), record + 1);
  if (prefixtree_Instance(t, node) != record) std::abort();
  prefixtree_Detach(t, node);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HeapHandle heap = [] {
    HeapHandle h = nullptr;
    heap_Open2(&h);
    return h;
  }();
  static std::vector<uint8_t> block = fixtures::writeLangData(fixtures::sampleLangData());
  static LangData* language = langdata_Open(heap, block.data(), block.size());
  std::vector<uint32_t> words(size / 4 + 1);  // 4-aligned, as the recognizer holds images
  std::memcpy(words.data(), data, size);
  RecognizerInstance in{};
  in.heap = heap;
  in.langData = language;
  if (asrspill_LoadTreeNetwork(&in, kContextEntries, words.data(), size) == 0) {
    PrefixTree* t = in.treeNetwork->tree;
    sink = asrspill_EstimateTreeAccuracy(&in);
    uint32_t* list = nullptr;
    uint32_t count = 0;
    if (asrspill_TreeGetActivation(&in, &list, &count) == 0) heap_Free(heap, list);
    std::vector<uintptr_t> records(1 << 15);
    touch(t, prefixtree_Root(t), records.data());
    in.treeVariant = t->variant;
    uint32_t saved = 0;
    if (asrspill_WriteNetworkImage(&in, nullptr, &saved, 0) != 0) std::abort();
    std::vector<uint8_t> copy(saved);
    if (asrspill_WriteNetworkImage(&in, copy.data(), &saved, 0) != 0) std::abort();
    const bool relocated = data[26] & 1;
    const size_t listEnd = 28 + 8 * size_t(t->wordEndCount);
    if (std::memcmp(copy.data() + 4, data + 4, 20) != 0 || std::memcmp(copy.data() + 28, data + 28, listEnd - 28) != 0 ||
        (!relocated && std::memcmp(copy.data(), data, 4) != 0)) {
      std::abort();
    }
    RecognizerInstance again{};
    again.heap = heap;
    again.langData = language;
    again.treeVariant = in.treeVariant;
    std::vector<uint8_t> second(saved);
    if (asrspill_LoadTreeNetwork(&again, kContextEntries, copy.data(), saved) != 0 ||
        asrspill_WriteNetworkImage(&again, second.data(), &saved, 0) != 0 || second != copy) {
      std::abort();
    }
    asrspill_ReleaseNetworks(&again);
    asrspill_ReleaseNetworks(&in);
  }
  return 0;
}

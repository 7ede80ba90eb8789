// Loads arbitrary bytes as a compact tree image. An image the loader
// accepts is written again, and the written image must load and write to
// the same bytes; it is then merged into the tree it made, which must take
// it (the same variant, labels the identity map holds).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "recognizer/engine/networks/tree_network.h"
#include "tests/fuzz/fuzz_heap.h"

namespace {

constexpr uint16_t kLabels = 64;

std::vector<uint8_t> written(const PrefixTree* t) {
  uint32_t size = 0;
  if (asrspill_TreeWriteCompact(t, nullptr, &size) != 0) return {};
  std::vector<uint8_t> out(size);
  if (asrspill_TreeWriteCompact(t, out.data(), &size) != 0) std::abort();
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const HeapHandle heap = qfuzz::heap();
  static UnitSeqTable table = [] {
    UnitSeqTable t{};
    t.count = kLabels;
    return t;
  }();
  static const std::vector<uint16_t> identity = [] {
    std::vector<uint16_t> m(kLabels);
    for (uint16_t i = 0; i < kLabels; ++i) m[i] = i;
    return m;
  }();
  const auto image = qfuzz::copy(data, size);
  PrefixTree* t = nullptr;
  if (asrspill_TreeLoadCompact(heap, image.get(), size, &table, &t) != 0) return 0;
  const std::vector<uint8_t> copy = written(t);
  if (copy.empty()) std::abort();  // a tree read from the form fits the form
  PrefixTree* again = nullptr;
  if (asrspill_TreeLoadCompact(heap, copy.data(), copy.size(), &table, &again) != 0 || written(again) != copy) {
    std::abort();
  }
  const QxResult merged = asrspill_TreeMergeCompact(again, copy.data(), copy.size(), 1, identity.data(), kLabels);
  if (merged != 0 && merged != qx::result(0x8000200A)) std::abort();
  uint32_t bytes = 0;
  asrspill_TreeSizeCompact(again, &bytes);
  asrspill_TreeDestroy(again);
  asrspill_TreeDestroy(t);
  return 0;
}

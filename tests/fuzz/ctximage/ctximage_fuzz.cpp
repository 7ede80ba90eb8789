// Installs arbitrary bytes as a compiled context image and, when they are
// accepted, reads them through the accessor, compacts, swaps, merges and
// edits them.
#include <cstdint>
#include <vector>

#include "recognizer/engine/ctxdata/ctxdata.h"
#include "runtime/qx_heap.h"

namespace {

// Opens the input as a context and, only when that succeeds, drives the image accessor and then
// the edit calls over the same handle. Most results are ignored, since a crash or the trap on a
// failed reinstall is what counts. One heap, opened on the first run, serves every later one.
volatile uint32_t sink;

void exercise(HeapHandle heap, CtxContextHandle* h, std::vector<uint8_t>& image) {
  ContextImageAccessor a{};
  ctxdata_InitImageAccessor(&a);
  a.image = h->image;
  sink = a.getSize(&a) + a.getEntryCount(&a) + a.getItemCount(&a) + ctxdata_ImageHasKind2Entry(&a);
  for (uint32_t keep = 0; keep < 2; ++keep) {
    uint32_t size = 0;
    // The call with a null buffer yields the size that the copy is allocated to before the second
    // call fills it.
    if (ctxdata_CompactImage(h->image, nullptr, &size, keep) == 0) {
      std::vector<uint8_t> copy(size);
      if (ctxdata_CompactImage(h->image, copy.data(), &size, keep) == 0) {
        CtxContextHandle* again = nullptr;
        if (ctxdata_ContextCreate(heap, copy.data(), copy.size(), nullptr, &again) == 0) {
          ctxdata_ContextDestroy(again);
        } else {
          __builtin_trap();  // every compact copy must install again
        }
      }
    }
  }
  uint32_t merged = 0;
  if (a.merge(&a, image.data(), nullptr, &merged) == 0) {
    std::vector<uint8_t> out(merged);
    a.merge(&a, image.data(), out.data(), &merged);
  }
  // Swapping goes into a separate buffer, so the host-order conversion works on that copy and not
  // on the installed image.
  std::vector<uint8_t> swapped(image.size());
  if (ctxdata_SwapImage(image.data(), image.size(), swapped.data(), swapped.size()) == 0) {
    ctxdata_ImageToHostOrder(swapped.data(), swapped.size());
  }
  void* out = nullptr;
  uint32_t size = 0;
  const uint16_t units[] = {1, 4, 5};
  const CtxItemRecord item{6, units};
  const uint32_t entries = a.getEntryCount(&a);
  // With no entries, entries - 1 would wrap to 0xFFFFFFFF; with three, the insert and the removal
  // name index 2.
  if (entries) {
    ctxdata_ContextInsertItems(h, &item, 1, entries - 1, &out, &size);
    const uint32_t pred = 0;
    ctxdata_ContextAppendEntry(h, &item, 1, &pred, 1, nullptr, 0, &out, &size);
    ctxdata_ContextRemoveEntry(h, entries - 1, &out, &size);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static HeapHandle heap = [] {
    HeapHandle h = nullptr;
    heap_Open2(&h);
    return h;
  }();
  std::vector<uint8_t> image(data, data + size);
  CtxContextHandle* h = nullptr;
  if (ctxdata_ContextCreate(heap, image.empty() ? nullptr : image.data(), image.size(), nullptr, &h) == 0) {
    exercise(heap, h, image);
    ctxdata_ContextDestroy(h);
  }
  return 0;
}

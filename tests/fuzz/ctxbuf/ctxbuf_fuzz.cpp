// Loads arbitrary bytes as the blobs of a buffer context: the input is one
// blob, or two when its first byte is odd (the next two bytes give the
// first blob's length). A context that loads is edited, saved and loaded
// again from its own blob, which must be taken.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "tests/fuzz/ctxbuf/ctxbuf_context.h"
#include "tests/recognizer/object_heap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool started = qtest::startObjects() == 0;
  static ctxbuf_fuzz::Factory* f = started ? new ctxbuf_fuzz::Factory : nullptr;
  if (!f || !f->factory || size < 3 || size > 0xFFFFFF) return 0;
  std::vector<std::vector<uint8_t>> parts;
  const bool two = data[0] & 1;
  const size_t first = two ? (size_t(data[1]) | size_t(data[2]) << 8) : size - 3;
  if (first > size - 3) return 0;
  parts.emplace_back(data + 3, data + 3 + first);  // exact-size copies
  if (two) parts.emplace_back(data + 3 + first, data + size);
  std::vector<const void*> blobs;
  std::vector<uint32_t> sizes;
  for (const auto& p : parts) {
    blobs.push_back(p.data());
    sizes.push_back(uint32_t(p.size()));
  }
  const bool editable = data[0] & 2;
  CtxBufObject* o = f->load(editable, blobs, sizes);
  if (!o) return 0;
  if (editable && o->entryCount > 2) CtxBufObject_RemoveEntry(o, o->entryCount - 1);
  void* blob = nullptr;
  uint32_t bytes = 0;
  if (CtxObject_GetBlob(o, 1, 1, &blob, &bytes) == 0) {
    CtxBufObject* again = f->load(false, {blob}, {bytes});
    if (!again) std::abort();
    HeapObject__Delete(again);
    CtxObject_FreeBlob(o, blob);
  }
  HeapObject__Delete(o);
  return 0;
}

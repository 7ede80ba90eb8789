// The CE 5 edition's heap: the C runtime's allocator behind the same names,
// with no open count, no lock and no failure report.
#include "runtime/qx_heap.h"

#if QX_EDITION_CE5

#include "platform/plat_crt.h"

extern "C" {

QxResult heap_Open2(HeapHandle* out) {
  if (!out) return qx::result(0x80B06006);
  *out = reinterpret_cast<HeapHandle>(uintptr_t(qx::kHeapOpenMarker));
  return 0;
}

QxResult heap_Open(uint32_t, uint32_t, HeapHandle* out) { return heap_Open2(out); }

QxResult heap_Close(HeapHandle) { return 0; }

void* heap_Alloc(HeapHandle, size_t size) { return plat::crtMalloc(size ? size : 1); }

void* heap_Calloc(HeapHandle, size_t count, size_t elementSize) {
  // Sizes are 32-bit quantities: a product beyond 32 bits is refused rather
  // than wrapped.
  if (elementSize && count > 0xFFFFFFFFu / elementSize) return nullptr;
  return plat::crtCalloc(count, elementSize);
}

// The C runtime's realloc of a block to 0 bytes frees it and answers NULL,
// which a caller takes for a failure with the block untouched; like the
// CE 6 edition's heap, a block of no bytes is handed back instead.
void* heap_Realloc(HeapHandle, void* block, size_t size) { return plat::crtRealloc(block, size ? size : 1); }

void heap_Free(HeapHandle, void* block) { plat::crtFree(block); }

QxResult heap_GetVersion(uint32_t* out) {
  if (!out) return qx::result(0x80B06006);
  *out = qx::kHeapVersion;
  return 0;
}

}  // extern "C"

#endif  // QX_EDITION_CE5

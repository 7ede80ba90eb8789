// Data and context handles: how data blocks and compiled context images are
// handed to the recognizer.
#include <cstring>

#include "recognizer/engine/ctxdata/ctxdata.h"
#include "recognizer/engine/ctxdata/ctximage_layout.h"
#include "runtime/qx_heap.h"

extern "C" {

uint32_t ctxdata_DataCreate(HeapHandle heap, const void* data, CtxDataHandle** out) {
  if (!data || !out) return kCtxNullArgument;
  auto* h = static_cast<CtxDataHandle*>(heap_Alloc(heap, sizeof(CtxDataHandle)));
  if (!h) return kCtxOutOfMemory;
  // Only the pointer is stored, so the data block has to outlive the handle; ctxdata_DataDestroy
  // frees the handle alone.
  h->data = data;
  h->heap = heap;
  *out = h;
  return kCtxOk;
}

uint32_t ctxdata_DataDestroy(CtxDataHandle* handle) {
  if (handle) heap_Free(handle->heap, handle);
  return kCtxOk;
}

uint32_t ctxdata_ContextCreate(HeapHandle heap, void* image, size_t length, const uintptr_t* settings,
                               CtxContextHandle** out) {
  if (!image || !out) return kCtxNullArgument;
  ctximage::Layout layout;
  // Fields are read in host order, so a byte-swapped image fails at its mark and has to go through
  // ctxdata_ImageToHostOrder first.
  if (!ctximage::readLayout(image, length, false, &layout)) return kCtxBadImage;
  // Zeroed memory matters: inUse and ownsImage start at 0, and the settings stay 0 when the caller
  // passes none.
  auto* h = static_cast<CtxContextHandle*>(heap_Calloc(heap, 1, sizeof(CtxContextHandle)));
  if (!h) return kCtxOutOfMemory;
  h->image = image;
  h->heap = heap;
  if (settings) std::memcpy(h->settings, settings, sizeof h->settings);
  *out = h;
  return kCtxOk;
}

uint32_t ctxdata_ContextDestroy(CtxContextHandle* handle) {
  if (!handle) return kCtxOk;
  if (handle->inUse) return kCtxInUse;
  // ownsImage is 0 until an edit installs a heap image, so the image given at creation is left to
  // the caller.
  if (handle->ownsImage) heap_Free(handle->heap, handle->image);
  heap_Free(handle->heap, handle);
  return kCtxOk;
}

}  // extern "C"

// Library start and stop: the module count and the one shared heap that every
// object of the library is allocated on.
#include "recognizer/framework/ooc_object.h"
#include "runtime/qx_heap.h"

namespace {

// Not locked: the load and unload notifications and the server's object
// creation and destruction do not run these concurrently.
int32_t g_moduleCount = 0;
HeapHandle g_heap = nullptr;

}  // namespace

extern "C" {

QxResult OOC_INIT(void) {
  // The first start opens the heap. While no heap exists (the first open
  // failed), every start tries again, so no client is told of success
  // without a heap.
  if (++g_moduleCount != 1 && g_heap) return 0;
  HeapHandle heap = nullptr;
  QxResult r = heap_Open2(&heap);
  if (r == 0) g_heap = heap;
  return r;
}

QxResult OOC_InitWithHeap(HeapHandle heap) {
  if (++g_moduleCount == 1) g_heap = heap;
  return 0;
}

QxResult OOC_TERMINATE(void) {
  QxResult r = 0;
  if (g_moduleCount == 1 && g_heap) {
    r = heap_Close(g_heap);
    g_heap = nullptr;
  }
  if (g_moduleCount > 0) --g_moduleCount;
  return r;
}

void OOC_DecModuleCount(void) {
  if (g_moduleCount > 0) --g_moduleCount;
}

QxResult OOC_TerminateAll(void) {
  while (g_moduleCount >= 1) {
    QxResult r = OOC_TERMINATE();
    if (r != 0) return r;
  }
  return 0;
}

int32_t OOC_GetModuleCount(void) { return g_moduleCount; }

HeapHandle OOC_GetHeap(void) { return g_heap; }

void* OOC_Alloc(size_t size) { return heap_Alloc(g_heap, size); }

}  // extern "C"

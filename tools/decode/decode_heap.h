#pragma once
// The heap the command's engine objects live on. The CE 6 framework has one
// shared heap (OOC_INIT must have run); the CE 5 framework keeps the heap in
// each object and has no shared one, so there the command opens a heap of
// its own on first use and keeps it for the process.
#include "recognizer/framework/ooc_object.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"

namespace decode {

#if QX_EDITION_CE5
inline HeapHandle objectHeap() {
  static const HeapHandle heap = [] {
    HeapHandle h = nullptr;
    return heap_Open2(&h) == 0 ? h : nullptr;
  }();
  return heap;
}
#else
inline HeapHandle objectHeap() { return OOC_GetHeap(); }
#endif

}  // namespace decode

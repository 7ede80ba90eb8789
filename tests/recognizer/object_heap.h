#pragma once
// The heap a test's engine objects live on, started and stopped with the
// same calls in both editions. The CE 6 framework has one shared heap, which
// OOC_INIT opens and OOC_TERMINATE closes; the CE 5 framework keeps the heap
// in each object and has no shared one, so there the test opens a heap of
// its own, makes its objects on it and closes it at the end.
#include <cstddef>
#include <cstdint>

#include "recognizer/framework/ooc_object.h"
#include "runtime/qx_heap.h"
#include "runtime/qx_types.h"

namespace qtest {

#if QX_EDITION_CE5
namespace detail {
struct ObjectHeap {
  HeapHandle heap = nullptr;
  uint32_t starts = 0;
};
inline ObjectHeap& objectHeapState() {
  static ObjectHeap state;
  return state;
}
}  // namespace detail

// Counts a start; the first opens the heap. 0 on success.
inline QxResult startObjects() {
  detail::ObjectHeap& s = detail::objectHeapState();
  if (s.starts == 0) {
    const QxResult r = heap_Open2(&s.heap);
    if (r != 0) return r;
  }
  ++s.starts;
  return 0;
}
// Counts a stop; the last closes the heap. A stop without a start fails.
inline QxResult stopObjects() {
  detail::ObjectHeap& s = detail::objectHeapState();
  if (s.starts == 0) return 1;
  if (--s.starts > 0) return 0;
  const QxResult r = heap_Close(s.heap);
  s.heap = nullptr;
  return r;
}
inline HeapHandle objectHeap() { return detail::objectHeapState().heap; }
// A block on the objects' heap.
inline void* objectAlloc(size_t size) { return heap_Alloc(objectHeap(), size); }
// The older framework keeps no list of loaded modules.
inline int moduleCount() { return 0; }
#else
inline QxResult startObjects() { return OOC_INIT(); }
inline QxResult stopObjects() { return OOC_TERMINATE(); }
inline HeapHandle objectHeap() { return OOC_GetHeap(); }
inline void* objectAlloc(size_t size) { return OOC_Alloc(size); }
inline int moduleCount() { return OOC_GetModuleCount(); }
#endif

}  // namespace qtest

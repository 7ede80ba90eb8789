#pragma once
// Allocating and deleting a framework object of the older variant, as
// HeapObject__Alloc and HeapObject__Delete do: inline, so that the CE 5
// recognizer server, which imports neither from the library, runs the same
// steps on the objects it allocates and deletes.
#include "recognizer/ce5/framework/ooc_object.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"

namespace ooc5 {

// heap_Alloc on the heap, which is then written into word 1; null when out
// of memory.
inline void* allocObject(HeapHandle heap, size_t size) {
  if (size < sizeof(HeapObject)) size = sizeof(HeapObject);
  void* block = heap_Alloc(heap, size);
  if (block) static_cast<HeapObject*>(block)->heap = heap;
  return block;
}

// The class's Term; when it fails its status is answered and the object
// stays allocated, else the object is freed on the heap of its word 1.
inline QxResult deleteObject(void* object) {
  if (!object) return qx::result(0x80002006);
  const QxResult r = classOf(object)->Term(object);
  if (r != 0) return r;
  heap_Free(heapOf(object), object);
  return 0;
}

}  // namespace ooc5

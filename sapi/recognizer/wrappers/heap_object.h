#pragma once
// How the server allocates and deletes engine objects. The CE 6 edition
// imports the recognizer library's HeapObject__Alloc and HeapObject__Delete;
// the CE 5 edition's library exports neither, so its server has helpers of
// its own: heap_Alloc on the heap, which is then written into the object's
// heap word, and the class's Term followed by heap_Free on that heap.
#include <cstddef>
#include <cstdint>

#include "recognizer/framework/ooc_object.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"

#if QX_EDITION_CE5
#include "recognizer/ce5/framework/heap_object_ops.h"
#endif

namespace srv {

// The object's storage on the heap, its heap word set; null when out of memory.
inline void* AllocObject(HeapHandle heap, size_t size) {
#if QX_EDITION_CE5
  return ooc5::allocObject(heap, size);
#else
  return HeapObject__Alloc(heap, size);
#endif
}

// The class's Term; when it answers 0 the object is freed, else Term's
// status is answered and the object stays allocated.
inline QxResult DeleteObject(void* object) {
#if QX_EDITION_CE5
  return ooc5::deleteObject(object);
#else
  return HeapObject__Delete(object);
#endif
}

#if QX_EDITION_CE5
// An array of `count` objects of `size` bytes in one block, after a leading
// word that holds the count; the heap goes into the first element's heap
// word. Null when out of memory (or when the sizes overflow).
inline void* AllocObjectArray(HeapHandle heap, size_t size, uint32_t count) {
  if (size < sizeof(HeapObject)) size = sizeof(HeapObject);
  if (count == 0 || size > (SIZE_MAX - sizeof(uintptr_t)) / count) return nullptr;
  auto* block = static_cast<uintptr_t*>(heap_Alloc(heap, sizeof(uintptr_t) + size * count));
  if (!block) return nullptr;
  block[0] = count;
  auto* first = reinterpret_cast<HeapObject*>(block + 1);
  first->heap = heap;
  return first;
}

// Runs Term on every element in turn, keeps the first failure, then frees
// the block with its count word (on the heap of the first element).
inline QxResult DeleteObjectArray(void* first, size_t size) {
  if (!first) return qx::result(0x80002006);
  if (size < sizeof(HeapObject)) size = sizeof(HeapObject);
  uintptr_t* block = static_cast<uintptr_t*>(first) - 1;
  const HeapHandle heap = ooc5::heapOf(first);
  QxResult failure = 0;
  for (uintptr_t i = 0; i < block[0]; ++i) {
    void* element = static_cast<char*>(first) + i * size;
    const QxResult r = ooc5::classOf(element)->Term(element);
    if (r != 0 && failure == 0) failure = r;
  }
  heap_Free(heap, block);
  return failure;
}
#endif

}  // namespace srv

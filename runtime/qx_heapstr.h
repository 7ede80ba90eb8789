#pragma once
// Small helpers for 8-bit strings and byte blocks copied onto a heap.
#include <cstring>

#include "runtime/qx_heap.h"

namespace qx {

// A heap copy of the NUL-terminated text, or null when out of memory.
inline char* heapStrDup(HeapHandle heap, const char* text) {
  size_t n = std::strlen(text) + 1;
  auto* copy = static_cast<char*>(heap_Alloc(heap, n));
  if (copy) std::memcpy(copy, text, n);
  return copy;
}

// A heap copy of `size` bytes, or null when out of memory.
inline void* heapMemDup(HeapHandle heap, const void* bytes, size_t size) {
  void* copy = heap_Alloc(heap, size);
  if (copy) std::memcpy(copy, bytes, size);
  return copy;
}

}  // namespace qx

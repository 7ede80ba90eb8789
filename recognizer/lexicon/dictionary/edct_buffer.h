#pragma once
// A growing array of plain elements on a resource record's heap, for the
// service's scratch and result buffers.
#include <cstdint>
#include <cstring>

#include "runtime/qx_heap.h"

namespace edct {

template <class T>
struct Buffer {
  HeapHandle heap = nullptr;
  T* data = nullptr;
  uint32_t count = 0;
  uint32_t capacity = 0;

  explicit Buffer(HeapHandle h) : heap(h) {}
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer() { release(); }

  bool reserve(uint64_t n) {
    if (n <= capacity) return true;
    uint64_t grown = capacity ? uint64_t(capacity) * 2 : 16;
    if (grown < n) grown = n;
    if (grown * sizeof(T) > 0x7FFFFFFFu) return false;
    void* p = heap_Realloc(heap, data, size_t(grown * sizeof(T)));
    if (!p) return false;
    data = static_cast<T*>(p);
    capacity = uint32_t(grown);
    return true;
  }
  bool push(const T& v) {
    if (!reserve(uint64_t(count) + 1)) return false;
    data[count++] = v;
    return true;
  }
  bool append(const T* v, uint32_t n) {
    if (!reserve(uint64_t(count) + n)) return false;
    if (n) std::memcpy(data + count, v, n * sizeof(T));
    count += n;
    return true;
  }
  // Hands the block to the caller (null when empty) and forgets it.
  T* take() {
    T* p = data;
    if (!count && p) {
      heap_Free(heap, p);
      p = nullptr;
    }
    data = nullptr;
    count = capacity = 0;
    return p;
  }
  void release() {
    if (data) heap_Free(heap, data);
    data = nullptr;
    count = capacity = 0;
  }
};

}  // namespace edct

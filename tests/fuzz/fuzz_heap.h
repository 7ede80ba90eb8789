#pragma once
// The shared heap of the image fuzz targets, and an exact-size copy of
// the input so that the sanitizer sees every read past its end.
#include <cstdint>
#include <cstring>
#include <memory>

#include "runtime/qx_heap.h"

namespace qfuzz {

inline HeapHandle heap() {
  static HeapHandle h = [] {
    HeapHandle opened = nullptr;
    heap_Open2(&opened);
    return opened;
  }();
  return h;
}

inline std::unique_ptr<uint8_t[]> copy(const uint8_t* data, size_t size) {
  std::unique_ptr<uint8_t[]> c(new uint8_t[size ? size : 1]);
  std::memcpy(c.get(), data, size);
  return c;
}

}  // namespace qfuzz

#pragma once
// 16-bit units read and written through byte pointers: the sized variants
// take their text as bytes, which need not be aligned for char16_t.
#include <cstddef>
#include <cstring>

namespace xlit {

inline char16_t unitAt(const void* text, size_t i) {
  char16_t u;
  std::memcpy(&u, static_cast<const unsigned char*>(text) + 2 * i, 2);
  return u;
}

inline void storeUnit(void* text, size_t i, char16_t u) {
  std::memcpy(static_cast<unsigned char*>(text) + 2 * i, &u, 2);
}

}  // namespace xlit

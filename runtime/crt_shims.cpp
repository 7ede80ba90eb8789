// Binary search, file removal and the millisecond clock for the device's
// C runtime, which lacks them.
#include "runtime/qx_crt.h"

#if !QX_EDITION_CE5

#include "platform/plat_clock.h"
#include "platform/plat_file.h"

extern "C" {

// Searches a sorted array by halving, and wraps the platform's file deletion and tick count. The
// search keeps both end pointers and the number of elements left, and the three must shrink
// together.
void* wce_bsearch(const void* key, const void* base, size_t count, size_t elementSize,
                  int (*compare)(const void* key, const void* element)) {
  if (!base || !compare || count == 0) return nullptr;
  auto* lo = static_cast<const char*>(base);
  const char* hi = lo + (count - 1) * elementSize;
  size_t n = count;
  while (lo <= hi) {
    if (n >= 2) {
      // Index of the middle: 2 for n = 5 and 1 for n = 4, which leaves n / 2 elements above it.
      size_t half = n / 2 - 1 + n % 2;
      const char* mid = lo + half * elementSize;
      int c = compare(key, mid);
      if (c == 0) return const_cast<char*>(mid);
      if (c < 0) {
        // Reached with n = 2 only, when nothing lies below mid.
        if (half == 0) return nullptr;
        hi = mid - elementSize;
        n = half;
      } else {
        lo = mid + elementSize;
        n = n / 2;
      }
    } else if (n == 1) {
      return compare(key, lo) == 0 ? const_cast<char*>(lo) : nullptr;
    } else {
      return nullptr;
    }
  }
  return nullptr;
}

int wce__wremove(const char16_t* name) { return plat::deleteFile(name) ? 0 : 1; }

uint32_t wce_clock(void) { return plat::tickCount(); }

}  // extern "C"

#endif

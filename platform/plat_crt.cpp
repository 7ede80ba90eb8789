/*
 * A forced failure returns before the real allocator is reached, which is why a failed crtRealloc
 * leaves the old block valid and still the caller's to free.
 */
#include "platform/plat_crt.h"

#include <cstdlib>

#include "platform/plat_faults.h"

namespace plat {

void* crtMalloc(size_t size) { return faults::allocationShouldFail() ? nullptr : std::malloc(size); }

void* crtCalloc(size_t count, size_t elementSize) {
  return faults::allocationShouldFail() ? nullptr : std::calloc(count, elementSize);
}

void* crtRealloc(void* block, size_t size) {
  return faults::allocationShouldFail() ? nullptr : std::realloc(block, size);
}

void crtFree(void* block) { std::free(block); }

}  // namespace plat

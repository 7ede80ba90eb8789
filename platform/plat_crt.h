#pragma once
// The C runtime's allocator as the platform offers it: malloc, calloc,
// realloc and free with the C library's meaning, over the real ones. Each
// allocating call consults the injected allocation faults first, so a test
// can make the C runtime fail as it makes a private heap fail.
#include <cstddef>

namespace plat {

void* crtMalloc(size_t size);
void* crtCalloc(size_t count, size_t elementSize);
// nullptr on failure with the old block untouched.
void* crtRealloc(void* block, size_t size);
void crtFree(void* block);

}  // namespace plat

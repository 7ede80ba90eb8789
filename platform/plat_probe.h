#pragma once
// Pointer probes: can the process read, write or run the memory at a range?
//
// What this host can honestly tell cheaply: a null pointer, a range that wraps
// the address space, and whether every page of the range is mapped readable
// (asked of the kernel one byte per page, without touching the memory through
// the caller's pointer). It cannot cheaply tell write protection: a range
// that is mapped readable but read-only passes the write probe. The code probe
// reads the process's mappings and checks the execute permission.
#include <cstddef>

namespace plat {

bool isBadReadPtr(const void* p, size_t size);
bool isBadWritePtr(void* p, size_t size);
bool isBadCodePtr(const void* p);

}  // namespace plat

#pragma once
// Task memory: the one allocator whose blocks may change hands between a
// server and its caller. Whoever receives a block across an interface owns
// it and frees it with CoTaskMemFree, whichever library allocated it. The
// speech runtime relies on it both ways: an engine frees what the runtime
// hands it (the strings of a word's information, the transitions of a
// state, a phrase, a token's strings, a lexicon's lists), and the runtime
// what an engine hands it the same way; events are copied, so their sender
// frees its own string parameters.
//
// Blocks come from the C library's allocator behind a small header that
// marks them as task memory, so that a block freed with the wrong call is
// caught: CoTaskMemFree of memory that is not task memory is a programming
// error (com_checks.h) and frees nothing; a task-memory block handed to
// free(), and one freed twice, are caught by the C library or the
// sanitizers. Allocations honour the injected allocation faults
// (plat_faults.h).
#include <cstddef>

// nullptr when out of memory. A size of 0 gives a block of no usable bytes.
void* CoTaskMemAlloc(size_t size);
// nullptr when out of memory, the old block untouched; a null block
// allocates, size 0 frees and answers nullptr.
void* CoTaskMemRealloc(void* block, size_t size);
// A null block is ignored.
void CoTaskMemFree(void* block);

namespace com {

// Task-memory blocks allocated and not yet freed in this process (BSTRs
// included), for tests of who frees what.
size_t taskMemoryBlocks();

}  // namespace com

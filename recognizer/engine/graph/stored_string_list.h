#pragma once
// The stored string list: 16-bit strings, each a u16 length followed by its
// units in one block of the caller's pool, loaded from or saved to a flat
// buffer: u32 count, then the strings packed without padding.
#include <cstddef>
#include <cstdint>

#include "recognizer/framework/fastallo.h"
#include "runtime/qx_types.h"

extern "C" {

typedef struct StoredStringList {
  HeapHandle heap;
  uint32_t count;
  uint16_t** strings;  // each: u16 length, then the units
} StoredStringList;

// The pointer array for count strings; 0x8000200A when out of memory.
QxResult strlist_Init(HeapHandle heap, uint32_t count, StoredStringList* list);
// Reads the count, then copies strings into pool blocks until the count is
// reached or the next string would run past the buffer's end; the list
// holds the strings read. A count is never trusted beyond what the buffer
// can hold. 0x80002007 for a buffer too short for its count; 0x8000200A when
// a block cannot be allocated (the list is then freed).
QxResult strlist_Load(HeapHandle heap, FastAllocPool* pool, const void* buffer, size_t size,
                      StoredStringList* list);
// With a null buffer only the size: 4 + the sum of (length + 1) x 2.
QxResult strlist_Save(const StoredStringList* list, void* buffer, uint32_t* outSize);
// Frees the pointer array (the strings stay in the pool); heap and count 0.
void strlist_Free(StoredStringList* list);

}  // extern "C"

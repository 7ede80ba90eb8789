#pragma once
// The process-wide heap of the speech package: opened by counted clients,
// created by the first open and destroyed with every block by the last close.
#include "runtime/qx_types.h"

extern "C" {

QxResult heap_Open2(HeapHandle* out);
QxResult heap_Open(uint32_t initialSizeHint, uint32_t maximumSizeHint, HeapHandle* out);
QxResult heap_Close(HeapHandle heap);
void* heap_Alloc(HeapHandle heap, size_t size);
void* heap_Calloc(HeapHandle heap, size_t count, size_t elementSize);
void* heap_Realloc(HeapHandle heap, void* block, size_t size);
void heap_Free(HeapHandle heap, void* block);
// 0xA when the most recent allocation of the process failed, else 0x100.
uint32_t heap_GetError(void);
// Writes the module version 0x01010000.
QxResult heap_GetVersion(uint32_t* out);

}  // extern "C"

namespace qx {
inline constexpr uint32_t kHeapVersion = 0x01010000;
inline constexpr uint32_t kHeapOpenMarker = 0x12345678;
}  // namespace qx

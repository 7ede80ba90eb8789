#pragma once
// The growable array of the server interface: elements of one fixed size in
// one heap block that grows by one element at a time.
#include "runtime/qx_types.h"

extern "C" {

// Lives in caller storage.
typedef struct GrowArray {
  uint32_t count;
  uint32_t capacity;     // in elements
  uint32_t elementSize;  // in bytes
  void* data;            // capacity x elementSize bytes, or null
  ResourceRecord* record;  // whose heap holds the data
} GrowArray;

typedef QxResult (*GrowArrayVisit)(void* element, void* user);
// 0 when the element matches the key; a failure stops the search.
typedef QxResult (*GrowArrayMatch)(const void* key, void* element, void* user);

QxResult srvspi_ArrayInit(ResourceHandle handle, uint32_t elementSize, GrowArray* array);
QxResult srvspi_ArrayDeinit(GrowArray* array);
QxResult srvspi_ArrayClear(GrowArray* array);
QxResult srvspi_ArrayClone(const GrowArray* source, GrowArray* destination);
QxResult srvspi_ArrayForEach(GrowArray* array, GrowArrayVisit visit, void* user);
// capacity -1 stands for the current count.
QxResult srvspi_ArrayResize(GrowArray* array, int32_t capacity);
// A null element counts a slot without writing it.
QxResult srvspi_ArrayAdd(GrowArray* array, const void* element);
QxResult srvspi_ArrayPush(GrowArray* array, const void* element);
QxResult srvspi_ArrayRemove(GrowArray* array, uint32_t index);
QxResult srvspi_ArrayFind(GrowArray* array, const void* key, GrowArrayMatch match, void* user, uint32_t* visited);
QxResult srvspi_ArrayCount(const GrowArray* array, uint32_t* count);
QxResult srvspi_ArrayBegin(GrowArray* array, void** element);
QxResult srvspi_ArrayNext(GrowArray* array, void** element);
QxResult srvspi_ArrayAt(GrowArray* array, uint32_t index, void** element);
// The popped element's bytes stay valid until the next add.
QxResult srvspi_ArrayPop(GrowArray* array, void** element);
QxResult srvspi_ArrayTop(GrowArray* array, void** element);

}  // extern "C"

namespace qx {
// Informational (bit 31 clear): there are no more elements.
inline constexpr QxResult kNoMoreElements = 0x00108001;
}  // namespace qx

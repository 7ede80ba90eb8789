// The growable array. Storage grows to exactly count + 1 elements when an
// append finds it full; a failed allocation leaves the array as it was.
#include "runtime/qx_growarray.h"

#include <cstring>
#include <limits>

#include "runtime/qx_heap.h"
#include "runtime/qx_rsrc.h"

namespace {

// Keeps elements of one fixed size side by side in a single block taken from the heap of the
// array's resource record. srvspi_ArrayInit binds the record and must come first; adding and
// resizing go through setCapacity, the one place that grows or shrinks the block. Elements are
// copied as raw bytes, and lookups hand out pointers into the block, so such a pointer is good
// only until the block is next reallocated or freed.
constexpr QxResult kNullArgument = 0x80108004;
constexpr QxResult kOutOfRange = 0x80108006;
constexpr QxResult kEmptyAtBegin = 0x80108001;
constexpr QxResult kOutOfMemory = 0x8010A00A;

// The index may equal the count: that gives the end address, where srvspi_ArrayAdd writes and
// srvspi_ArrayNext stops.
char* elementAt(const GrowArray* a, uint32_t index) {
  return static_cast<char*>(a->data) + size_t(index) * a->elementSize;
}

// Gives the array storage for exactly `capacity` elements (none frees it).
QxResult setCapacity(GrowArray* a, uint32_t capacity) {
  // Freed directly, so that a null from heap_Realloc below can be read as a failure.
  if (capacity == 0) {
    heap_Free(a->record->heap, a->data);
    a->data = nullptr;
    a->capacity = 0;
    return 0;
  }
  void* data = heap_Realloc(a->record->heap, a->data, size_t(capacity) * a->elementSize);
  if (!data) return qx::result(kOutOfMemory);
  a->data = data;
  a->capacity = capacity;
  return 0;
}

}  // namespace

extern "C" {

// Allocates nothing: the first append does. The array is written only once all checks have passed.
QxResult srvspi_ArrayInit(ResourceHandle handle, uint32_t elementSize, GrowArray* array) {
  if (!array) return qx::result(kNullArgument);
  ResourceRecord* record = nullptr;
  QxResult r = InitRsrcFunction(handle, &record);
  if (r != 0) return r;
  if (elementSize == 0) return qx::result(kNullArgument);
  *array = GrowArray{0, 0, elementSize, nullptr, record};
  return 0;
}

QxResult srvspi_ArrayDeinit(GrowArray* array) {
  if (!array || !array->record) return qx::result(kNullArgument);
  heap_Free(array->record->heap, array->data);
  // Cleared so that a second call does not free the block again.
  array->data = nullptr;
  array->count = 0;
  array->capacity = 0;
  array->elementSize = 0;
  return 0;
}

QxResult srvspi_ArrayClear(GrowArray* array) {
  if (!array) return qx::result(kNullArgument);
  // The block and its capacity stay for reuse; srvspi_ArrayResize with -1 then releases them.
  array->count = 0;
  return 0;
}

// The destination is overwritten without freeing anything, so it must not own a block. The copy
// has no spare capacity, and pointers inside the elements are shared with the source.
QxResult srvspi_ArrayClone(const GrowArray* source, GrowArray* destination) {
  if (!source || !destination || !source->record) return qx::result(kNullArgument);
  void* data = nullptr;
  if (source->count != 0) {
    size_t bytes = size_t(source->count) * source->elementSize;
    data = heap_Alloc(source->record->heap, bytes);
    if (!data) return qx::result(kOutOfMemory);
    std::memcpy(data, source->data, bytes);
  }
  *destination = GrowArray{source->count, source->count, source->elementSize, data, source->record};
  return 0;
}

QxResult srvspi_ArrayForEach(GrowArray* array, GrowArrayVisit visit, void* user) {
  if (!array || !visit) return qx::result(kNullArgument);
  QxResult r = 0;
  // Count and address are read afresh on each pass, so elements appended by the visitor are
  // visited too.
  for (uint32_t i = 0; i < array->count; ++i) {
    r = visit(elementAt(array, i), user);
    // The high bit marks a failure and ends the walk; otherwise the last visitor's result is
    // returned.
    if (r & 0x80000000u) break;
  }
  return r;
}

QxResult srvspi_ArrayResize(GrowArray* array, int32_t capacity) {
  if (!array || !array->record) return qx::result(kNullArgument);
  if (capacity < -1) return qx::result(kNullArgument);
  // -1 trims to fit: with 3 elements and a capacity of 8, the capacity becomes 3.
  uint32_t wanted = capacity == -1 ? array->count : uint32_t(capacity);
  if (wanted < array->count) return qx::result(kOutOfRange);
  if (wanted == array->capacity) return 0;
  return setCapacity(array, wanted);
}

QxResult srvspi_ArrayAdd(GrowArray* array, const void* element) {
  if (!array || !array->record) return qx::result(kNullArgument);
  if (array->count == array->capacity) {
    // Count + 1 would wrap to 0, which setCapacity takes as an order to free the block.
    if (array->count == std::numeric_limits<uint32_t>::max()) return qx::result(kOutOfMemory);
    QxResult r = setCapacity(array, array->count + 1);
    if (r != 0) return r;
  }
  // With a null element the slot is counted but its bytes are left unset for the caller to fill,
  // for example through srvspi_ArrayTop.
  if (element) std::memcpy(elementAt(array, array->count), element, array->elementSize);
  ++array->count;
  return 0;
}

QxResult srvspi_ArrayPush(GrowArray* array, const void* element) { return srvspi_ArrayAdd(array, element); }

QxResult srvspi_ArrayRemove(GrowArray* array, uint32_t index) {
  if (!array) return qx::result(kNullArgument);
  if (index >= array->count) return qx::result(kOutOfRange);
  // With 5 elements and index 1, three elements move down by one; for the last index the length is
  // 0. The capacity does not change.
  std::memmove(elementAt(array, index), elementAt(array, index + 1),
               size_t(array->count - index - 1) * array->elementSize);
  --array->count;
  return 0;
}

QxResult srvspi_ArrayFind(GrowArray* array, const void* key, GrowArrayMatch match, void* user, uint32_t* visited) {
  if (!array || !match) return qx::result(kNullArgument);
  if (array->count == 0) {
    if (visited) *visited = 0;
    return qx::kNoMoreElements;
  }
  QxResult r = 0;
  uint32_t i = 0;
  for (; i < array->count; ++i) {
    r = match(key, elementAt(array, i), user);
    // A match answers 0 and an error has the high bit set; either ends the search with its index
    // in visited. If neither comes, visited equals the count and the last answer is returned.
    if (r == 0 || (r & 0x80000000u)) break;
  }
  if (visited) *visited = i;
  return r;
}

QxResult srvspi_ArrayCount(const GrowArray* array, uint32_t* count) {
  if (!array || !count) return qx::result(kNullArgument);
  *count = array->count;
  return 0;
}

QxResult srvspi_ArrayBegin(GrowArray* array, void** element) {
  if (!array || !element) return qx::result(kNullArgument);
  if (array->count == 0) return qx::result(kEmptyAtBegin);
  *element = array->data;
  return 0;
}

QxResult srvspi_ArrayNext(GrowArray* array, void** element) {
  if (!array || !element || !*element) return qx::result(kNullArgument);
  auto* p = static_cast<char*>(*element);
  auto* first = static_cast<char*>(array->data);
  // The pointer must be the start of a current element. The count is tested first because
  // srvspi_ArrayDeinit leaves an element size of 0, which the modulo could not take.
  if (array->count == 0 || p < first || p >= elementAt(array, array->count) ||
      size_t(p - first) % array->elementSize != 0)
    return qx::result(kOutOfRange);
  p += array->elementSize;
  // Past the last element the pointer becomes null, and passing that null in again is refused as
  // an argument error.
  if (p == elementAt(array, array->count)) {
    *element = nullptr;
    return qx::kNoMoreElements;
  }
  *element = p;
  return 0;
}

QxResult srvspi_ArrayAt(GrowArray* array, uint32_t index, void** element) {
  if (!array || !element) return qx::result(kNullArgument);
  if (index >= array->count) return qx::result(kOutOfRange);
  *element = elementAt(array, index);
  return 0;
}

// The popped element stays in the block, so its pointer holds only until the next append
// overwrites the slot or the block is reallocated.
QxResult srvspi_ArrayPop(GrowArray* array, void** element) {
  if (!array || !element) return qx::result(kNullArgument);
  if (array->count == 0) return qx::result(kOutOfRange);
  *element = elementAt(array, --array->count);
  return 0;
}

QxResult srvspi_ArrayTop(GrowArray* array, void** element) {
  if (!array || !element) return qx::result(kNullArgument);
  if (array->count == 0) return qx::result(kOutOfRange);
  *element = elementAt(array, array->count - 1);
  return 0;
}

}  // extern "C"

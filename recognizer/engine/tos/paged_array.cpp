// The paged array: pages of perPage elements, a page table that grows by ten
// entries at a time.
#include "recognizer/engine/tos/paged_array.h"

#include "runtime/qx_heap.h"

namespace {

// Hands out addresses of fixed-size elements that live in separately allocated pages. Appending
// takes the next index and adds a page when the used count meets the capacity; an index is split
// into a page number and a place within that page. Growth reallocates only the table of page
// pointers, while the pages themselves stay put.
constexpr uint32_t kTableStep = 10;

int addPage(PagedArray* a) {
  // Keeps the 32-bit capacity from wrapping, which would break the used-against-capacity test in
  // append.
  if (a->capacity > UINT32_MAX - a->perPage) return kPagedArrayOutOfMemory;
  if (a->pageCount == a->tableCapacity) {
    auto* table = static_cast<uint8_t**>(
        heap_Realloc(a->heap, a->pages, sizeof(uint8_t*) * (static_cast<size_t>(a->tableCapacity) + kTableStep)));
    if (!table) return kPagedArrayOutOfMemory;
    // Stored before the page is allocated: if that allocation fails, the array keeps the larger
    // table with its page count unchanged, and the next attempt needs no new table.
    a->pages = table;
    a->tableCapacity += kTableStep;
  }
  auto* page = static_cast<uint8_t*>(heap_Alloc(a->heap, static_cast<size_t>(a->perPage) * a->elementSize));
  if (!page) return kPagedArrayOutOfMemory;
  a->pages[a->pageCount++] = page;
  a->capacity += a->perPage;
  return kPagedArrayOk;
}

void* elementAt(const PagedArray* a, uint32_t index) {
  // With 4 elements per page, index 10 is page 2, element 2.
  return a->pages[index / a->perPage] + static_cast<size_t>(a->elementSize) * (index % a->perPage);
}

}  // namespace

extern "C" {

int pagedarray_Create(HeapHandle heap, uint32_t elementSize, uint32_t perPage, PagedArray** out) {
  *out = nullptr;
  if (elementSize == 0 || perPage == 0) return kPagedArrayNoIndex;
  auto* a = static_cast<PagedArray*>(heap_Calloc(heap, 1, sizeof(PagedArray)));
  if (!a) return kPagedArrayOutOfMemory;
  a->heap = heap;
  a->elementSize = elementSize;
  a->perPage = perPage;
  *out = a;
  return kPagedArrayOk;
}

int pagedarray_Append(PagedArray* array, void** element, uint32_t* index) {
  // A failed growth returns before the used count or either output is touched.
  if (array->used == array->capacity)
    if (int r = addPage(array)) return r;
  uint32_t i = array->used++;
  *element = elementAt(array, i);
  if (index) *index = i;
  return kPagedArrayOk;
}

int pagedarray_Get(const PagedArray* array, uint32_t index, void** element) {
  if (index >= array->used) return kPagedArrayNoIndex;
  *element = elementAt(array, index);
  return kPagedArrayOk;
}

int pagedarray_LastIndex(const PagedArray* array, uint32_t* index) {
  // Without this test the subtraction would wrap to the largest 32-bit value.
  if (array->used == 0) return kPagedArrayNoIndex;
  *index = array->used - 1;
  return kPagedArrayOk;
}

uint32_t pagedarray_ElementSize(const PagedArray* array) { return array->elementSize; }

void pagedarray_Clear(PagedArray* array) {
  for (uint32_t p = 0; p < array->pageCount; ++p) heap_Free(array->heap, array->pages[p]);
  heap_Free(array->heap, array->pages);
  array->pages = nullptr;
  // Used and capacity go to 0 together, so the next append starts with a fresh page; element size,
  // page length and heap are kept.
  array->pageCount = array->tableCapacity = array->used = array->capacity = 0;
}

void pagedarray_Destroy(PagedArray* array) {
  if (!array) return;
  pagedarray_Clear(array);
  heap_Free(array->heap, array);
}

}  // extern "C"

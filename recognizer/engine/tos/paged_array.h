#pragma once
// An append-only array of fixed-size elements kept in equal pages, so that an
// element's address never moves. Results: 0 success, 10 out of memory, 1 for
// an index or argument the array cannot serve.
#include <cstdint>

#include "runtime/qx_types.h"

extern "C" {

typedef struct PagedArray {
  HeapHandle heap;
  uint8_t** pages;
  uint32_t elementSize;
  uint32_t perPage;
  uint32_t pageCount;
  uint32_t tableCapacity;  // entries of the page table
  uint32_t used;
  uint32_t capacity;  // pageCount x perPage
} PagedArray;

enum { kPagedArrayOk = 0, kPagedArrayNoIndex = 1, kPagedArrayOutOfMemory = 10 };

// 1 for an element size or page length of 0.
int pagedarray_Create(HeapHandle heap, uint32_t elementSize, uint32_t perPage, PagedArray** out);
// The address of a new element at the end; its index too when asked.
int pagedarray_Append(PagedArray* array, void** element, uint32_t* index);
// 1 when the index is not below the used count.
int pagedarray_Get(const PagedArray* array, uint32_t index, void** element);
// 1 when the array is empty.
int pagedarray_LastIndex(const PagedArray* array, uint32_t* index);
uint32_t pagedarray_ElementSize(const PagedArray* array);
// Frees every page and the page table; the array is empty again.
void pagedarray_Clear(PagedArray* array);
void pagedarray_Destroy(PagedArray* array);

}  // extern "C"

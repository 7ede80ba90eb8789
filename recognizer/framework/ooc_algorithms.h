#pragma once
// The framework's own searching and sorting over arrays of fixed-size
// elements, so every table of the library is ordered the same way on every
// platform, plus a re-entrant tokenizer and an overflow-safe multiply-divide.
#include <cstddef>
#include <cstdint>

extern "C" {

typedef int (*OocCompare)(const void* a, const void* b);
typedef int (*OocCompareCtx)(const void* a, const void* b, void* context);

// The element comparing equal to the key (compare(key, element)) with its
// index in *outIndex, or null with the index at which the key would be
// inserted to keep the order. outIndex may be null.
void* ooc_BSearch(const void* key, const void* base, uint32_t count, size_t elementSize, OocCompare compare,
                  uint32_t* outIndex);
void* ooc_BSearchCtx(const void* key, const void* base, uint32_t count, size_t elementSize, void* context,
                     OocCompareCtx compare, uint32_t* outIndex);

// In-place quicksort, ascending by compare; not stable.
void ooc_QSort(void* base, uint32_t count, size_t elementSize, OocCompare compare);
void ooc_QSortCtx(void* base, uint32_t count, size_t elementSize, OocCompareCtx compare, void* context);
// The same with the context before the compare function.
void ooc_QSortCtx2(void* base, uint32_t count, size_t elementSize, void* context, OocCompareCtx compare);

// Exchanges size bytes of a and b (nothing when they are the same or size is 0).
void ooc_SwapElements(void* a, void* b, size_t size);

// Like strtok with the position kept in *context: pass the text first, then
// null to continue. Delimiters are overwritten with zero. Null when no
// further token exists.
char* ooc_StrTok(char* text, const char* delimiters, char** context);

// a × c / b without the product having to fit 32 bits; 0xFFFFFFFF when b is 0
// or the quotient does not fit 32 bits.
uint32_t ooc_MulDiv(uint32_t a, uint32_t b, uint32_t c);

}  // extern "C"

#pragma once
// Context data: the handles through which data blocks and compiled context
// images reach the recognizer, the 24-slot accessor over a compiled context
// image, the accessor over the extra-event blobs, editing and merging of
// images, compact copies and byte-order conversion.
//
// The engine core's plain functions answer small status numbers.
#include <cstddef>
#include <cstdint>

#include "runtime/qx_types.h"

extern "C" {

enum CtxDataStatus : uint32_t {
  kCtxOk = 0,
  kCtxOutOfMemory = 10,
  kCtxNullArgument = 256,
  kCtxEditInUse = 5393,
  kCtxBadImage = 5394,
  kCtxBadEntry = 5401,
  kCtxInUse = 5687,
};

enum : uint32_t {
  kCtxImageMark = 6,
  kCtxHeaderBytes = 184,
  kCtxLanguageBlockBytes = 128,
  kCtxSettingWords = 9,
};

// Entry flag bits of array B.
enum : uint16_t {
  kCtxEntryStart = 1,
  kCtxEntryEnd = 2,
  kCtxEntryRemovable = 4,
  kCtxEntryActivatable = 128,
};

typedef struct CtxDataHandle {
  const void* data;
  HeapHandle heap;
} CtxDataHandle;

typedef struct CtxContextHandle {
  void* image;
  uint32_t inUse;  // set while a recognizer has the context installed
  HeapHandle heap;
  // The words given at creation; some carry the graphs or the prebuilt tree
  // of the search modes that need them, so they take the host's pointer size.
  uintptr_t settings[kCtxSettingWords];
  uint32_t ownsImage;  // 1 once an edit has replaced the caller's image with one on the heap
} CtxContextHandle;

// One item handed to the editing functions: its length in bytes (an even
// number, at least 2) and its 16-bit units, the first of which is its kind.
typedef struct CtxItemRecord {
  uint32_t byteLength;
  const uint16_t* units;
} CtxItemRecord;

typedef struct ContextImageAccessor ContextImageAccessor;
typedef uint32_t (*CtxWordSlot)(const ContextImageAccessor*);
typedef const void* (*CtxAddressSlot)(const ContextImageAccessor*);

struct ContextImageAccessor {
  void* image;                           // 0: set by the user
  CtxWordSlot isValid;                   // 1
  CtxWordSlot getSize;                   // 2
  CtxAddressSlot getLanguageBlock;       // 3
  CtxWordSlot setting[5];                // 4-8: words 34-38
  CtxWordSlot getEntryCount;             // 9
  CtxWordSlot getItemCount;              // 10
  CtxWordSlot getLinkCount;              // 11
  CtxWordSlot one[2];                    // 12, 13
  CtxWordSlot getFurtherCount;           // 14
  CtxAddressSlot getStringPool;          // 15
  CtxAddressSlot getEntryItemTable;      // 16: array A
  CtxAddressSlot getEntryFlags;          // 17: array B
  CtxAddressSlot getSuccessorTable;      // 18: array C
  CtxWordSlot getStartEntry;             // 19
  CtxWordSlot getEndEntry;               // 20
  uint32_t (*testFlags)(const ContextImageAccessor*, uint32_t mask);                 // 21
  void (*setFlags)(const ContextImageAccessor*, uint32_t set, uint32_t mask);        // 22
  uint32_t (*merge)(const ContextImageAccessor*, const void* second, void* buffer,   // 23
                    uint32_t* inOutSize);
};

typedef struct BlobAccessor BlobAccessor;
struct BlobAccessor {
  const void* blob;                                      // 0: set by the user
  uint32_t (*word[10])(const BlobAccessor*);             // 1-10: blob words 2-11
  const void* (*address[6])(const BlobAccessor*);        // 11-16
  size_t length;  // the blob's bytes, set with the slots
};

uint32_t ctxdata_DataCreate(HeapHandle heap, const void* data, CtxDataHandle** out);
uint32_t ctxdata_DataDestroy(CtxDataHandle* handle);

// The image is checked for a consistent layout within `length` bytes.
uint32_t ctxdata_ContextCreate(HeapHandle heap, void* image, size_t length, const uintptr_t* settings,
                               CtxContextHandle** out);
uint32_t ctxdata_ContextDestroy(CtxContextHandle* handle);

uint32_t ctxdata_ContextRemoveEntry(CtxContextHandle* handle, uint32_t entry, void** outImage, uint32_t* outSize);
uint32_t ctxdata_ContextInsertItems(CtxContextHandle* handle, const CtxItemRecord* items, uint32_t itemCount,
                                    uint32_t entry, void** outImage, uint32_t* outSize);
uint32_t ctxdata_ContextAppendEntry(CtxContextHandle* handle, const CtxItemRecord* items, uint32_t itemCount,
                                    const uint32_t* predecessors, uint32_t predecessorCount,
                                    const uint32_t* successors, uint32_t successorCount, void** outImage,
                                    uint32_t* outSize);

uint32_t ctxdata_ImageHasKind2Entry(const ContextImageAccessor* accessor);
void ctxdata_InitImageAccessor(ContextImageAccessor* table);

// Fills the table over a blob of `length` bytes and sets its word 0; 5394
// when the blob is too short for what its slots address.
uint32_t ctxdata_InitBlobAccessor(BlobAccessor* table, const void* blob, size_t length);

// The 24 slots by name (slots 1-3, 9, 10, 15, 21-23).
uint32_t ctxdata_ImageIsValid(const ContextImageAccessor* accessor);
uint32_t ctxdata_ImageGetSize(const ContextImageAccessor* accessor);
const void* ctxdata_ImageGetLanguageBlock(const ContextImageAccessor* accessor);
uint32_t ctxdata_ImageGetEntryCount(const ContextImageAccessor* accessor);
uint32_t ctxdata_ImageGetItemCount(const ContextImageAccessor* accessor);
const void* ctxdata_ImageGetStringPool(const ContextImageAccessor* accessor);
uint32_t ctxdata_ImageTestFlags(const ContextImageAccessor* accessor, uint32_t mask);
void ctxdata_ImageSetFlags(const ContextImageAccessor* accessor, uint32_t set, uint32_t mask);
uint32_t ctxdata_MergeImages(const ContextImageAccessor* accessor, const void* second, void* buffer,
                             uint32_t* inOutSize);

// Byte order: both check the image's layout within `length` (5394 when it
// does not hold); the destination must hold the image's size.
uint32_t ctxdata_SwapImage(const void* image, size_t length, void* destination, size_t destinationLength);
// 3 when the mark is 6 neither as stored nor swapped.
uint32_t ctxdata_ImageToHostOrder(void* image, size_t length);

uint32_t ctxdata_CompactImage(void* image, void* buffer, uint32_t* inOutSize, uint32_t keepFlags);

}  // extern "C"

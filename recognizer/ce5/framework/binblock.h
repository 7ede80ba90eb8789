#pragma once
// Binary blocks on the older framework variant. The format is the one of
// recognizer/framework/binblock_format.h; the classes differ from the CE 6
// ones in which operations are class slots, in the checks made when a block
// is opened (neither the version nor the platform code is checked there), in
// the not-found status (0x80002014 as the CE 6 edition counts) and in the
// format versions required per block type. The functions keep the CE 6
// classes' signatures, so that code written against either variant calls
// them alike.
//
// Every reader is given the length of the buffer the block lies in and never
// reads past it. The editor writes its chunks into one buffer: the caller's,
// or one of a fixed size on the editor's heap.
#include <cstddef>
#include <cstdint>

#include "recognizer/ce5/framework/ooc_object.h"
#include "recognizer/framework/binblock_format.h"
#include "recognizer/framework/binblock_strings.h"

// The platform code written into new blocks unless a constructor names one:
// 1 in the recognizer library, 0 in the text-to-speech server.
#ifndef QOLM_BINBLOCK_PLATFORM
#define QOLM_BINBLOCK_PLATFORM 1
#endif

extern "C" {

typedef struct BinBlockReaderPart {
  uintptr_t reserved[kOocReservedWords];
  QxResult (*GetHeader)(void* object, BinBlockHeader* out);
  QxResult (*FindChunk)(void* object, uint32_t id, void** payload, uint32_t* size);
  QxResult (*FindChunkIn)(void* object, const void* start, size_t length, uint32_t id, void** payload,
                          uint32_t* size);
} BinBlockReaderPart;

typedef struct BinBlockEditorPart {
  uintptr_t reserved[kOocReservedWords];
  QxResult (*Finish)(void* object, void** block, uint32_t* size);
  QxResult (*AddChunkRest)(void* object, uint32_t id, void** payload, uint32_t* size);
  QxResult (*AddChunk)(void* object, uint32_t id, void** payload, uint32_t size);
  QxResult (*RemoveChunk)(void* object, uint32_t id);
} BinBlockEditorPart;

typedef struct BinBlockSizeCalcPart {
  uintptr_t reserved[kOocReservedWords];
  void (*AddChunk)(void* object, uint32_t payloadSize);
  uint32_t (*GetChunksSize)(void* object);
  uint32_t (*GetTotalSize)(void* object);
} BinBlockSizeCalcPart;

typedef struct BinBlockReaderClass {
  ClassDescriptor object;
  BinBlockReaderPart reader;
} BinBlockReaderClass;

typedef struct BinBlockEditorClass {
  BinBlockReaderClass reader;
  BinBlockEditorPart editor;
} BinBlockEditorClass;

typedef struct BinBlockSizeCalcClass {
  ClassDescriptor object;
  BinBlockSizeCalcPart calc;
} BinBlockSizeCalcClass;

typedef struct BinBlockReader {
  HeapObject heapObject;
  const unsigned char* block;    // null for an editor before Finish
  const unsigned char* cursor;   // the next chunk head of a walk; the block start before the first
  uint32_t swap;                 // marker != 1
  uint32_t iteration;            // 0 not started, 1 walking, 2 past the last chunk
  size_t length;                 // bytes readable from block on
} BinBlockReader;

typedef struct BinBlockEditor {
  BinBlockReader reader;
  BinBlockHeader words;  // the header it will write, in host order (marker as it will be stored)
  unsigned char* buffer;
  unsigned char* writePos;
  unsigned char* bufferEnd;
  unsigned char* lastChunk;  // head of the chunk added last, or null
  uint32_t callerOwned;      // 1: the caller's buffer (or handed over by Finish)
} BinBlockEditor;

typedef struct BinBlockSizeCalc {
  HeapObject heapObject;
  uint32_t chunkBytes;
  uint32_t chunkHeadSize;
  uint32_t alignment;
} BinBlockSizeCalc;

QxResult BinBlockReader_Con(void* object, const void* block, size_t length);
// The editor's base: a reader without a block.
QxResult BinBlockReader_ConEmpty(void* object);
QxResult BinBlockReader_Term(void* object);
void BinBlockReader_InitClass(void* object);
QxResult BinBlockReader_GetHeader(void* object, BinBlockHeader* out);
QxResult BinBlockReader_FindChunk(void* object, uint32_t id, void** payload, uint32_t* size);
QxResult BinBlockReader_FindChunkIn(void* object, const void* start, size_t length, uint32_t id, void** payload,
                                    uint32_t* size);
int BinBlockReader_HasChunk(void* object, uint32_t id);
uint32_t BinBlockReader_GetSize(void* object);
uint32_t BinBlockReader_GetHeaderSize(void* object);
uint32_t BinBlockReader_GetVersion(void* object);
uint32_t BinBlockReader_GetType(void* object);
uint32_t BinBlockReader_GetAlignment(void* object);
int BinBlockReader_IsForeignOrder(void* object);
uint32_t BinBlockReader_GetEncoding(void* object, uint32_t* platform, uint32_t* charWidth);
QxResult BinBlockReader_Rewind(void* object);
QxResult BinBlockReader_NextChunk(void* object, uint32_t* id, uint32_t* size, void** payload);
const BinBlockReaderClass* BinBlockReader_GetClass(void);

QxResult BinBlockEditor_ConBuffer(void* object, void* buffer, uint32_t bufferSize, uint32_t alignment, uint32_t type,
                                  uint32_t version);
QxResult BinBlockEditor_ConBufferEx(void* object, void* buffer, uint32_t bufferSize, uint32_t alignment,
                                    uint32_t type, int foreignOrder, uint32_t charWidth, uint32_t platform,
                                    uint32_t version);
// A buffer of the header and `initialSize` bytes of chunks on the editor's
// heap; chunks that do not fit fail as out of memory.
QxResult BinBlockEditor_ConNew(void* object, uint32_t initialSize, uint32_t alignment, uint32_t type,
                               uint32_t version);
QxResult BinBlockEditor_ConNewEx(void* object, uint32_t initialSize, uint32_t alignment, uint32_t type,
                                 int foreignOrder, uint32_t charWidth, uint32_t platform, uint32_t version);
QxResult BinBlockEditor_Term(void* object);
void BinBlockEditor_InitClass(void* object);
QxResult BinBlockEditor_GetHeader(void* object, BinBlockHeader* out);
QxResult BinBlockEditor_FindChunk(void* object, uint32_t id, void** payload, uint32_t* size);
// The finished block: the caller's buffer, or the editor's, which is the
// caller's to free (heap_Free on the editor's heap) from then on.
QxResult BinBlockEditor_Finish(void* object, void** block, uint32_t* size);
QxResult BinBlockEditor_AddChunkRest(void* object, uint32_t id, void** payload, uint32_t* size);
QxResult BinBlockEditor_AddChunk(void* object, uint32_t id, void** payload, uint32_t size);
// Only the chunk added last can be taken back out of the one buffer.
QxResult BinBlockEditor_RemoveChunk(void* object, uint32_t id);
const BinBlockEditorClass* BinBlockEditor_GetClass(void);

QxResult BinBlockSizeCalc_Con(void* object, uint32_t alignment);
void BinBlockSizeCalc_InitClass(void* object);
void BinBlockSizeCalc_AddChunk(void* object, uint32_t payloadSize);
uint32_t BinBlockSizeCalc_GetChunksSize(void* object);
uint32_t BinBlockSizeCalc_GetTotalSize(void* object);
const BinBlockSizeCalcClass* BinBlockSizeCalc_GetClass(void);

uint32_t BinBlock_GetRequiredVersion(uint32_t type);
int BinBlock_IsVersionCompatible(uint32_t stored, uint32_t required);

}  // extern "C"

namespace binblock {

inline const BinBlockReaderPart& readerPart(const void* object) {
  return ooc5::classAs<BinBlockReaderClass>(object)->reader;
}
inline const BinBlockEditorPart& editorPart(const void* object) {
  return ooc5::classAs<BinBlockEditorClass>(object)->editor;
}

}  // namespace binblock

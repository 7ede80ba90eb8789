#pragma once
// Binary blocks: the chunked image format under language data, context data,
// grammars, dictionaries, saved front-end state and the grapheme-to-phoneme
// cache. A 24-byte header is followed by chunks (u32 id, u32 payload size,
// payload), all on one power-of-two alignment A; padding after a payload is
// 0xAA. Header and chunk heads are in the writer's byte order, told by the
// byte-order marker; payloads are never swapped here.
//
// Every reader is given the length of the buffer the block lies in and never
// reads past it: a header, chunk head or payload that does not fit is refused.
#include "runtime/qx_edition.h"

#if QX_EDITION_CE5
// The CE 5 edition's reader, editor and size calculator.
#include "recognizer/ce5/framework/binblock.h"
#else
#include <cstddef>
#include <cstdint>

#include "recognizer/framework/binblock_format.h"
#include "recognizer/framework/binblock_strings.h"
#include "recognizer/framework/ooc_object.h"

extern "C" {

typedef enum BinBlockValidateFlags {
  kBinBlockCheckType = 1,
  kBinBlockCheckSize = 2,
  kBinBlockCheckCharWidth = 4,
  kBinBlockCheckForeignOrder = 16,
  kBinBlockCheckVersion = 32,
  kBinBlockCheckAlignment = 64,
} BinBlockValidateFlags;

// Reader slots 6-18, after the HeapObject slots.
typedef struct BinBlockReaderSlots {
  int (*HasChunk)(void* object, uint32_t id);
  uint32_t (*GetSize)(void* object);
  uint32_t (*GetHeaderSize)(void* object);
  uint32_t (*GetVersion)(void* object);
  uint32_t (*GetType)(void* object);
  uint32_t (*GetAlignment)(void* object);
  int (*IsForeignOrder)(void* object);
  uint32_t (*GetEncoding)(void* object, uint32_t* platform, uint32_t* charWidth);
  QxResult (*Rewind)(void* object);
  // The chunk at the cursor, then the cursor moves on. After the last chunk
  // (or before the first Rewind) all outputs are 0 and 0x80003654 is returned;
  // a chunk that does not fit in the block gives 0x8000210A.
  QxResult (*NextChunk)(void* object, uint32_t* id, uint32_t* size, void** payload);
  QxResult (*FindChunk)(void* object, uint32_t id, void** payload, uint32_t* size);
  QxResult (*FindChunkIn)(void* object, const void* start, size_t length, uint32_t id, void** payload,
                          uint32_t* size);
  QxResult (*GetHeader)(void* object, BinBlockHeader* out);
} BinBlockReaderSlots;

// Editor slots 19-22.
typedef struct BinBlockEditorSlots {
  QxResult (*AddChunk)(void* object, uint32_t id, void** payload, uint32_t size);
  QxResult (*AddChunkRest)(void* object, uint32_t id, void** payload, uint32_t* size);
  QxResult (*RemoveChunk)(void* object, uint32_t id);
  // The finished block (the caller's to free with heap_Free on the shared
  // heap unless it is the caller's own buffer); *size, when given, its length.
  QxResult (*Finish)(void* object, void** block, uint32_t* size);
} BinBlockEditorSlots;

typedef struct BinBlockSizeCalcSlots {
  void (*AddChunk)(void* object, uint32_t payloadSize);
  uint32_t (*GetChunksSize)(void* object);
  uint32_t (*GetTotalSize)(void* object);
} BinBlockSizeCalcSlots;

typedef struct BinBlockReaderClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  BinBlockReaderSlots reader;
} BinBlockReaderClass;

typedef struct BinBlockEditorClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  BinBlockReaderSlots reader;
  BinBlockEditorSlots editor;
} BinBlockEditorClass;

typedef struct BinBlockSizeCalcClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  BinBlockSizeCalcSlots calc;
} BinBlockSizeCalcClass;

typedef struct BinBlockReader {
  HeapObject heapObject;
  const unsigned char* block;
  const unsigned char* header;  // the same address
  uint32_t swap;                // marker != 1
  const unsigned char* cursor;  // null before the first Rewind and after the last chunk
  size_t length;                // bytes readable from block on
} BinBlockReader;

typedef struct BinBlockChunkRecord {
  uint32_t id;
  uint32_t size;
  unsigned char* payload;
  uint32_t owned;  // bit 0: payload allocated by the editor
  struct BinBlockChunkRecord* next;
} BinBlockChunkRecord;

typedef struct BinBlockEditor {
  BinBlockReader reader;
  uint32_t mode;  // 0: chunks kept apart until Finish; 1: chunks written into one buffer
  BinBlockChunkRecord* first;
  BinBlockChunkRecord* last;
  BinBlockHeader words;  // the header it will write, in host order (marker as it will be stored)
  uint32_t chunkHeadSize;  // round(8)
  uint32_t headerSize;     // round(24)
  unsigned char* buffer;   // mode 1: the buffer chunks are written into
  unsigned char* writePos;
  unsigned char* bufferEnd;
  uint32_t callerOwned;  // 1: the buffer is never reallocated or freed by the editor
} BinBlockEditor;

typedef struct BinBlockSizeCalc {
  HeapObject heapObject;
  uint32_t chunkBytes;
  uint32_t chunkHeadSize;
  uint32_t alignment;
} BinBlockSizeCalc;

extern const BinBlockReaderClass BinBlockReader_Class;

QxResult BinBlockReader_Con(void* object, const void* block, size_t length);
QxResult BinBlockReader_Term(void* object);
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
QxResult BinBlockReader_FindChunk(void* object, uint32_t id, void** payload, uint32_t* size);
QxResult BinBlockReader_FindChunkIn(void* object, const void* start, size_t length, uint32_t id, void** payload,
                                    uint32_t* size);
QxResult BinBlockReader_GetHeader(void* object, BinBlockHeader* out);
const ClassDescriptor* BinBlockReader_GetClass(void);

QxResult BinBlockEditor_ConBuffer(void* object, void* buffer, uint32_t bufferSize, uint32_t alignment, uint32_t type,
                                  uint32_t version);
QxResult BinBlockEditor_ConBufferEx(void* object, void* buffer, uint32_t bufferSize, uint32_t alignment,
                                    uint32_t type, int foreignOrder, uint32_t charWidth, uint32_t platform,
                                    uint32_t version);
QxResult BinBlockEditor_ConNew(void* object, uint32_t initialSize, uint32_t alignment, uint32_t type,
                               uint32_t version);
QxResult BinBlockEditor_ConNewEx(void* object, uint32_t initialSize, uint32_t alignment, uint32_t type,
                                 int foreignOrder, uint32_t charWidth, uint32_t platform, uint32_t version);
// An editor over an existing block of `length` readable bytes.
QxResult BinBlockEditor_ConBlock(void* object, const void* block, size_t length, uint32_t extraRoom,
                                 uint32_t newAlignment);
QxResult BinBlockEditor_Term(void* object);
QxResult BinBlockEditor_FindChunk(void* object, uint32_t id, void** payload, uint32_t* size);
QxResult BinBlockEditor_GetHeader(void* object, BinBlockHeader* out);
QxResult BinBlockEditor_AddChunk(void* object, uint32_t id, void** payload, uint32_t size);
QxResult BinBlockEditor_AddChunkRest(void* object, uint32_t id, void** payload, uint32_t* size);
QxResult BinBlockEditor_RemoveChunk(void* object, uint32_t id);
QxResult BinBlockEditor_Finish(void* object, void** block, uint32_t* size);
const ClassDescriptor* BinBlockEditor_GetClass(void);

QxResult BinBlockSizeCalc_Con(void* object, uint32_t alignment);
void BinBlockSizeCalc_AddChunk(void* object, uint32_t payloadSize);
uint32_t BinBlockSizeCalc_GetChunksSize(void* object);
uint32_t BinBlockSizeCalc_GetTotalSize(void* object);
const ClassDescriptor* BinBlockSizeCalc_GetClass(void);

uint32_t BinBlock_GetRequiredVersion(uint32_t type);
int BinBlock_IsVersionCompatible(uint32_t stored, uint32_t required);
QxResult BinBlock_Validate(const void* block, size_t length, uint32_t expectedSize, uint32_t expectedType,
                           uint32_t flags);

}  // extern "C"

namespace binblock {

inline const BinBlockReaderSlots& readerSlots(const void* object) {
  return ooc::classAs<BinBlockReaderClass>(object)->reader;
}
inline const BinBlockEditorSlots& editorSlots(const void* object) {
  return ooc::classAs<BinBlockEditorClass>(object)->editor;
}

}  // namespace binblock

#endif  // QX_EDITION_CE5

#pragma once
// The multi-thread buffer: two objects that pass frames from a producer
// thread to a consumer thread through a block of memory their creator
// provides, without locks. The writer (MThreadBufWriterObject) is a data
// sink the producer feeds; the reader (MThreadBufReaderObject) is a data
// source whose Advance, on the consumer's thread, hands the frames and the
// producer's notifications to the sink connected behind it.
//
// Each side writes only its own fields of the block and reads the other's:
// every shared word is read with acquire and written with release order, a
// slot is written only while free and read only while full. Values the
// reader publishes are put in the writer's byte order, told by the
// byte-order word the writer stores.
//
// Block layout (offsets in bytes; the block must lie on a 4-byte boundary):
//   0 u32 reader mark 0xB7B7B7B7     4 u32 writer mark 0xABABABAB
//   8 u32 byte-order word 0x04030201 in the writer's order
//  12 u16 writer state 0 idle, 257 started, 514 sending, 771 ending
//  14 u16 reader state 0 idle, 257 running, 514 ending
//  16 u16 finish code published by the reader
//  18 u16 stop request: 65535 after the writer's Stop, 0 after its Start
//  20 u16, 22 u16 the writer's timing values
//  24 u32 bytes per frame, 28 u32 samples per frame, 32 u32 slots: the
//     frame format the reader publishes while it runs (0 while idle)
//  36 50 event records of 12 bytes {u16 kind 0 free, 257 notification,
//     514 frame offset; 2 bytes; u32 value; u32 frames written when posted}
// 636 one u16 flag per slot (0 free, 65535 full), then the frame slots.
#include <cstdint>

#include "recognizer/framework/api_object.h"
#include "recognizer/frontend/fe_data_sink.h"

extern "C" {

enum {
  kMtbReaderInterfaceId = 24,
  kMtbEventRecords = 50,
  kMtbHeaderBytes = 636,
  kMtbWriterMinBytes = 663,
  kMtbReaderMinBytes = 664,
};

// MThreadBufReader (id 24), in slot order.
typedef struct MThreadBufReaderIface {
  QxResult (*Start)(void* object);
  QxResult (*Advance)(void* object, FxEvent* event, uint32_t* finished, uint32_t* noMoreData);
  QxResult (*IsIdle)(void* object, uint32_t* idle);
  QxResult (*Stop)(void* object);
  uintptr_t offset;
} MThreadBufReaderIface;

// DataSource (id 25) of the reader.
typedef struct MThreadBufSourceIface {
  QxResult (*Connect)(void* object, void* sink);
  QxResult (*Disconnect)(void* object);
  uintptr_t offset;
} MThreadBufSourceIface;

typedef struct MThreadBufWriterClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  AsrBaseIface base;
  DataSinkIface sink;
} MThreadBufWriterClass;

typedef struct MThreadBufReaderClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  AsrBaseIface base;
  MThreadBufReaderIface reader;
  MThreadBufSourceIface source;
} MThreadBufReaderClass;

typedef struct MThreadBufWriterObject {
  AsrObject asr;
  const DataSinkIface* sinkIface;
  uint32_t sourceAttached;
  void* source;
  uint8_t* block;
  uint32_t blockSize;
  uint32_t writeIndex;
  uint32_t framesWritten;  // since Start
  uint32_t frameNumber;    // for event positions, set by SetFrameOffset
  uint32_t bytesPerFrame;  // taken from the block at Start
  uint32_t samplesPerFrame;
  uint16_t timingFirst, timingSecond;
  uint32_t finishCode;  // 1 or 2, reported once the writer ends
  uint32_t eventIndex;
  uint32_t slots;  // taken from the block at Start
} MThreadBufWriterObject;

typedef struct MThreadBufReaderObject {
  AsrObject asr;
  const MThreadBufReaderIface* readerIface;
  const MThreadBufSourceIface* sourceIface;
  void* sink;  // DataSink interface pointer, null when none
  uint32_t sinkRepeatPending;
  uint8_t* block;
  uint32_t blockSize;
  uint32_t value;  // given at construction, not used
  uint32_t readIndex;
  uint32_t framesDelivered;
  uint32_t bytesPerFrame;
  uint32_t samplesPerFrame;
  uint16_t timingFirst, timingSecond;  // as last passed to the sink
  uint8_t* frames;
  uint8_t* flags;
  uint32_t eventIndex;
  uint32_t swallowSpeechEnd;
  uint32_t slots;
} MThreadBufReaderObject;

extern const MThreadBufWriterClass MThreadBufWriterObject_Class;
extern const MThreadBufReaderClass MThreadBufReaderObject_Class;

QxResult MThreadBufWriterObject_Con(void* object, void* owner, ResourceHandle resource, void* block, uint32_t size);
QxResult MThreadBufWriterObject_Term(void* object);
QxResult MThreadBufReaderObject_Con(void* object, void* owner, ResourceHandle resource, uint32_t value, void* block,
                                    uint32_t size);
QxResult MThreadBufReaderObject_Term(void* object);
const ClassDescriptor* MThreadBufWriterObject_GetClass(void);
const ClassDescriptor* MThreadBufReaderObject_GetClass(void);

// The bytes a block needs for `slots` frames of the sink object's frame
// format: (bytes per frame + 2) x slots + 636. 0x85F02007 for an object
// without a DataSink, 0x85F02009 when the size passes 32 bits.
QxResult MThreadBuf_RequiredSize(void* sinkObject, uint32_t slots, uint32_t* size);

// A value as the writer reads it, given the byte-order word as the reader
// reads it (and back: each conversion undoes itself).
uint32_t MThreadBuf_ConvertU32(uint32_t orderWord, uint32_t value);
uint16_t MThreadBuf_ConvertU16(uint32_t orderWord, uint16_t value);

}  // extern "C"

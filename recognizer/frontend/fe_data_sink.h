#pragma once
// What the producers and consumers of frames share: the event record that
// the front end, the audio source, the jump-back buffer and the recognizer
// hand back with each frame, and the DataSink interface (id 7) through which
// each of them takes frames. The jump-back buffer's JumpbackBuf interface
// (id 18) starts with the same nine methods.
#include <cstdint>

#include "runtime/qx_edition.h"
#include "runtime/qx_types.h"

extern "C" {

// An event: its flag, the sample position it happened at, and its source,
// the outer object of the object that raised it.
typedef struct FxEvent {
  uint32_t flags;
  uint32_t position;
  void* source;
} FxEvent;

enum FxEventFlag : uint32_t {
  kFxEventSpeechBegin = 1,
  kFxEventSpeechEnd = 2,
  kFxEventEnd = 4,              // the consumer's end of the utterance
  kFxEventResultAvailable = 8,  // the consumer has a result
  kFxEventLevel = 16,
  kFxEventSignalStatus = 32,
  kFxEventSpeechOnset = 1024,
  kFxEventBackToSilence = 2048,
  kFxEventFoundEnd = 0x80000000u,  // the consumer found the end of speech itself
};

enum FxInterfaceId : uint32_t {
  kFxIfaceDataSink = 7,
  kFxIfaceFx = 14,
  kFxIfaceJumpbackBuf = 18,
  kFxIfaceFxJumpback = 19,
  kFxIfaceDataSource = 25,
};

// Notify codes a frame producer sends its consumer.
enum FxNotifyCode : uint32_t {
  kFxNotifySpeechBegin = 0,
  kFxNotifySpeechEnd = 1,
  kFxNotifyEndFound = 2,  // the end-pointer found the end; the consumer decides
  kFxNotifyBackToSilence = 3,
  kFxNotifyEndOfData = 4,
};

#if QX_EDITION_CE5
// The CE 5 edition's frame consumer: eight methods in this order, the offset
// word before them; there is no SetTiming (a consumer works out sample
// positions from its own frames), and the recognizer's GetFrameFormat
// writes the bytes per frame only.
typedef struct DataSinkMethods {
  QxResult (*ProcessData)(void* object, const void* frame, uint32_t bytes, uint32_t* finished, FxEvent* event,
                          uint32_t* more);
  QxResult (*Stop)(void* object);
  QxResult (*GetFrameFormat)(void* object, uint32_t* bytesPerFrame, uint32_t* samplesPerFrame);
  QxResult (*AttachSource)(void* object, void* source);
  QxResult (*DetachSource)(void* object, void* source);
  QxResult (*SetFrameOffset)(void* object, uint32_t frame);
  QxResult (*Start)(void* object);
  QxResult (*Notify)(void* object, uint32_t code);
} DataSinkMethods;

typedef struct DataSinkIface {
  uintptr_t offset;
  DataSinkMethods sink;
} DataSinkIface;

// The jump-back buffer's consumer table, JumpbackBuf: the eight DataSink
// methods, then SetCapacity and JumpBack.
typedef struct JumpbackBufIface {
  uintptr_t offset;
  DataSinkMethods sink;
  QxResult (*SetCapacity)(void* object, uint32_t frames);
  QxResult (*JumpBack)(void* object, uint32_t frame);
} JumpbackBufIface;
#else
// The nine methods of a frame consumer, in slot order; each takes the object.
typedef struct DataSinkMethods {
  QxResult (*Start)(void* object);
  // A frame, or null with 0 bytes to drain; *more = 1 asks to be called
  // again without a frame.
  QxResult (*ProcessData)(void* object, const void* frame, uint32_t bytes, uint32_t* finished, FxEvent* event,
                          uint32_t* more);
  QxResult (*Stop)(void* object);
  QxResult (*SetFrameOffset)(void* object, uint32_t frame);
  QxResult (*SetTiming)(void* object, uint16_t multiplier, uint16_t divisor, uint32_t third);
  QxResult (*AttachSource)(void* object, void* source);
  QxResult (*DetachSource)(void* object, void* source);
  QxResult (*Notify)(void* object, uint32_t code);
  QxResult (*GetFrameFormat)(void* object, uint32_t* bytesPerFrame, uint32_t* samplesPerFrame);
} DataSinkMethods;

typedef struct DataSinkIface {
  DataSinkMethods sink;
  uintptr_t offset;
} DataSinkIface;

typedef struct JumpbackBufIface {
  DataSinkMethods sink;
  QxResult (*SetCapacity)(void* object, uint32_t frames);
  QxResult (*JumpBack)(void* object, uint32_t frame);
  uintptr_t offset;
} JumpbackBufIface;
#endif

}  // extern "C"

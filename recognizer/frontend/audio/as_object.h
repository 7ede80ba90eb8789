#pragma once
// The audio source: AsObject cuts the caller's 16-bit PCM into whole input
// frames and pushes one frame per Advance call into the DataSink connected
// behind it, returning the sink's event and finish code; it limits the
// length of an utterance and forwards end of input, notifications, the frame
// offset and the timing to the sink. Fetching the next frame is left to the
// subclass's NextFrame; BufAsObject reads frames straight out of the
// caller's buffer and holds a partial frame between SupplyData calls.
//
// Calling order: Connect once; SetParams while stopped; Start; SupplyData,
// then Advance until *noMoreData is 1, again and again; at the end of input
// NoMoreData, then Advance until *finished is nonzero; Break abandons;
// Disconnect only while stopped; delete after Disconnect. The caller's
// buffer must stay valid and unchanged until Advance has reported
// *noMoreData = 1: frames are handed to the sink in place.
#include <cstdint>

#include "recognizer/framework/api_object.h"
#include "recognizer/frontend/fe_data_sink.h"
#include "recognizer/frontend/fxobject/fx_object.h"

extern "C" {

enum AsInterfaceId : uint32_t { kAsIfaceAudioSource = 3, kAsIfaceSourceExtension = 22 };

// State word: exactly 1 is stopped; otherwise a bit set.
enum AsState : uint32_t {
  kAsStopped = 1,
  kAsStarted = 2,
  kAsDataSupplied = 4,
  kAsRepeat = 8,      // the sink asked to be called again
  kAsNoMoreData = 16,
  kAsFlush = kAsStarted | kAsNoMoreData,
};

enum AsParamId : uint32_t { kAsMaxInputLength = 0 };  // milliseconds, 0 = none

enum AsControlCode : uint32_t {
  kAsControlFrameOffset = 5,
  kAsControlTiming = 6,  // value: first timing value << 16 | second value
};

// The finish code the source reports itself when the frame limit is crossed.
enum { kAsFinishedFrameLimit = 3 };

typedef struct AsControl {
  uint32_t code;
  uint32_t value;
} AsControl;

#if QX_EDITION_CE5
// The CE 5 edition's AudioSource interface, in this order; there is no
// timing control (code 6).
typedef struct AudioSourceIface {
  uintptr_t offset;
  QxResult (*Advance)(void* object, FxEvent* event, uint32_t* finished, uint32_t* noMoreData);
  QxResult (*Break)(void* object);
  QxResult (*GetFrameBytes)(void* object, uint32_t* bytes);
  QxResult (*GetParams)(void* object, FxParam* pairs, uint32_t count);
  QxResult (*IsStopped)(void* object, uint32_t* stopped);
  QxResult (*NoMoreData)(void* object);
  QxResult (*Control)(void* object, const AsControl* control);
  QxResult (*SetParams)(void* object, const FxParam* pairs, uint32_t count);
  QxResult (*Start)(void* object);
  QxResult (*SupplyData)(void* object, const void* buffer, uint32_t bytes);
} AudioSourceIface;

// The audio source's DataSource: the two methods of every data source of
// this edition, then the next whole frame (null when none; *lastOfBuffer = 1
// when it used the supplied data up), which BufAsObject overrides.
typedef struct AsDataSourceIface {
  uintptr_t offset;
  QxResult (*Disconnect)(void* object);
  QxResult (*Connect)(void* object, void* consumer);
  const void* (*NextFrame)(void* object, uint32_t* lastOfBuffer);
} AsDataSourceIface;

typedef struct AsObjectClass {
  AsrObjectClass asr;
  struct {
    uintptr_t reserved[kOocReservedWords];
    AudioSourceIface audio;
    AsDataSourceIface data;
  } own;
} AsObjectClass;

typedef struct BufAsObjectClass {
  AsObjectClass as;
  uintptr_t reserved[kOocReservedWords];
} BufAsObjectClass;

typedef AsDataSourceIface AsDataSourceTable;
#else
// The AudioSource interface (id 3), in slot order.
typedef struct AudioSourceIface {
  QxResult (*Start)(void* object);
  QxResult (*Break)(void* object);
  QxResult (*SupplyData)(void* object, const void* buffer, uint32_t bytes);
  QxResult (*NoMoreData)(void* object);
  QxResult (*Advance)(void* object, FxEvent* event, uint32_t* finished, uint32_t* noMoreData);
  QxResult (*IsStopped)(void* object, uint32_t* stopped);
  QxResult (*GetFrameBytes)(void* object, uint32_t* bytes);
  QxResult (*GetParams)(void* object, FxParam* pairs, uint32_t count);
  QxResult (*SetParams)(void* object, const FxParam* pairs, uint32_t count);
  QxResult (*Control)(void* object, const AsControl* control);
  uintptr_t offset;
} AudioSourceIface;

typedef struct AsObjectClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  AsrBaseIface base;
  AudioSourceIface audio;
  FxConnectIface data;  // DataSource (id 25)
  // The next whole frame, or null; *lastOfBuffer = 1 when it used the
  // supplied data up.
  const void* (*NextFrame)(void* object, uint32_t* lastOfBuffer);
} AsObjectClass;

typedef FxConnectIface AsDataSourceTable;
#endif

typedef struct AsObject {
  AsrObject asr;
  const AudioSourceIface* audioIface;
  const AsDataSourceTable* dataIface;
  void* sink;  // DataSink interface pointer, null when none
  uint32_t frameCount;
  uint32_t frameBytes;
  uint32_t frameMilliseconds;
  uint32_t samplesPerFrame;
  uint16_t timingFirst, timingSecond;
  uint32_t state;
  uint32_t frameLimit;      // 0xFFFFFFFF = none
  uint32_t maxInputLength;  // milliseconds, 0 = none
  const void* supplied;
} AsObject;

typedef struct BufAsObject {
  AsObject as;
  uint32_t remaining;    // bytes of the supplied buffer not yet cut
  uint32_t holdingSize;  // bytes of the holding buffer: one frame
  uint32_t held;         // bytes of a partial frame in it
  const uint8_t* readPosition;
  uint8_t* holding;
  const uint8_t* bufferStart;
} BufAsObject;

// AsObject has no NextFrame of its own: only BufAsObject is instantiated.
#if QX_EDITION_CE5
extern AsObjectClass AsObject_Class;
extern BufAsObjectClass BufAsObject_Class;
#else
extern const AsObjectClass AsObject_Class;
extern const AsObjectClass BufAsObject_Class;
#endif

QxResult AsObject_Con(void* object, void* owner, ResourceHandle resource, uint32_t frameMilliseconds);
QxResult AsObject_Term(void* object);
// samplesPerFrame is not used: the source learns it from its sink at Start.
QxResult BufAsObject_Con(void* object, void* owner, ResourceHandle resource, uint32_t frameMilliseconds,
                         uint32_t samplesPerFrame);
QxResult BufAsObject_Term(void* object);
const ClassDescriptor* AsObject_GetClass(void);
const ClassDescriptor* BufAsObject_GetClass(void);

}  // extern "C"

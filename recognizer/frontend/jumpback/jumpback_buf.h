#pragma once
// JumpBackBufObject: sits between the front end and the recognizer's
// DataSink. While no speech is confirmed it keeps the latest feature frames
// in a ring and forwards nothing; when the front end jumps back to the frame
// where speech began it replays the kept frames from there before passing
// live frames through. It carries the front end's notifications to the
// recognizer and holds back a speech end that a replay has made stale.
//
// The front end is its source (JumpbackBuf, id 18: the DataSink methods,
// then SetCapacity and JumpBack); the recognizer is connected through its
// DataSource (id 25); resync (parameter 0 of JumpbackBufCtl, id 17) makes a
// jump replay at once, before speech is confirmed.
#include <cstdint>

#include "recognizer/framework/api_object.h"
#include "recognizer/frontend/fe_data_sink.h"
#include "recognizer/frontend/fxobject/fx_object.h"
#include "runtime/qx_edition.h"

extern "C" {

enum JbInterfaceId : uint32_t { kJbIfaceCtl = 17 };

enum JbParamId : uint32_t { kJbResync = 0 };

// The states, by what frames arriving through ProcessData meet.
enum JbState : uint32_t {
  kJbIdle = 0,           // counted only
  kJbEndOfInput = 1,     // forwarded until the sink finishes
  kJbStarted = 2,        // no frame yet
  kJbStartedBegun = 3,   // speech begin came before the first frame
  kJbWaiting = 4,        // stored
  kJbJumpPending = 5,    // jump without resync: stored until speech begin
  kJbReplayEarly = 6,    // replaying before speech is confirmed
  kJbBegunWaiting = 7,   // speech begin came while waiting; the jump follows
  kJbPassEarly = 8,      // stored and forwarded before speech is confirmed
  kJbPassing = 9,        // forwarded (speech)
  kJbReplaying = 10,     // replaying (speech)
};

// Frame size assumed for the ring while no sink tells it.
enum : uint32_t { kJbDefaultFrameBytes = 25 };

#if QX_EDITION_CE5
// JumpbackBufCtl (id 17).
typedef struct JbCtlIface {
  uintptr_t offset;
  QxResult (*GetParams)(void* object, FxParam* pairs, uint32_t count);
  QxResult (*SetParams)(void* object, const FxParam* pairs, uint32_t count);
} JbCtlIface;

// Getters 4 (JumpbackBufCtl), 14 (DataSource) and 15 (JumpbackBuf); the
// tables in the order of the fields: JumpbackBuf (10), DataSource (2),
// JumpbackBufCtl (2).
typedef struct JumpBackBufClass {
  AsrObjectClass asr;
  struct {
    uintptr_t reserved[kOocReservedWords];
    JumpbackBufIface buffer;
    FxConnectIface data;
    JbCtlIface ctl;
  } own;
} JumpBackBufClass;

extern JumpBackBufClass JumpBackBufObject_Class;
#else
// JumpbackBufCtl (id 17).
typedef struct JbCtlIface {
  QxResult (*GetParams)(void* object, FxParam* pairs, uint32_t count);
  QxResult (*SetParams)(void* object, const FxParam* pairs, uint32_t count);
  uintptr_t offset;
} JbCtlIface;

typedef struct JumpBackBufClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  AsrBaseIface base;
  JumpbackBufIface buffer;
  FxConnectIface data;
  JbCtlIface ctl;
} JumpBackBufClass;

extern const JumpBackBufClass JumpBackBufObject_Class;
#endif

typedef struct JumpBackBufObject {
  AsrObject asr;
  const JumpbackBufIface* bufferIface;
  const FxConnectIface* dataIface;
  const JbCtlIface* ctlIface;
  void* sink;  // DataSink interface pointer, null when none
  uint32_t sourceAttached;
  void* source;
  uint32_t received;    // frame number of the next incoming frame
  uint32_t jumpTarget;  // first frame passed through live
  uint32_t state;       // JbState
  uint8_t* ring;
  uint32_t ringSize;   // bytes allocated
  uint32_t capacity;   // frames asked for by SetCapacity, used from the next Start
  uint32_t slots;      // frames the ring holds now
  uint32_t stored;     // frames in the ring, at most slots
  uint32_t writeIndex;
  uint32_t replayPosition;  // frame number of the next frame to replay
  uint32_t frameBytes;
  uint32_t swallowSpeechEnd;
  uint32_t sinkRepeatPending;
  uint32_t speechBeginSeen;
  uint32_t resync;
  HeapHandle heap;
} JumpBackBufObject;

QxResult JumpBackBufObject_Con(void* object, void* owner, ResourceHandle resource);
QxResult JumpBackBufObject_Term(void* object);
const ClassDescriptor* JumpBackBufObject_GetClass(void);

}  // extern "C"

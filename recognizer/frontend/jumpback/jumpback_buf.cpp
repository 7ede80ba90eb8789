// JumpBackBufObject: the ring of kept frames, the replay, the eleven states
// and the notifications it forwards or holds back.
#include <algorithm>
#include <cstring>

#include "recognizer/frontend/fe_sink_ref.h"
#include "recognizer/frontend/jumpback/jumpback_buf.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"

namespace {

// Sits between a frame source and a sink and holds recent frames back until it is told where to
// resume, then hands them over from that frame on. Start sizes the ring, and the first frame moves
// the object to waiting, where frames are kept and the sink sees nothing. JumpBack picks the frame
// to resume from; ProcessData replays from there and afterwards passes new frames straight
// through. Frame numbers tie this together: received counts incoming frames, and stored and
// writeIndex tell which of them the ring still holds. With resync at 1 the replay need not wait
// for speech begin.
enum : uint32_t {
  kErrOutOfMemory = 0x85f0200a,
  kErrInternal = 0x85f02100,
  kErrParamId = 0x85f03521,
};

JumpBackBufObject* self(void* object) { return static_cast<JumpBackBufObject*>(object); }
fe::SinkRef sink(const JumpBackBufObject* s) { return fe::sinkRef(s->sink); }

void clearRing(JumpBackBufObject* s) { s->stored = s->writeIndex = 0; }

// The oldest kept frame's number.
uint32_t oldest(const JumpBackBufObject* s) { return s->received >= s->stored ? s->received - s->stored : 0; }

// The ring for `capacity` frames of `bytes` each: a big enough ring is kept.
QxResult sizeRing(JumpBackBufObject* s, uint32_t bytes) {
  const uint64_t needed = uint64_t(s->capacity) * bytes;
  if (needed > 0xFFFFFFFFu) return qx::result(kErrOutOfMemory);
  if (s->ringSize < needed) {
    // The old ring is freed before the new one is requested, and its sizes are zeroed, so a failed
    // allocation leaves an object with no slots, in which store does nothing.
    if (s->ring) heap_Free(s->heap, s->ring);
    s->ringSize = s->slots = 0;
    s->ring = static_cast<uint8_t*>(heap_Alloc(s->heap, needed));
    if (!s->ring) return qx::result(kErrOutOfMemory);
    s->ringSize = static_cast<uint32_t>(needed);
  }
  // SetCapacity takes effect here, and a capacity of 0 gives no slots, so no frame is kept.
  s->slots = s->capacity;
  clearRing(s);
  return 0;
}

// One frame into the next slot: at most a slot's bytes, a short frame padded
// with zeros.
void store(JumpBackBufObject* s, const void* frame, uint32_t bytes) {
  if (s->slots == 0 || s->frameBytes == 0) return;
  uint8_t* slot = s->ring + size_t(s->writeIndex) * s->frameBytes;
  const uint32_t copied = std::min(bytes, s->frameBytes);
  std::memcpy(slot, frame, copied);
  std::memset(slot + copied, 0, s->frameBytes - copied);
  // Once the ring is full, stored stays at slots while writeIndex goes on overwriting the oldest
  // frame: with 4 slots, a write to slot 3 leaves stored at 4 and moves writeIndex to 0.
  s->stored = std::min(s->stored + 1, s->slots);
  s->writeIndex = s->writeIndex + 1 == s->slots ? 0 : s->writeIndex + 1;
}

// A frame that arrives after speech begin while the jump is awaited is kept
// too: the replay finds frame n in the slot written when n was received, so
// every counted frame before the jump needs its slot.
bool stores(uint32_t state) {
  // Passing and end of input are absent because their frames go directly to the sink; started is
  // absent because ProcessData leaves that state before it asks.
  return state == kJbWaiting || state == kJbJumpPending || state == kJbReplayEarly || state == kJbBegunWaiting ||
         state == kJbPassEarly || state == kJbReplaying;
}

// Hands the sink the kept frames from the replay position on, as many as it
// takes without an event, a finish code or a repeat request. A replay never
// starts before the oldest kept frame, so it reads only slots that hold
// frames, whatever frame offset was set since they were stored.
QxResult replay(JumpBackBufObject* s, uint32_t* finished, FxEvent* event, uint32_t* repeat) {
  const fe::SinkRef k = sink(s);
  if (s->replayPosition < oldest(s)) s->replayPosition = oldest(s);
  const uint32_t back = s->received > s->replayPosition ? s->received - s->replayPosition : 0;
  // Counts back from the next write position, wrapping once: with 4 slots, writeIndex 2, 10 frames
  // received and a replay from 7, back is 3 and the slot is 2 + 4 - 3 = 3.
  uint32_t slot = s->writeIndex >= back ? s->writeIndex - back : s->writeIndex + s->slots - back;
  *repeat = 0;
  QxResult r = 0;
  // A sink that asked to be called again gets an empty call first, so it can go on with the
  // earlier frame before the next one arrives.
  if (s->sinkRepeatPending && k) r = k.m->ProcessData(k.object, nullptr, 0, finished, event, repeat);
  // Without a sink the kept frames count as replayed, which also keeps the loop below from calling
  // through it.
  if (!k) s->replayPosition = s->received;
  if (r == 0) {
    while (s->replayPosition < s->received) {
      if (*finished || event->flags || *repeat) break;
      r = k.m->ProcessData(k.object, s->ring + size_t(slot) * s->frameBytes, s->frameBytes, finished, event, repeat);
      if (r != 0) break;
      ++s->replayPosition;
      slot = slot + 1 == s->slots ? 0 : slot + 1;
      // An end found while kept frames remain is hidden from the caller and the replay goes on;
      // swallowSpeechEnd makes Notify drop the matching end notice later. On the last kept frame
      // the flag goes through.
      if ((event->flags & kFxEventFoundEnd) && s->replayPosition < s->received) {
        s->swallowSpeechEnd = 1;
        event->flags &= ~uint32_t(kFxEventFoundEnd);
      }
    }
  }
  // Saved before repeat is raised for an unfinished replay: that asks the caller for another call
  // even if the sink did not, and the sink must not get an empty call because of it.
  s->sinkRepeatPending = *repeat;
  const bool complete = s->replayPosition >= s->received;
  if (!complete) *repeat = 1;
  if (*finished >= 1 && *finished <= 4) {
    clearRing(s);
    s->state = kJbIdle;
    return r;
  }
  if (*finished) return r;
  if (s->state == kJbWaiting || s->state == kJbReplayEarly) {
    // Before speech begin the replay ends in kJbPassEarly, which keeps storing frames; a begin
    // noted meanwhile leads to kJbPassing, which does not.
    s->state = !complete ? kJbReplayEarly : s->speechBeginSeen ? kJbPassing : kJbPassEarly;
  } else if (!complete) {
    s->state = kJbReplaying;
  } else {
    clearRing(s);
    s->state = kJbPassing;
  }
  return r;
}

QxResult Start(void* object) {
  JumpBackBufObject* s = self(object);
  const fe::SinkRef k = sink(s);
  s->frameBytes = 0;
  QxResult r = 0;
  if (k) {
    uint32_t samples = 0;
    // The format is asked first because it sizes the ring. With no sink, or one that answers 0
    // bytes, the ring gets a default size and is sized again when the first frame shows its
    // length.
    if ((r = k.m->GetFrameFormat(k.object, &s->frameBytes, &samples)) != 0) return r;
  }
  if ((r = sizeRing(s, s->frameBytes ? s->frameBytes : uint32_t{kJbDefaultFrameBytes})) != 0) return r;
  if (k && (r = k.m->Start(k.object)) != 0) return r;
  s->state = kJbStarted;
  // Numbering restarts at 0, so an offset set before Start is lost in this object.
  s->received = s->jumpTarget = 0;
  s->speechBeginSeen = s->swallowSpeechEnd = 0;
  return 0;
}

QxResult ProcessData(void* object, const void* frame, uint32_t bytes, uint32_t* finished, FxEvent* event,
                     uint32_t* repeat) {
  JumpBackBufObject* s = self(object);
  const fe::SinkRef k = sink(s);
  *finished = 0;
  event->flags = 0;
  *repeat = 0;
  QxResult r = 0;
  const bool given = frame && bytes != 0;
  bool replayed = false;
  if (s->state == kJbStartedBegun) {
    s->state = kJbPassing;
  } else if (s->state == kJbStarted) {
    s->state = kJbWaiting;
  } else if (s->state == kJbReplayEarly || s->state == kJbReplaying) {
    // Kept frames go first and the new frame is handled afterwards, which preserves their order.
    // If the sink finishes here, the new frame is dropped.
    if ((r = replay(s, finished, event, repeat)) != 0) return r;
    if (*finished) {
      clearRing(s);
      s->state = kJbIdle;
      return 0;
    }
    replayed = true;
  }
  if (s->frameBytes == 0 && given) {
    s->frameBytes = bytes;
    if ((r = sizeRing(s, bytes)) != 0) return r;
  }
  bool kept = false;
  if (given && stores(s->state)) {
    store(s, frame, bytes);
    kept = true;
  }
  if (s->state == kJbPassing || s->state == kJbPassEarly || s->state == kJbEndOfInput) {
    // The caller must see the event or repeat request of the replay before another frame reaches
    // the sink, so the new frame is held in the ring; in kJbPassEarly it was stored above already.
    if (replayed && (event->flags || *repeat)) {
      if (!given) return 0;
      // The replay goes on with the next call, this frame after the kept ones.
      if (!kept) store(s, frame, bytes);
      s->state = s->state == kJbPassing ? kJbReplaying : s->state == kJbPassEarly ? kJbReplayEarly : s->state;
    } else if (s->received >= s->jumpTarget) {
      // Frames before a jump target that lies ahead are counted but not delivered: with 40
      // received and a target of 42, frames 40 and 41 are skipped and 42 is the first to pass.
      if (k) {
        if ((r = k.m->ProcessData(k.object, frame, bytes, finished, event, repeat)) != 0) return r;
        if (*finished) {
          clearRing(s);
          s->state = kJbIdle;
        }
      } else if (s->state == kJbEndOfInput) {
        *finished = kFxFinishedDataEnd;
        clearRing(s);
        s->state = kJbIdle;
      }
    }
  }
  if (bytes != 0) ++s->received;
  return r;
}

QxResult Stop(void* object) {
  JumpBackBufObject* s = self(object);
  clearRing(s);
  const fe::SinkRef k = sink(s);
  const QxResult r = k ? k.m->Stop(k.object) : 0;
  s->state = kJbIdle;
  return r;
}

QxResult SetFrameOffset(void* object, uint32_t frame) {
  JumpBackBufObject* s = self(object);
  // The next frame takes this number, and kept frames are then numbered backwards from it: with 3
  // kept and an offset of 100 they become 97 to 99.
  s->received = frame;
  const fe::SinkRef k = sink(s);
  return k ? k.m->SetFrameOffset(k.object, frame) : 0;
}

#if !QX_EDITION_CE5
QxResult SetTiming(void* object, uint16_t first, uint16_t second, uint32_t samplesPerFrame) {
  const fe::SinkRef k = sink(self(object));
  return k ? k.m->SetTiming(k.object, first, second, samplesPerFrame) : 0;
}
#endif

QxResult AttachSource(void* object, void* source) {
  self(object)->sourceAttached = 1;
  self(object)->source = source;
  return 0;
}

QxResult DetachSource(void* object, void*) {
  self(object)->sourceAttached = 0;
  self(object)->source = nullptr;
  return 0;
}

// Speech begin: where the buffer waits for it, the replay may start.
QxResult speechBegin(JumpBackBufObject* s) {
  switch (s->state) {
    case kJbStarted: s->state = kJbStartedBegun; return 0;
    case kJbWaiting: s->state = kJbBegunWaiting; return 0;
    case kJbPassEarly:
      clearRing(s);
      s->state = kJbPassing;
      return 0;
    case kJbReplayEarly: s->speechBeginSeen = 1; return 0;
    case kJbJumpPending: {
      // Goes back to the oldest kept frame, which may lie before the target that JumpBack was
      // given.
      s->jumpTarget = s->replayPosition = oldest(s);
      s->sinkRepeatPending = 0;
      const fe::SinkRef k = sink(s);
      if (k) {
        const QxResult r = k.m->SetFrameOffset(k.object, s->jumpTarget);
        if (r != 0) return r;
      }
      s->state = kJbReplaying;
      return 0;
    }
    default: return 0;
  }
}

QxResult Notify(void* object, uint32_t code) {
  JumpBackBufObject* s = self(object);
  const fe::SinkRef k = sink(s);
  auto forward = [&] { return k ? k.m->Notify(k.object, code) : 0; };
  switch (code) {
    case kFxNotifySpeechBegin: return speechBegin(s);
    // The end of speech decided by the front end, or the end of the data:
    // what still comes is passed through until the sink finishes.
    case kFxNotifySpeechEnd:
    case kFxNotifyEndOfData: {
      // Frames still waiting to be replayed are given up here, and the new state is set even if
      // the sink reports an error.
      clearRing(s);
      const QxResult r = forward();
      s->state = kJbEndOfInput;
      return r;
    }
    // The end found by the end-pointer: stale when a replayed frame already
    // made the sink find it.
    case kFxNotifyEndFound:
      if (s->swallowSpeechEnd) {
        s->swallowSpeechEnd = 0;
        return 0;
      }
      return forward();
    // The ring is left as it is, so frames already kept can still be reached by a later jump.
    case kFxNotifyBackToSilence: s->state = kJbWaiting; return forward();
    default: return qx::result(kErrInternal);
  }
}

QxResult GetFrameFormat(void* object, uint32_t* bytes, uint32_t* samples) {
  *bytes = *samples = 0;
  const fe::SinkRef k = sink(self(object));
  return k ? k.m->GetFrameFormat(k.object, bytes, samples) : 0;
}

QxResult SetCapacity(void* object, uint32_t frames) {
  self(object)->capacity = frames;
  return 0;
}

QxResult JumpBack(void* object, uint32_t frame) {
  JumpBackBufObject* s = self(object);
  // A target older than the ring is raised: with 200 received and 50 kept, frame 120 becomes 150,
  // and the sink is told that number, not the one asked for.
  s->jumpTarget = std::max(frame, oldest(s));
  s->replayPosition = s->jumpTarget;
  s->sinkRepeatPending = 0;
  const fe::SinkRef k = sink(s);
  if (k) {
    const QxResult r = k.m->SetFrameOffset(k.object, s->jumpTarget);
    if (r != 0) return r;
  }
  if (s->state == kJbStarted) {
    // No frame has been processed since Start at this point, so with resync at 1 there is nothing
    // to replay and frames can pass at once.
    s->state = s->resync == 1 ? kJbPassEarly : kJbJumpPending;
  } else if (s->state == kJbWaiting) {
    s->state = s->resync == 1 ? kJbReplayEarly : kJbJumpPending;
  } else {
    s->state = kJbReplaying;
  }
  return 0;
}

QxResult Connect(void* object, void* consumer) { return fe::connectSink(object, consumer, &self(object)->sink); }

QxResult Disconnect(void* object) {
  const fe::SinkRef k = sink(self(object));
  // k keeps the sink reachable after the field is cleared, so it can still be told to detach.
  self(object)->sink = nullptr;
  return k ? k.m->DetachSource(k.object, object) : 0;
}

// Every entry is handled; an unknown id is reported after the last one.
QxResult GetParams(void* object, FxParam* pairs, uint32_t count) {
  QxResult r = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (pairs[i].id == kJbResync) {
      pairs[i].value = self(object)->resync;
    } else {
      r = qx::result(kErrParamId);
    }
  }
  return r;
}

QxResult SetParams(void* object, const FxParam* pairs, uint32_t count) {
  QxResult r = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (pairs[i].id == kJbResync) {
      self(object)->resync = pairs[i].value;
    } else {
      r = qx::result(kErrParamId);
    }
  }
  return r;
}

#if !QX_EDITION_CE5
void* GetInterface(void* object, uint32_t id) {
  JumpBackBufObject* s = self(object);
  switch (id) {
    case kJbIfaceCtl: return &s->ctlIface;
    case kFxIfaceDataSource: return &s->dataIface;
    case kFxIfaceJumpbackBuf: return &s->bufferIface;
    default: return AsrObject_GetInterface(object, id);
  }
}
#endif

QxResult GetStatus(void*, uint32_t* value) {
  if (value) *value = 0;
  return 0;
}

int IsKindOf(void*, uint32_t code) { return code == kTypeJumpBackBuffer ? 1 : 0; }

}  // namespace

extern "C" {

#if QX_EDITION_CE5
JumpBackBufClass JumpBackBufObject_Class;

const ClassDescriptor* JumpBackBufObject_GetClass(void) { return &JumpBackBufObject_Class.asr.api.object; }

static void JumpBackBufObject_InitClass(void* object) {
  JumpBackBufClass& c = JumpBackBufObject_Class;
  ooc5::beginSetup(&c, sizeof c, object, sizeof(AsrObjectClass), sizeof(JumpBackBufObject), "JumpBackBufObject",
                   JumpBackBufObject_Term);
  OocGetterFn* g = c.asr.api.api.getters;
  g[ooc5::kJumpbackBufCtlPosition - 1] = ooc5::fieldAt<offsetof(JumpBackBufObject, ctlIface)>;
  g[ooc5::kDataSourcePosition - 1] = ooc5::fieldAt<offsetof(JumpBackBufObject, dataIface)>;
  g[ooc5::kJumpbackBufPosition - 1] = ooc5::fieldAt<offsetof(JumpBackBufObject, bufferIface)>;
  c.asr.asr.base.GetStatus = GetStatus;
  c.asr.asr.base.IsKindOf = IsKindOf;
  ooc5::setOffset(c.own.buffer, offsetof(JumpBackBufObject, bufferIface));
  // Filled by position in this edition's order, with ProcessData first and no SetTiming; the
  // constant class below begins with Start.
  c.own.buffer.sink = {ProcessData, Stop, GetFrameFormat, AttachSource, DetachSource, SetFrameOffset, Start, Notify};
  c.own.buffer.SetCapacity = SetCapacity;
  c.own.buffer.JumpBack = JumpBack;
  ooc5::setOffset(c.own.data, offsetof(JumpBackBufObject, dataIface));
  c.own.data.Disconnect = Disconnect;
  c.own.data.Connect = Connect;
  ooc5::setOffset(c.own.ctl, offsetof(JumpBackBufObject, ctlIface));
  c.own.ctl.GetParams = GetParams;
  c.own.ctl.SetParams = SetParams;
}
#else
constexpr JumpBackBufClass JumpBackBufObject_Class = {
    {sizeof(JumpBackBufObject), &AsrObject_Class.desc, "JumpBackBufObject"},
    ooc::heapSlotsWithTerm(JumpBackBufObject_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, GetInterface},
    {AsrObject_GetInfo, GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, IsKindOf,
     offsetof(AsrObject, baseIface)},
    {{Start, ProcessData, Stop, SetFrameOffset, SetTiming, AttachSource, DetachSource, Notify, GetFrameFormat},
     SetCapacity,
     JumpBack,
     offsetof(JumpBackBufObject, bufferIface)},
    {Connect, Disconnect, offsetof(JumpBackBufObject, dataIface)},
    {GetParams, SetParams, offsetof(JumpBackBufObject, ctlIface)}};

const ClassDescriptor* JumpBackBufObject_GetClass(void) { return &JumpBackBufObject_Class.desc; }
#endif

QxResult JumpBackBufObject_Con(void* object, void* owner, ResourceHandle resource) {
  const QxResult r = AsrObject_Con(object, owner, resource);
  if (r != 0) return r;
  JumpBackBufObject* s = self(object);
  // Clears from the first field after the base part, so what AsrObject_Con set survives; the
  // interface pointers and resync must therefore be set after this.
  constexpr size_t kOwnFields = offsetof(JumpBackBufObject, bufferIface);
  std::memset(reinterpret_cast<char*>(s) + kOwnFields, 0, sizeof(JumpBackBufObject) - kOwnFields);
#if QX_EDITION_CE5
  ooc5::installClass(object, &JumpBackBufObject_Class, JumpBackBufObject_InitClass);
  s->asr.baseIface = &JumpBackBufObject_Class.asr.asr.base;
  s->bufferIface = &JumpBackBufObject_Class.own.buffer;
  s->dataIface = &JumpBackBufObject_Class.own.data;
  s->ctlIface = &JumpBackBufObject_Class.own.ctl;
#else
  ooc::setClass(object, &JumpBackBufObject_Class);
  s->asr.baseIface = &JumpBackBufObject_Class.base;
  s->bufferIface = &JumpBackBufObject_Class.buffer;
  s->dataIface = &JumpBackBufObject_Class.data;
  s->ctlIface = &JumpBackBufObject_Class.ctl;
#endif
  s->resync = 1;
  s->heap = ooc::heapOf(object);
  return 0;
}

QxResult JumpBackBufObject_Term(void* object) {
  JumpBackBufObject* s = self(object);
  if (s->ring) heap_Free(s->heap, s->ring);
  s->ring = nullptr;
  s->ringSize = s->slots = 0;
  return AsrObject_Term(object);
}

}  // extern "C"

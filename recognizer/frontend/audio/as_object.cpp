// AsObject: state, frame counting and the frame limit, and the calls on the
// sink behind it.
#include <cstring>

#include "recognizer/frontend/audio/as_internal.h"
#include "recognizer/frontend/fe_sink_ref.h"
#include "runtime/qx_edition.h"

namespace as {

namespace {

fe::SinkRef sink(const AsObject* s) { return fe::sinkRef(s->sink); }

// Without a connected sink the calls that need one are refused as out of order.
QxResult noSink() { return qx::result(kErrNotInThisState); }

// Stands in the NextFrame slot of AsObject's own class. Advance takes the null as "supplied data
// used up" and either asks for more or, after NoMoreData, moves on to the flush.
const void* NoFrame(void* object, uint32_t* lastOfBuffer) {
  *lastOfBuffer = 1;
  (void)object;
  return nullptr;
}

}  // namespace

#if !QX_EDITION_CE5
// Returns the address of the field that holds the table pointer, not the table itself. The offset
// kept in each table is that field's distance from the start of the object.
void* GetInterface(void* object, uint32_t id) {
  switch (id) {
    case kAsIfaceAudioSource: return &self(object)->audioIface;
    case kFxIfaceDataSource: return &self(object)->dataIface;
    default: return AsrObject_GetInterface(object, id);
  }
}
#endif

const void* nextFrame(void* object, uint32_t* lastOfBuffer) {
#if QX_EDITION_CE5
  return ooc::classAs<AsObjectClass>(object)->own.data.NextFrame(object, lastOfBuffer);
#else
  return ooc::classAs<AsObjectClass>(object)->NextFrame(object, lastOfBuffer);
#endif
}

QxResult GetStatus(void*, uint32_t* value) {
  if (value) *value = 0;
  return 0;
}

int IsKindOf(void*, uint32_t code) { return code == kTypeAudioSource ? 1 : 0; }

// The frame format is fetched before the timing is set, because SetTiming needs samplesPerFrame.
// The state changes last, so it reads started only once the sink calls have succeeded, and the
// plain assignment drops bits left from an earlier utterance.
QxResult Start(void* object) {
  AsObject* s = self(object);
  const fe::SinkRef k = sink(s);
  if (!k) return noSink();
  s->frameCount = 0;
  QxResult r = k.m->Start(k.object);
  if (r == 0) r = k.m->GetFrameFormat(k.object, &s->frameBytes, &s->samplesPerFrame);
  if (r != 0) return r;
  s->timingFirst = s->timingSecond = 1;
#if !QX_EDITION_CE5
  // The CE 5 edition's sinks take no timing.
  r = k.m->SetTiming(k.object, 1, 1, s->samplesPerFrame);
  if (r != 0) return r;
#endif
  s->state = kAsStarted;
  return 0;
}

// When the sink's Stop fails the state is left as it was, so the source still counts as started
// and Break can be called again.
QxResult Break(void* object) {
  AsObject* s = self(object);
  if (!(s->state & kAsStarted)) return qx::result(kErrNotInThisState);
  const fe::SinkRef k = sink(s);
  if (!k) return noSink();
  const QxResult r = k.m->Stop(k.object);
  if (r == 0) s->state = kAsStopped;
  return r;
}

QxResult SupplyData(void* object, const void* buffer, uint32_t) {
  self(object)->supplied = buffer;
  self(object)->state |= kAsDataSupplied;
  return 0;
}

QxResult NoMoreData(void* object) {
  AsObject* s = self(object);
  if (!(s->state & kAsStarted)) return qx::result(kErrNotInThisState);
  // Exactly kAsStarted means no supplied data and no repeat is pending, so the sink is told at
  // once and the state becomes kAsFlush (2 + 16 = 18). With data pending (2 + 4 = 6) it becomes
  // 22, and Advance notifies the sink when the frames run out. A second call finds 18 and does not
  // notify again.
  if (s->state == kAsStarted) {
    const fe::SinkRef k = sink(s);
    if (!k) return noSink();
    const QxResult r = k.m->Notify(k.object, kFxNotifyEndOfData);
    if (r != 0) return r;
  }
  s->state |= kAsNoMoreData;
  return 0;
}

QxResult Advance(void* object, FxEvent* event, uint32_t* finished, uint32_t* noMoreData) {
  AsObject* s = self(object);
  if (!(s->state & kAsStarted)) return qx::result(kErrNotInThisState);
  const fe::SinkRef k = sink(s);
  if (!k) return noSink();
  *noMoreData = 0;
  *finished = 0;
  // The event is built here and copied out by done, so the refusals above leave the caller's
  // event, *finished and *noMoreData untouched.
  FxEvent local{};
  QxResult r = 0;
  const void* frame = nullptr;
  uint32_t bytes = 0;
  uint32_t lastOfBuffer = 1;
  bool work = true;
  auto done = [&](QxResult result) {
    *event = local;
    return result;
  };
  // The test is for equality: with a repeat pending the state is 26, not 18, and the next branch
  // must clear that bit first. Both branches leave frame null and bytes 0 for ProcessData.
  if (s->state == kAsFlush) {
    // a flush call: a null frame
  } else if (s->state & kAsRepeat) {
    s->state &= ~uint32_t(kAsRepeat);
    // A repeat consumes no input, so it must not report the buffer as used up. If nothing is left,
    // the next Advance finds that out from nextFrame.
    lastOfBuffer = 0;
  } else {
    frame = nextFrame(object, &lastOfBuffer);
    if (frame) {
      // Only frames really cut are counted; repeats and flush calls do not use up the limit.
      ++s->frameCount;
      bytes = s->frameBytes;
    } else {
      s->state &= ~uint32_t(kAsDataSupplied);
      // After NoMoreData the state is now 18. The sink gets the end notice here, and work stays
      // true, so the same call goes on to pass it the first null frame.
      if (s->state & kAsNoMoreData) {
        if ((r = k.m->Notify(k.object, kFxNotifyEndOfData)) != 0) return done(r);
      } else {
        *noMoreData = 1;
        work = false;
      }
    }
  }
  // With a limit of 300, frames 1 to 300 reach the sink; the 301st is cut but not passed on, and
  // stops the utterance with an empty event.
  if (s->frameCount > s->frameLimit) {
    if ((r = k.m->Stop(k.object)) != 0) return done(r);
    s->state = kAsStopped;
    *finished = kAsFinishedFrameLimit;
    *noMoreData = 1;
    return done(0);
  }
  if (!work) return done(r);
  uint32_t repeat = 0;
  r = k.m->ProcessData(k.object, frame, bytes, finished, &local, &repeat);
  if (r != 0) return done(r);
  local.flags &= ~uint32_t(kFxEventFoundEnd);
  if (repeat) {
    // A repeat takes precedence over asking for data: *noMoreData stays 0, so the caller advances
    // again before it reuses its buffer.
    s->state |= kAsRepeat;
  } else if (lastOfBuffer == 1 && !(s->state & kAsNoMoreData)) {
    *noMoreData = 1;
    // Drops kAsDataSupplied, so that a NoMoreData call made now notifies the sink directly. Once
    // NoMoreData has been called the bits are kept instead, and the next Advance finds no frame
    // and starts the flush.
    s->state = kAsStarted;
  }
  // A finish code from the sink overrides a repeat request, since the assignment clears that bit
  // too.
  if (*finished != 0) {
    s->state = kAsStopped;
    *noMoreData = 1;
  }
  return done(r);
}

QxResult IsStopped(void* object, uint32_t* stopped) {
  if (stopped) *stopped = self(object)->state == kAsStopped ? 1 : 0;
  return 0;
}

QxResult GetFrameBytes(void* object, uint32_t* bytes) {
  const fe::SinkRef k = sink(self(object));
  if (!k) return noSink();
  uint32_t samples = 0;
  return k.m->GetFrameFormat(k.object, bytes, &samples);
}

QxResult GetParams(void* object, FxParam* pairs, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (pairs[i].id != kAsMaxInputLength) return qx::result(kErrParamId);
    pairs[i].value = self(object)->maxInputLength;
  }
  return 0;
}

// Pairs are applied in order; an unknown id ends the loop, and the values set before it stay in
// force.
QxResult SetParams(void* object, const FxParam* pairs, uint32_t count) {
  AsObject* s = self(object);
  for (uint32_t i = 0; i < count; ++i) {
    if (pairs[i].id != kAsMaxInputLength) return qx::result(kErrParamId);
    s->maxInputLength = pairs[i].value;
    // A zero on either side means no limit, which also avoids dividing by zero. The division
    // rounds down: 3005 ms with 10 ms frames gives 300 frames, and 5 ms gives 0, so the very first
    // frame ends the utterance.
    if (pairs[i].value == 0 || s->frameMilliseconds == 0) {
      s->frameLimit = 0xFFFFFFFF;
    } else {
      s->frameLimit = pairs[i].value / s->frameMilliseconds;
    }
  }
  return 0;
}

QxResult Control(void* object, const AsControl* control) {
  AsObject* s = self(object);
  // Codes beyond the last this edition knows are ignored.
  if (control->code > (qx::kCe5 ? uint32_t(kAsControlFrameOffset) : uint32_t(kAsControlTiming))) return 0;
  const fe::SinkRef k = sink(s);
  if (!k) return noSink();
  switch (control->code) {
    case 1:
    case 4:
      // From plain started (2) this gives kAsFlush, so the following Advance calls pass null
      // frames. If data is still pending, its frames go out first.
      s->state |= kAsNoMoreData;
      return k.m->Notify(k.object, control->code);
    case kAsControlFrameOffset: return k.m->SetFrameOffset(k.object, control->value);
#if !QX_EDITION_CE5
    case kAsControlTiming:
      // The high half comes first: 0x00020003 gives 2 and 3. The next Start sets both back to 1.
      s->timingFirst = static_cast<uint16_t>(control->value >> 16);
      s->timingSecond = static_cast<uint16_t>(control->value & 0xFFFF);
      return k.m->SetTiming(k.object, s->timingFirst, s->timingSecond, s->samplesPerFrame);
#endif
    default: return k.m->Notify(k.object, control->code);
  }
}

QxResult Connect(void* object, void* consumer) { return fe::connectSink(object, consumer, &self(object)->sink); }

// The sink reference is taken before the field is cleared, as DetachSource still needs it. The
// field stays null even if that call fails, and with no sink connected the result is 0.
QxResult Disconnect(void* object) {
  AsObject* s = self(object);
  if (s->state != kAsStopped) return qx::result(kErrNotInThisState);
  const fe::SinkRef k = sink(s);
  s->sink = nullptr;
  return k ? k.m->DetachSource(k.object, object) : 0;
}

}  // namespace as

extern "C" {

#if QX_EDITION_CE5
AsObjectClass AsObject_Class;

const ClassDescriptor* AsObject_GetClass(void) { return &AsObject_Class.asr.api.object; }

// Getters 14 (DataSource) and 25 (AudioSource); the AudioSource table in
// this edition's order.
static void AsObject_InitClass(void* object) {
  AsObjectClass& c = AsObject_Class;
  ooc5::beginSetup(&c, sizeof c, object, sizeof(AsrObjectClass), sizeof(AsObject), "AsObject", AsObject_Term);
  // Getter positions count from 1, the array from 0.
  c.asr.api.api.getters[ooc5::kDataSourcePosition - 1] = ooc5::fieldAt<offsetof(AsObject, dataIface)>;
  c.asr.api.api.getters[ooc5::kAudioSourcePosition - 1] = ooc5::fieldAt<offsetof(AsObject, audioIface)>;
  c.asr.asr.base.GetStatus = as::GetStatus;
  c.asr.asr.base.IsKindOf = as::IsKindOf;
  AudioSourceIface& a = c.own.audio;
  ooc5::setOffset(a, offsetof(AsObject, audioIface));
  a.Advance = as::Advance;
  a.Break = as::Break;
  a.GetFrameBytes = as::GetFrameBytes;
  a.GetParams = as::GetParams;
  a.IsStopped = as::IsStopped;
  a.NoMoreData = as::NoMoreData;
  a.Control = as::Control;
  a.SetParams = as::SetParams;
  a.Start = as::Start;
  a.SupplyData = as::SupplyData;
  AsDataSourceIface& d = c.own.data;
  ooc5::setOffset(d, offsetof(AsObject, dataIface));
  d.Disconnect = as::Disconnect;
  d.Connect = as::Connect;
  d.NextFrame = as::NoFrame;
}
#else
constexpr AsObjectClass AsObject_Class =
    QOLM_AS_OBJECT_CLASS(AsObject, AsObject_Term, as::Start, as::SupplyData, as::NoFrame);

const ClassDescriptor* AsObject_GetClass(void) { return &AsObject_Class.desc; }
#endif

QxResult AsObject_Con(void* object, void* owner, ResourceHandle resource, uint32_t frameMilliseconds) {
  const QxResult r = AsrObject_Con(object, owner, resource);
  if (r != 0) return r;
  AsObject* s = as::self(object);
  constexpr size_t kOwnFields = offsetof(AsObject, audioIface);
  // Clears only the fields after the AsrObject part, which AsrObject_Con has just set up. It must
  // come before the interface pointers are stored, and it leaves sink null, so Start is refused
  // until Connect.
  std::memset(reinterpret_cast<char*>(s) + kOwnFields, 0, sizeof(AsObject) - kOwnFields);
#if QX_EDITION_CE5
  ooc5::installClass(object, &AsObject_Class, AsObject_InitClass);
  s->asr.baseIface = &AsObject_Class.asr.asr.base;
  s->audioIface = &AsObject_Class.own.audio;
  s->dataIface = &AsObject_Class.own.data;
#else
  ooc::setClass(object, &AsObject_Class);
  s->asr.baseIface = &AsObject_Class.base;
  s->audioIface = &AsObject_Class.audio;
  s->dataIface = &AsObject_Class.data;
#endif
  s->frameMilliseconds = frameMilliseconds;
  s->timingFirst = s->timingSecond = 1;
  s->state = kAsStopped;
  // Zero would not mean "no limit" here: Advance would stop at the first frame.
  s->frameLimit = 0xFFFFFFFF;
  return 0;
}

QxResult AsObject_Term(void* object) { return AsrObject_Term(object); }

}  // extern "C"

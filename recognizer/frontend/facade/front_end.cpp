// FrontEnd: construction of the chain, its Term, and the three forwarding
// tables with the byte bookkeeping of the AudioSource one.
#include <cstring>

#include "recognizer/frontend/facade/front_end.h"
#include "runtime/qx_edition.h"

namespace {

// FrontEnd_Con returns the first for a null source or one that lacks a needed interface; build
// returns the second when the heap gives no memory.
enum : uint32_t { kErrNoInterface = 0x85f02007, kErrAllocation = 0x8760200a };

FrontEnd* self(void* object) { return static_cast<FrontEnd*>(object); }
// The audio source's AudioSource table and object.
const AudioSourceIface& audio(const FrontEnd* s) { return *ooc::interfaceTable<AudioSourceIface>(s->sourceAudio); }
// The interface pointer is turned back into the object it belongs to, because the methods in the
// table take the object. The forwarders need a source: sourceAudio is null once
// FrontEnd_ReleaseSource has run.
void* audioObject(const FrontEnd* s) { return ooc::interfaceObject<AudioSourceIface>(s->sourceAudio); }
const FxIface& fx(const FrontEnd* s) { return *s->frontEnd->fxIface; }

// Outside speech only the last audio window's bytes count as kept.
void trimWindow(FrontEnd* s) {
  // Bytes only move from kept to dropped, so the two still add up to totalBytes. With a window of
  // 4000 and 10000 bytes kept, 6000 are dropped and 4000 stay. During speech nothing is trimmed
  // and the kept count grows.
  if (s->keptBytes > s->audioWindow && !s->inSpeech) {
    s->droppedBytes += s->keptBytes - s->audioWindow;
    s->keptBytes = s->audioWindow;
  }
}

// The audio source's methods, with the byte counts kept on the way.
QxResult Start(void* object) {
  FrontEnd* s = self(object);
  // The counts restart before the source does, so they refer to the current run only; audioWindow
  // keeps the value set at construction.
  s->keptBytes = s->droppedBytes = s->totalBytes = 0;
  s->inSpeech = 0;
  return audio(s).Start(audioObject(s));
}
QxResult Break(void* object) { return audio(self(object)).Break(audioObject(self(object))); }
QxResult SupplyData(void* object, const void* buffer, uint32_t bytes) {
  FrontEnd* s = self(object);
  // The bytes count as kept on arrival, whatever the source returns. Trimming waits for the next
  // successful Advance, which also brings the speech state up to date.
  s->keptBytes += bytes;
  s->totalBytes += bytes;
  return audio(s).SupplyData(audioObject(s), buffer, bytes);
}
QxResult NoMoreData(void* object) { return audio(self(object)).NoMoreData(audioObject(self(object))); }
QxResult Advance(void* object, FxEvent* event, uint32_t* finished, uint32_t* noMoreData) {
  FrontEnd* s = self(object);
  const QxResult r = audio(s).Advance(audioObject(s), event, finished, noMoreData);
  // On a nonzero result the event is not read, and the speech state and the counts stay as they
  // were.
  if (r != 0) return r;
  if (event->flags & kFxEventSpeechOnset) s->inSpeech = 1;
  if (event->flags & kFxEventBackToSilence) s->inSpeech = 0;
  // The clearing tests come after the onset test, so an event that carries both onset and end
  // leaves inSpeech at 0, and trimWindow below already trims in the same call.
  if (event->flags & (kFxEventResultAvailable | kFxEventSpeechEnd | kFxEventEnd)) s->inSpeech = 0;
  trimWindow(s);
  return r;
}
QxResult IsStopped(void* object, uint32_t* stopped) {
  return audio(self(object)).IsStopped(audioObject(self(object)), stopped);
}
QxResult GetFrameBytes(void* object, uint32_t* bytes) {
  return audio(self(object)).GetFrameBytes(audioObject(self(object)), bytes);
}
QxResult GetParams(void* object, FxParam* pairs, uint32_t count) {
  return audio(self(object)).GetParams(audioObject(self(object)), pairs, count);
}
QxResult SetParams(void* object, const FxParam* pairs, uint32_t count) {
  return audio(self(object)).SetParams(audioObject(self(object)), pairs, count);
}
QxResult Control(void* object, const AsControl* control) {
  return audio(self(object)).Control(audioObject(self(object)), control);
}

// The front end's Fx methods, slot for slot.
QxResult RestoreState(void* o, const void* data, uint32_t bytes) {
  return fx(self(o)).RestoreState(self(o)->frontEnd, data, bytes);
}
QxResult Reset(void* o) { return fx(self(o)).Reset(self(o)->frontEnd); }
QxResult GetLevel(void* o, int32_t* level) { return fx(self(o)).GetLevel(self(o)->frontEnd, level); }
QxResult GetNoiseLevel(void* o, int32_t* level) { return fx(self(o)).GetNoiseLevel(self(o)->frontEnd, level); }
QxResult GetSignalStatus(void* o, uint32_t* status) {
  return fx(self(o)).GetSignalStatus(self(o)->frontEnd, status);
}
QxResult GetLevelEventValue(void* o, uint16_t* value) {
  return fx(self(o)).GetLevelEventValue(self(o)->frontEnd, value);
}
QxResult SetLevelEstimate(void* o, uint32_t value) { return fx(self(o)).SetLevelEstimate(self(o)->frontEnd, value); }
// The prefix keeps this apart from the audio source's GetParams above, which has the same
// parameter list.
QxResult FxGetParams(void* o, FxParam* pairs, uint32_t count) {
  return fx(self(o)).GetParams(self(o)->frontEnd, pairs, count);
}
QxResult FxSetParams(void* o, const FxParam* pairs, uint32_t count) {
  return fx(self(o)).SetParams(self(o)->frontEnd, pairs, count);
}
QxResult SaveState(void* o, void* buffer, uint32_t* bytes) {
  return fx(self(o)).SaveState(self(o)->frontEnd, buffer, bytes);
}
const uint8_t* GetLanguageTag(void* o) { return fx(self(o)).GetLanguageTag(self(o)->frontEnd); }

// The recognizer behind the jump-back buffer.
const FxConnectIface& bufferSource(const FrontEnd* s) { return *s->buffer->dataIface; }
QxResult ConnectSink(void* o, void* recognizer) { return bufferSource(self(o)).Connect(self(o)->buffer, recognizer); }
QxResult DisconnectSink(void* o) { return bufferSource(self(o)).Disconnect(self(o)->buffer); }

void* GetSourceExtension(void* o) {
  FrontEnd* s = self(o);
  // Unlike the forwarders, this may be called after the source was released and then returns null.
  if (!s->sourceAudio) return nullptr;
  void* source = audioObject(s);
  return ooc::apiSlots(source).GetInterface(source, kAsIfaceSourceExtension);
}
// Since trimming takes the oldest bytes first, this is also the offset, counted from Start, of the
// first byte still kept.
uint32_t GetDiscardedBytes(void* o) { return self(o)->droppedBytes; }
uint32_t GetTotalBytes(void* o) { return self(o)->totalBytes; }

// A member object: allocated, then constructed; one whose constructor fails
// is deleted here, so the facade keeps only whole objects.
template <class T, class Con>
QxResult build(T** field, Con construct) {
  T* object = static_cast<T*>(HeapObject__Alloc(OOC_GetHeap(), sizeof(T)));
  if (!object) return qx::result(kErrAllocation);
  const QxResult r = construct(object);
  if (r != 0) {
    HeapObject__Delete(object);
    return r;
  }
  *field = object;
  // The field is written only on success. After a failure it keeps the null from FrontEnd_Con,
  // which is how FrontEnd_Term knows there is nothing to delete.
  return 0;
}

}  // namespace

extern "C" {

// The slots are filled by position, so their order must match the interface structs. GetLevel and
// GetNoiseLevel share a signature, and swapping them would still compile. Each offsetof records
// where that interface pointer sits in the object.
constexpr FrontEndClass FrontEnd_Class = {
    {sizeof(FrontEnd), &HeapObject_Class.desc, "FrontEnd"},
    ooc::heapSlotsWithTerm(FrontEnd_Term),
    {Start, Break, SupplyData, NoMoreData, Advance, IsStopped, GetFrameBytes, GetParams, SetParams, Control,
     offsetof(FrontEnd, audioIface)},
    {RestoreState, Reset, GetLevel, GetNoiseLevel, GetSignalStatus, GetLevelEventValue, SetLevelEstimate, FxGetParams,
     FxSetParams, SaveState, GetLanguageTag, offsetof(FrontEnd, fxIface)},
    {ConnectSink, DisconnectSink, offsetof(FrontEnd, dataIface)},
    GetSourceExtension,
    GetDiscardedBytes,
    GetTotalBytes};

const ClassDescriptor* FrontEnd_GetClass(void) { return &FrontEnd_Class.desc; }

QxResult FrontEnd_Con(void* object, void* owner, ResourceHandle resource, void* audioSource,
                      const LngObject* language) {
  QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  FrontEnd* s = self(object);
  constexpr size_t kOwnFields = offsetof(FrontEnd, audioIface);
  // The fields of the base, set by HeapObject_Con, lie before audioIface and are left alone.
  // Everything after starts at zero, so FrontEnd_Term can tell by null which members were built if
  // a later step fails.
  std::memset(reinterpret_cast<char*>(s) + kOwnFields, 0, sizeof(FrontEnd) - kOwnFields);
  ooc::setClass(object, &FrontEnd_Class);
  s->audioIface = &FrontEnd_Class.audio;
  s->fxIface = &FrontEnd_Class.fx;
  s->dataIface = &FrontEnd_Class.data;

  void* audioIface = audioSource ? ooc::apiSlots(audioSource).GetInterface(audioSource, kAsIfaceAudioSource) : nullptr;
  void* dataIface = audioSource ? ooc::apiSlots(audioSource).GetInterface(audioSource, kFxIfaceDataSource) : nullptr;
  // Both interfaces are checked before either is stored, so sourceAudio and sourceData are set
  // together or not at all. On this return the source still belongs to the caller.
  if (!audioIface || !dataIface) return qx::result(kErrNoInterface);
  s->sourceAudio = audioIface;  // from here on the facade owns the source
  s->sourceData = dataIface;

  r = build(&s->frontEnd, [&](FxObject* fe) { return FxObject_Con(fe, owner, resource, 0, 6, language); });
  if (r == 0) {
    r = build(&s->buffer, [&](JumpBackBufObject* jb) { return JumpBackBufObject_Con(jb, owner, resource); });
  }
  // A member that was already built stays in its field for FrontEnd_Term to delete.
  if (r != 0) return r;
  const FxParam resyncOff = {kJbResync, 0};
  if ((r = s->buffer->ctlIface->SetParams(s->buffer, &resyncOff, 1)) != 0) return r;
  const FxConnectIface& sourceData = *ooc::interfaceTable<FxConnectIface>(s->sourceData);
  // The chain is joined from the source to the front end, then from the front end to the buffer.
  // The recognizer joins at the far end later, through ConnectSink.
  if ((r = sourceData.Connect(ooc::interfaceObject<FxConnectIface>(s->sourceData), s->frontEnd)) != 0) return r;
  if ((r = s->frontEnd->jumpbackIface->Connect(s->frontEnd, s->buffer)) != 0) return r;
  // Any other rate code leaves the window at 0, and trimWindow then counts all bytes outside
  // speech as dropped.
  if (language->rateCode == 11) s->audioWindow = kFrontEndWindow11k;
  if (language->rateCode == 16) s->audioWindow = kFrontEndWindow16k;
  return 0;
}

QxResult FrontEnd_Term(void* object) {
  FrontEnd* s = self(object);
  // The source goes first, because FrontEnd_ReleaseSource needs the front end and the buffer alive
  // to disconnect the chain. If the source was released earlier, the call returns null and the
  // source is left to whoever took it.
  if (void* source = FrontEnd_ReleaseSource(object)) HeapObject__Delete(source);
  if (s->frontEnd) ooc::slots(s->frontEnd).Delete(s->frontEnd);
  if (s->buffer) ooc::slots(s->buffer).Delete(s->buffer);
  s->frontEnd = nullptr;
  s->buffer = nullptr;
  return HeapObject_Term(object);
}

// Hands the source back to the caller, who owns it from then on. A second call returns null.
void* FrontEnd_ReleaseSource(void* object) {
  FrontEnd* s = self(object);
  if (!s->sourceAudio) return nullptr;
  // The links are made only after both members exist, so with either one absent there is nothing
  // to disconnect.
  if (s->frontEnd && s->buffer) {
    s->frontEnd->jumpbackIface->Disconnect(s->frontEnd);
    const FxConnectIface& sourceData = *ooc::interfaceTable<FxConnectIface>(s->sourceData);
    sourceData.Disconnect(ooc::interfaceObject<FxConnectIface>(s->sourceData));
  }
  // The object is looked up through sourceAudio, so this must come before the fields are cleared.
  void* source = audioObject(s);
  s->sourceAudio = s->sourceData = nullptr;
  return source;
}

}  // extern "C"

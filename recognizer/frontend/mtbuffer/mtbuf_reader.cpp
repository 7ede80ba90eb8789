// MThreadBufReaderObject: the consumer's side of the multi-thread buffer, a
// data source whose Advance hands the writer's frames and event records, in
// the order they were written, to the sink connected behind it.
#include "recognizer/frontend/fe_sink_ref.h"
#include "recognizer/frontend/mtbuffer/mtbuf_block.h"

namespace {

using namespace mtb;

// Drains the shared block into the connected sink, one small step per Advance. Start takes the
// sink's frame format, derives the slot count, publishes both and only then shows the reader as
// running, which the writer's Start requires. Each Advance then does the first thing that applies:
// obey a stop request, repeat a sink call, deliver due events, run the ending, or deliver one
// frame. A slot or event record belongs to the reader from the moment its flag or kind is set
// until the reader clears it. When the sink finishes, the finish code is published and the reader
// turns idle.
MThreadBufReaderObject* self(void* object) { return static_cast<MThreadBufReaderObject*>(object); }
fe::SinkRef sink(const MThreadBufReaderObject* s) { return fe::sinkRef(s->sink); }

uint16_t readerState(MThreadBufReaderObject* s) { return load<uint16_t>(s->block, kReaderState); }
void setReaderState(MThreadBufReaderObject* s, uint16_t state) { store<uint16_t>(s->block, kReaderState, state); }
bool markPresent(MThreadBufReaderObject* s) {
  return s->block && load<uint32_t>(s->block, kReaderMark) == kReaderMarkValue;
}

// A value the reader publishes, in the writer's byte order.
uint32_t toWriter32(MThreadBufReaderObject* s, uint32_t value) {
  return MThreadBuf_ConvertU32(load<uint32_t>(s->block, kOrderWord), value);
}
uint16_t toWriter16(MThreadBufReaderObject* s, uint16_t value) {
  return MThreadBuf_ConvertU16(load<uint32_t>(s->block, kOrderWord), value);
}

// Zeros read the same in every byte order, so withdrawing the format works whatever the order word
// holds. A nonzero sample count is what the writer takes as a published format.
void publishFormat(MThreadBufReaderObject* s, uint32_t bytes, uint32_t samples, uint32_t slots) {
  store<uint32_t>(s->block, kBytesPerFrame, toWriter32(s, bytes));
  store<uint32_t>(s->block, kSamplesPerFrame, toWriter32(s, samples));
  store<uint32_t>(s->block, kSlotCount, toWriter32(s, slots));
}

// Back to idle: the format is withdrawn, so the writer may change its
// source and IsIdle answers 1 again.
void becomeIdle(MThreadBufReaderObject* s) {
  publishFormat(s, 0, 0, 0);
  setReaderState(s, kIdle);
}

// Must come before becomeIdle: the writer looks at this code as soon as it sees the reader idle,
// and the release store of the state makes the earlier code visible with it.
void publishFinish(MThreadBufReaderObject* s, uint32_t code) {
  store<uint16_t>(s->block, kFinishCode, toWriter16(s, uint16_t(code)));
}

// The record at the event read index, when one waits whose frame count the
// delivered frames have reached.
bool eventDue(MThreadBufReaderObject* s) {
  const uint32_t at = eventOffset(s->eventIndex);
  return load<uint16_t>(s->block, at) != kEventFree &&
         load<uint32_t>(s->block, at + kEventFrames) <= s->framesDelivered;
}

bool eventWaiting(MThreadBufReaderObject* s) { return load<uint16_t>(s->block, eventOffset(s->eventIndex)) != 0; }
bool slotFull(MThreadBufReaderObject* s) { return load<uint16_t>(s->block, flagOffset(s->readIndex)) == kSlotFull; }

// One call of the sink's ProcessData, and what follows it.
QxResult process(MThreadBufReaderObject* s, const void* frame, uint32_t bytes, uint32_t* finished, FxEvent* event) {
  const fe::SinkRef k = sink(s);
  uint32_t repeat = 0;
  const QxResult r = k.m->ProcessData(k.object, frame, bytes, finished, event, &repeat);
  if (r != 0) return r;
  s->sinkRepeatPending = repeat;
  publishFinish(s, *finished);
  if (*finished != 0) becomeIdle(s);
  // The sink found the end by itself. The flag is taken out of the event and remembered, so that
  // the next kFxNotifyEndFound record from the writer is dropped instead of being passed to the
  // sink.
  if (event->flags & kFxEventFoundEnd) {
    event->flags &= ~uint32_t(kFxEventFoundEnd);
    s->swallowSpeechEnd = 1;
  }
  return 0;
}

// The due event records, in order, to the sink.
QxResult deliverEvents(MThreadBufReaderObject* s) {
  const fe::SinkRef k = sink(s);
  while (eventDue(s)) {
    const uint32_t at = eventOffset(s->eventIndex);
    const uint16_t kind = load<uint16_t>(s->block, at);
    // Kind and value are copied out before the record is freed, because the writer may refill it
    // from then on.
    const uint32_t value = load<uint32_t>(s->block, at + kEventValue);
    QxResult r = 0;
    if (kind == kEventNotify) {
      const bool swallowed = value == kFxNotifyEndFound && s->swallowSpeechEnd;
      if (swallowed) s->swallowSpeechEnd = 0;
      // The state changes before the sink is told, and step reads it again after this loop, so the
      // ending call can follow in the same Advance.
      if (value == kFxNotifySpeechEnd || value == kFxNotifyEndOfData) setReaderState(s, kEnding);
      if (!swallowed && k) r = k.m->Notify(k.object, value);
    } else if (kind == kEventFrameOffset && k) {
      r = k.m->SetFrameOffset(k.object, value);
    }
    // The record is freed even when the sink reported an error, so a failing notification is not
    // delivered twice.
    store<uint16_t>(s->block, at, kEventFree);
    s->eventIndex = (s->eventIndex + 1) % kMtbEventRecords;
    if (r != 0) return r;
  }
  return 0;
}

// The frame in the slot at the read index to the sink.
QxResult deliverFrame(MThreadBufReaderObject* s, uint32_t* finished, FxEvent* event) {
  const fe::SinkRef k = sink(s);
  QxResult r = 0;
  // The sink gets its timing once per run, just before the first frame. If SetTiming fails, the
  // slot stays full and the count stays 0, so the next Advance tries both again.
  if (k && s->framesDelivered == 0) {
    s->timingFirst = load<uint16_t>(s->block, kTimingFirst);
    s->timingSecond = load<uint16_t>(s->block, kTimingSecond);
    if ((r = k.m->SetTiming(k.object, s->timingFirst, s->timingSecond, s->samplesPerFrame)) != 0) return r;
  }
  const uint32_t slot = s->readIndex;
  if (k) r = process(s, s->frames + size_t(slot) * s->bytesPerFrame, s->bytesPerFrame, finished, event);
  if (r != 0) return r;
  // The slot is given back only after the sink has returned, since the sink reads the frame in
  // place and the writer may overwrite it once the flag is free.
  store<uint16_t>(s->block, flagOffset(slot), kSlotFree);
  s->readIndex = (slot + 1) % s->slots;
  ++s->framesDelivered;
  return 0;
}

// Does at most one frame's work. The return value is an error word, while finished carries the
// outcome: 0 to go on, otherwise a finish code.
QxResult step(MThreadBufReaderObject* s, uint32_t* finished, FxEvent* event) {
  const fe::SinkRef k = sink(s);
  // Read before the stop request, the reverse of the order in which the writer's Stop stores them.
  // An idle state left by Stop is therefore seen together with its request.
  const uint16_t writer = load<uint16_t>(s->block, kWriterState);
  const bool stopRequested = load<uint16_t>(s->block, kStopRequest) == kStopRequested;
  *finished = writer != kIdle ? 0u : stopRequested ? 4u : 2u;
  if (stopRequested) {
    *finished = 4;
    // If the sink refuses to stop, the reader stays in its present state. Otherwise frames still
    // waiting in the slots are discarded.
    const QxResult r = k ? k.m->Stop(k.object) : 0;
    if (r != 0) return r;
    for (uint32_t i = 0; i < s->slots; ++i) store<uint16_t>(s->block, flagOffset(i), kSlotFree);
    becomeIdle(s);
    return 0;
  }
  // A repeat the sink asked for comes before new events and frames, so the sink ends its work on
  // one frame before it sees the next.
  if (s->sinkRepeatPending && k) return process(s, nullptr, 0, finished, event);
  QxResult r = deliverEvents(s);
  if (r != 0) return r;
  const uint16_t state = readerState(s);
  if (state == kEnding) {
    // The state stays kEnding until the sink answers a nonzero finish code, so each further
    // Advance makes another empty call. Without a sink the reader finishes at once with code 2.
    if (k) return process(s, nullptr, 0, finished, event);
    *finished = 2;
    publishFinish(s, 2);
    becomeIdle(s);
    return 0;
  }
  // Events are checked again after the slot is seen full. The writer may have posted a record and
  // then a frame since deliverEvents ran; seeing the frame makes the earlier record visible, and
  // it goes first on the next Advance.
  if (state == kStarted && slotFull(s) && !eventDue(s)) return deliverFrame(s, finished, event);
  return 0;
}

QxResult Advance(void* object, FxEvent* event, uint32_t* finished, uint32_t* noMoreData) {
  MThreadBufReaderObject* s = self(object);
  if (readerState(s) == kIdle) {
    *finished = 4;
    *noMoreData = 1;
    return fail(kErrWrongState);
  }
  FxEvent local{};
  const QxResult r = step(s, finished, &local);
  *event = local;
  // Read again because the step may have made the reader idle or moved it to kEnding. noMoreData
  // is 0 only while the stream is unfinished and a frame, a record, the ending or a repeat is
  // waiting.
  const uint16_t state = readerState(s);
  const bool more = state != kIdle && (slotFull(s) || eventWaiting(s) || state == kEnding || s->sinkRepeatPending);
  *noMoreData = *finished == 0 && more ? 0 : 1;
  return r;
}

QxResult Start(void* object) {
  MThreadBufReaderObject* s = self(object);
  if (readerState(s) != kIdle) return fail(kErrStarted);
  if (load<uint32_t>(s->block, kWriterMark) != kWriterMarkValue) return fail(kErrNoWriter);
  // The reader has to start first: the writer's own Start is refused until the reader runs.
  if (load<uint16_t>(s->block, kWriterState) != kIdle) return fail(kErrOtherSide);
  const fe::SinkRef k = sink(s);
  s->bytesPerFrame = s->samplesPerFrame = 0;
  QxResult r = 0;
  if (k) {
    if ((r = k.m->GetFrameFormat(k.object, &s->bytesPerFrame, &s->samplesPerFrame)) != 0) return r;
    // The slot count stays 0 for now, as it is not yet worked out. The nonzero sample count
    // already stops the writer from changing its source while the sink starts.
    publishFormat(s, s->bytesPerFrame, s->samplesPerFrame, 0);
    if ((r = k.m->Start(k.object)) != 0) {
      publishFormat(s, 0, 0, 0);
      return r;
    }
  }
  // Each slot costs its frame plus a 2-byte flag. A block of 1000 bytes with 80-byte frames gives
  // (1000 - 636) / 82 = 4 slots, with flags from 636 and frames from 644.
  s->slots = slotsFor(s->blockSize, s->bytesPerFrame);
  if (s->slots == 0) {
    publishFormat(s, 0, 0, 0);
    return fail(kErrTooSmall);
  }
  s->flags = s->block + kFlags;
  s->frames = s->block + frameOffset(s->slots, s->bytesPerFrame, 0);
  s->readIndex = s->framesDelivered = s->eventIndex = 0;
  s->sinkRepeatPending = s->swallowSpeechEnd = 0;
  publishFormat(s, s->bytesPerFrame, s->samplesPerFrame, s->slots);
  // Stored last, so a writer that sees the reader running also sees the complete format.
  setReaderState(s, kStarted);
  return 0;
}

QxResult IsIdle(void* object, uint32_t* idle) {
  *idle = load<uint32_t>(self(object)->block, kSamplesPerFrame) == 0 ? 1 : 0;
  return 0;
}

// Called directly on the reader, this publishes code 4, which a writer still sending receives from
// its next ProcessData. The reader is idle even if the sink's Stop then fails.
QxResult Stop(void* object) {
  MThreadBufReaderObject* s = self(object);
  if (readerState(s) == kIdle) return fail(kErrWrongState);
  publishFinish(s, 4);
  becomeIdle(s);
  const fe::SinkRef k = sink(s);
  return k ? k.m->Stop(k.object) : 0;
}

QxResult Connect(void* object, void* sinkObject) {
  MThreadBufReaderObject* s = self(object);
  // The mark test comes first because it also covers a null block, which readerState would
  // dereference.
  if (!markPresent(s)) return fail(kErrNoReaderMark);
  if (s->sink || readerState(s) != kIdle) return fail(kErrWrongState);
  return fe::connectSink(object, sinkObject, &s->sink);
}

QxResult Disconnect(void* object) {
  MThreadBufReaderObject* s = self(object);
  if (!markPresent(s)) return fail(kErrNoReaderMark);
  if (!s->sink || readerState(s) != kIdle) return fail(kErrWrongState);
  const fe::SinkRef k = sink(s);
  // The sink is forgotten before it is told, so the reader is disconnected whatever DetachSource
  // answers.
  s->sink = nullptr;
  return k.m->DetachSource(k.object, object);
}

// An interface pointer is the address of the matching field inside the object; the class table
// below records that field's offset.
void* GetInterface(void* object, uint32_t id) {
  switch (id) {
    case kMtbReaderInterfaceId: return &self(object)->readerIface;
    case kFxIfaceDataSource: return &self(object)->sourceIface;
    default: return AsrObject_GetInterface(object, id);
  }
}

QxResult GetStatus(void*, uint32_t* value) {
  if (value) *value = 0;
  return 0;
}

}  // namespace

extern "C" {

constexpr MThreadBufReaderClass MThreadBufReaderObject_Class = {
    {sizeof(MThreadBufReaderObject), &AsrObject_Class.desc, "MThreadBufReaderObject"},
    ooc::heapSlotsWithTerm(MThreadBufReaderObject_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, GetInterface},
    {AsrObject_GetInfo, GetStatus, AsrObject_GetUserData, AsrObject_SetUserData,
     ooc::isKindOf<kTypeMThreadBufReader, AsrObject_IsKindOf>, offsetof(AsrObject, baseIface)},
    {Start, Advance, IsIdle, Stop, offsetof(MThreadBufReaderObject, readerIface)},
    {Connect, Disconnect, offsetof(MThreadBufReaderObject, sourceIface)}};

const ClassDescriptor* MThreadBufReaderObject_GetClass(void) { return &MThreadBufReaderObject_Class.desc; }

QxResult MThreadBufReaderObject_Con(void* object, void* owner, ResourceHandle resource, uint32_t value, void* block,
                                    uint32_t size) {
  QxResult r = AsrObject_Con(object, owner, resource);
  if (r != 0) return r;
  MThreadBufReaderObject* s = self(object);
  ooc::setClass(object, &MThreadBufReaderObject_Class);
  s->asr.baseIface = &MThreadBufReaderObject_Class.base;
  s->readerIface = &MThreadBufReaderObject_Class.reader;
  s->sourceIface = &MThreadBufReaderObject_Class.source;
  s->sink = nullptr;
  // The block pointer stays null until each check has passed, so Term after a refused construction
  // leaves the block's mark alone.
  s->block = s->frames = s->flags = nullptr;
  s->value = value;
  s->blockSize = s->readIndex = s->framesDelivered = s->bytesPerFrame = s->samplesPerFrame = 0;
  s->sinkRepeatPending = s->eventIndex = s->swallowSpeechEnd = s->slots = 0;
  s->timingFirst = s->timingSecond = 1;
  // The size is checked before anything of the block is read.
  auto* bytes = static_cast<uint8_t*>(block);
  if (!bytes || size < kMtbReaderMinBytes) return fail(kErrTooSmall);
  if (reinterpret_cast<uintptr_t>(bytes) % 4 != 0) return fail(kErrMisaligned);
  // Tested before the stores below, which would otherwise reset the state of a reader already
  // attached. The attach that follows repeats the test atomically, so of two readers racing for
  // the mark only one wins.
  if (load<uint32_t>(bytes, kReaderMark) == kReaderMarkValue) return fail(kErrAttached);
  store<uint16_t>(bytes, kReaderState, kIdle);
  store<uint32_t>(bytes, kBytesPerFrame, 0);
  store<uint32_t>(bytes, kSamplesPerFrame, 0);
  store<uint32_t>(bytes, kSlotCount, 0);
  if (!attach(bytes, kReaderMark, kReaderMarkValue)) return fail(kErrAttached);
  s->block = bytes;
  s->blockSize = size;
  return 0;
}

// Refused while a sink is connected or the reader is running, so Stop and Disconnect come first.
// Clearing the mark lets another reader take the block.
QxResult MThreadBufReaderObject_Term(void* object) {
  MThreadBufReaderObject* s = self(object);
  if (s->sink || (s->block && readerState(s) != kIdle)) return fail(kErrWrongState);
  if (s->block) store<uint32_t>(s->block, kReaderMark, 0);
  s->block = nullptr;
  return AsrObject_Term(object);
}

}  // extern "C"

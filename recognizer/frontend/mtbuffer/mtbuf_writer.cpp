// MThreadBufWriterObject: the producer's side of the multi-thread buffer, a
// data sink that copies each frame into the next free slot of the shared
// block and posts notifications and frame offsets as event records.
#include <cstring>

#include "recognizer/framework/ooc_algorithms.h"
#include "recognizer/frontend/mtbuffer/mtbuf_block.h"

namespace {

using namespace mtb;

// Feeds frames and events from the producer into the shared block. Start needs a running reader
// and takes the frame size and slot count from it. The state then goes from started to sending
// with the first ProcessData, to ending with a closing notification, and back to idle when the
// next empty ProcessData reports the finish code. Frames and events travel in separate rings, and
// each record's frame count restores their order on the other side. A full ring is an error, not a
// wait.
MThreadBufWriterObject* self(void* object) { return static_cast<MThreadBufWriterObject*>(object); }

bool readerPresent(MThreadBufWriterObject* s) { return load<uint32_t>(s->block, kReaderMark) == kReaderMarkValue; }
uint16_t writerState(MThreadBufWriterObject* s) { return load<uint16_t>(s->block, kWriterState); }
void setWriterState(MThreadBufWriterObject* s, uint16_t state) { store<uint16_t>(s->block, kWriterState, state); }
// While this holds, AttachSource and DetachSource are refused.
bool formatPublished(MThreadBufWriterObject* s) { return load<uint32_t>(s->block, kSamplesPerFrame) != 0; }

// An event record into the ring; the kind, written last, hands it over.
QxResult post(MThreadBufWriterObject* s, uint16_t kind, uint32_t value) {
  const uint32_t at = eventOffset(s->eventIndex);
  // The oldest record is still unread, so 50 are waiting. Nothing is written and the index stays,
  // which leaves the unread records intact.
  if (load<uint16_t>(s->block, at) != kEventFree) return fail(kErrBad);
  store<uint32_t>(s->block, at + kEventValue, value);
  store<uint32_t>(s->block, at + kEventFrames, s->framesWritten);
  store<uint16_t>(s->block, at, kind);
  s->eventIndex = (s->eventIndex + 1) % kMtbEventRecords;
  return 0;
}

QxResult Start(void* object) {
  MThreadBufWriterObject* s = self(object);
  if (writerState(s) != kIdle) return fail(kErrStarted);
  if (!readerPresent(s)) return fail(kErrNoReader);
  if (load<uint16_t>(s->block, kReaderState) != kStarted) return fail(kErrOtherSide);
  // The format the reader published; its slots must lie inside this side's
  // block too.
  const uint32_t bytes = load<uint32_t>(s->block, kBytesPerFrame);
  const uint32_t slots = load<uint32_t>(s->block, kSlotCount);
  if (slots == 0 || !fits(s->blockSize, bytes, slots)) return fail(kErrTooSmall);
  // These copies serve the whole run. The reader zeroes the published format when it turns idle,
  // so slot positions must not be worked out from the block later.
  s->bytesPerFrame = bytes;
  s->slots = slots;
  // Both sides begin at slot 0 and record 0; the reader set its own indexes in its Start.
  s->writeIndex = s->framesWritten = s->frameNumber = s->eventIndex = 0;
  for (uint32_t i = 0; i < slots; ++i) store<uint16_t>(s->block, flagOffset(i), kSlotFree);
  for (uint32_t i = 0; i < kMtbEventRecords; ++i) store<uint16_t>(s->block, eventOffset(i), kEventFree);
  store<uint16_t>(s->block, kStopRequest, 0);
  // Stored after the flags, records and stop request are reset, so a reader that sees the writer
  // started does not see leftovers of an earlier run.
  setWriterState(s, kStarted);
  return 0;
}

QxResult ProcessData(void* object, const void* frame, uint32_t bytes, uint32_t* finished, FxEvent* event,
                     uint32_t* repeat) {
  MThreadBufWriterObject* s = self(object);
  *finished = 0;
  *event = FxEvent{};
  *repeat = 0;
  if (!readerPresent(s)) return fail(kErrNoReader);
  switch (writerState(s)) {
    case kIdle: return fail(kErrWrongState);
    case kWriterEnding:
      // After the closing notification only an empty call is accepted. It hands over the finish
      // code, 1 for speech end or 2 for end of data, and makes the writer idle.
      if (bytes != 0) return fail(kErrBad);
      *finished = s->finishCode;
      setWriterState(s, kIdle);
      return 0;
    case kStarted: setWriterState(s, kSending); break;
    default: break;
  }
  // The reader finished or was stopped on its side. Its finish code is already in this side's byte
  // order, and the offered frame is not copied.
  if (load<uint16_t>(s->block, kReaderState) == kIdle) {
    *finished = load<uint16_t>(s->block, kFinishCode);
    setWriterState(s, kIdle);
    return 0;
  }
  // An empty call only asks whether the reader has finished. It still moves a started writer to
  // kSending.
  if (bytes == 0) return 0;
  if (bytes != s->bytesPerFrame || !frame) return fail(kErrBad);
  const uint32_t flag = flagOffset(s->writeIndex);
  // The reader has not emptied this slot yet. The frame is refused and the counters stay, so no
  // waiting frame is overwritten.
  if (load<uint16_t>(s->block, flag) != kSlotFree) return fail(kErrOverrun);
  std::memcpy(s->block + frameOffset(s->slots, s->bytesPerFrame, s->writeIndex), frame, bytes);
  // Hands the slot over. The release store comes after the copy, so a reader that sees the flag
  // full also sees the whole frame.
  store<uint16_t>(s->block, flag, kSlotFull);
  // The slot filled before this one, wrapping at the start: with 4 slots, index 0 looks back at
  // slot 3. If the reader has already freed it the event flags are 768, otherwise 256.
  const uint32_t before = s->writeIndex == 0 ? s->slots - 1 : s->writeIndex - 1;
  event->flags = load<uint16_t>(s->block, flagOffset(before)) == kSlotFree ? 768 : 256;
  // Uses the frame number before it is advanced. With 160 samples per frame and frame number 100,
  // the value scaled by the timing pair is 16000.
  event->position = ooc_MulDiv(s->samplesPerFrame * s->frameNumber, s->timingFirst, s->timingSecond);
  event->source = ooc::apiSlots(object).GetOuter(object);
  // Counted apart from frameNumber, which SetFrameOffset may set to any value. The reader compares
  // event records with its own delivered count, so this one must rise by exactly one per frame.
  ++s->framesWritten;
  ++s->frameNumber;
  s->writeIndex = (s->writeIndex + 1) % s->slots;
  return 0;
}

QxResult Stop(void* object) {
  MThreadBufWriterObject* s = self(object);
  if (writerState(s) == kIdle) return fail(kErrWrongState);
  // The request goes in before the idle state, since the reader loads the state first and then
  // looks for the request.
  store<uint16_t>(s->block, kStopRequest, kStopRequested);
  setWriterState(s, kIdle);
  return 0;
}

QxResult SetFrameOffset(void* object, uint32_t frame) {
  MThreadBufWriterObject* s = self(object);
  // Allowed only between Start and the first ProcessData, or after a back-to-silence notification,
  // so the numbering cannot jump amid frames being sent.
  if (writerState(s) != kStarted) return fail(kErrWrongState);
  if (!readerPresent(s)) return fail(kErrNoReader);
  s->frameNumber = frame;
  // With the reader ending or idle, the new number is kept for this side's event positions but no
  // record is posted.
  if (load<uint16_t>(s->block, kReaderState) != kStarted) return 0;
  return post(s, kEventFrameOffset, frame);
}

// The pair goes both to the block, for the reader to pass on with its first frame, and to this
// object, for event positions. The sample count used in those positions is kept on this side only
// and is not replaced at Start.
QxResult SetTiming(void* object, uint16_t first, uint16_t second, uint32_t samplesPerFrame) {
  MThreadBufWriterObject* s = self(object);
  store<uint16_t>(s->block, kTimingFirst, first);
  store<uint16_t>(s->block, kTimingSecond, second);
  s->timingFirst = first;
  s->timingSecond = second;
  s->samplesPerFrame = samplesPerFrame;
  return 0;
}

QxResult AttachSource(void* object, void* source) {
  MThreadBufWriterObject* s = self(object);
  if (formatPublished(s) || s->sourceAttached) return fail(kErrWrongState);
  s->sourceAttached = 1;
  s->source = source;
  return 0;
}

QxResult DetachSource(void* object, void* source) {
  MThreadBufWriterObject* s = self(object);
  if (formatPublished(s)) return fail(kErrWrongState);
  // Only the source that attached may detach.
  if (!s->sourceAttached || source != s->source) return fail(kErrNoSink);
  s->sourceAttached = 0;
  s->source = nullptr;
  return 0;
}

QxResult Notify(void* object, uint32_t code) {
  MThreadBufWriterObject* s = self(object);
  const uint16_t state = writerState(s);
  if (state == kIdle || state == kWriterEnding) return fail(kErrWrongState);
  if (!readerPresent(s)) return fail(kErrNoReader);
  // A reader that is ending or idle takes no more notifications, so this one is dropped and still
  // answers success.
  if (load<uint16_t>(s->block, kReaderState) != kStarted) return 0;
  if (code > kFxNotifyEndOfData) return fail(kErrBad);
  const QxResult r = post(s, kEventNotify, code);
  // A record that could not be posted leaves the state alone; otherwise the writer would end
  // without the reader ever hearing of it.
  if (r != 0) return r;
  if (code == kFxNotifySpeechEnd || code == kFxNotifyEndOfData) {
    s->finishCode = code == kFxNotifySpeechEnd ? 1 : 2;
    setWriterState(s, kWriterEnding);
  } else if (code == kFxNotifyBackToSilence) {
    // Back to kStarted, which lets SetFrameOffset renumber the next stretch of frames.
    setWriterState(s, kStarted);
  }
  return 0;
}

// Answers from the live block rather than the copies taken at Start, so both values are 0 while
// the reader is idle.
QxResult GetFrameFormat(void* object, uint32_t* bytesPerFrame, uint32_t* samplesPerFrame) {
  MThreadBufWriterObject* s = self(object);
  if (!readerPresent(s)) return fail(kErrNoReader);
  *bytesPerFrame = load<uint32_t>(s->block, kBytesPerFrame);
  *samplesPerFrame = load<uint32_t>(s->block, kSamplesPerFrame);
  return 0;
}

void* GetInterface(void* object, uint32_t id) {
  if (id == kFxIfaceDataSink) return &self(object)->sinkIface;
  return AsrObject_GetInterface(object, id);
}

QxResult GetStatus(void*, uint32_t* value) {
  if (value) *value = 0;
  return 0;
}

}  // namespace

extern "C" {

constexpr MThreadBufWriterClass MThreadBufWriterObject_Class = {
    {sizeof(MThreadBufWriterObject), &AsrObject_Class.desc, "MThreadBufWriterObject"},
    ooc::heapSlotsWithTerm(MThreadBufWriterObject_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, GetInterface},
    {AsrObject_GetInfo, GetStatus, AsrObject_GetUserData, AsrObject_SetUserData,
     ooc::isKindOf<kTypeMThreadBufWriter, AsrObject_IsKindOf>, offsetof(AsrObject, baseIface)},
    {{Start, ProcessData, Stop, SetFrameOffset, SetTiming, AttachSource, DetachSource, Notify, GetFrameFormat},
     offsetof(MThreadBufWriterObject, sinkIface)}};

const ClassDescriptor* MThreadBufWriterObject_GetClass(void) { return &MThreadBufWriterObject_Class.desc; }

QxResult MThreadBufWriterObject_Con(void* object, void* owner, ResourceHandle resource, void* block, uint32_t size) {
  QxResult r = AsrObject_Con(object, owner, resource);
  if (r != 0) return r;
  MThreadBufWriterObject* s = self(object);
  ooc::setClass(object, &MThreadBufWriterObject_Class);
  s->asr.baseIface = &MThreadBufWriterObject_Class.base;
  s->sinkIface = &MThreadBufWriterObject_Class.sink;
  s->sourceAttached = 0;
  s->source = nullptr;
  s->block = nullptr;
  s->blockSize = s->writeIndex = s->framesWritten = s->frameNumber = 0;
  s->bytesPerFrame = s->samplesPerFrame = s->eventIndex = s->slots = 0;
  s->finishCode = 0;
  s->timingFirst = s->timingSecond = 1;
  // The size is checked before anything of the block is read.
  auto* bytes = static_cast<uint8_t*>(block);
  if (!bytes || size < kMtbWriterMinBytes) return fail(kErrTooSmall);
  if (reinterpret_cast<uintptr_t>(bytes) % 4 != 0) return fail(kErrMisaligned);
  if (load<uint32_t>(bytes, kWriterMark) == kWriterMarkValue) return fail(kErrAttached);
  // The order word and timing are in place before the mark is set. The reader's Start insists on
  // that mark, so it does not convert its format with an order word not yet written.
  store<uint32_t>(bytes, kOrderWord, kHostOrder);
  store<uint16_t>(bytes, kWriterState, kIdle);
  store<uint16_t>(bytes, kTimingFirst, 1);
  store<uint16_t>(bytes, kTimingSecond, 1);
  // Repeats the test above atomically, so two writers given the same block cannot both attach.
  if (!attach(bytes, kWriterMark, kWriterMarkValue)) return fail(kErrAttached);
  s->block = bytes;
  s->blockSize = size;
  return 0;
}

// Refused until the source is detached, which in turn needs the reader's format withdrawn. With
// the mark cleared, the reader's Start answers kErrNoWriter.
QxResult MThreadBufWriterObject_Term(void* object) {
  MThreadBufWriterObject* s = self(object);
  if (s->sourceAttached) return fail(kErrWrongState);
  if (s->block) store<uint32_t>(s->block, kWriterMark, 0);
  s->block = nullptr;
  return AsrObject_Term(object);
}

}  // extern "C"

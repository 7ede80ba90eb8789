// BufAsObject: frames read in place from the caller's buffer; the tail that
// does not fill a frame waits in a one-frame holding buffer for the next
// SupplyData.
#include <algorithm>
#include <cstring>

#include "recognizer/frontend/audio/as_internal.h"
#include "runtime/qx_edition.h"
#include "runtime/qx_heap.h"

namespace {

BufAsObject* buf(void* object) { return static_cast<BufAsObject*>(object); }

// The base Start goes first and refuses when no sink is connected. The holding buffer is then
// fitted to the sink's frame size.
QxResult Start(void* object) {
  QxResult r = as::Start(object);
  if (r != 0) return r;
  BufAsObject* s = buf(object);
  uint32_t bytes = 0;
  if ((r = as::GetFrameBytes(object, &bytes)) != 0) return r;
  // An unchanged frame size keeps the buffer from the last utterance. Pointer and size are reset
  // before the allocation, so after a failure they still agree and the next Start tries again.
  if (bytes != s->holdingSize) {
    if (s->holding) heap_Free(ooc::heapOf(s), s->holding);
    s->holding = nullptr;
    s->holdingSize = 0;
    if (bytes != 0) {
      s->holding = static_cast<uint8_t*>(heap_Alloc(ooc::heapOf(s), bytes));
      if (!s->holding) return qx::result(as::kErrOutOfMemory);
      s->holdingSize = bytes;
    }
  }
  // A partial frame left from the previous utterance is dropped here, so it cannot be joined to
  // new audio.
  s->held = s->remaining = 0;
  s->readPosition = s->bufferStart = nullptr;
  return 0;
}

QxResult SupplyData(void* object, const void* buffer, uint32_t bytes) {
  BufAsObject* s = buf(object);
  s->remaining = buffer ? bytes : 0;
  s->readPosition = s->bufferStart = static_cast<const uint8_t*>(buffer);
  // Completes the held partial frame first. With 320-byte frames, 100 held and 500 supplied, 220
  // bytes are moved and 280 remain; with only 50 supplied, 150 are held and nothing remains.
  if (s->held != 0 && s->remaining != 0) {
    const uint32_t moved = std::min(s->holdingSize - s->held, s->remaining);
    std::memcpy(s->holding + s->held, s->readPosition, moved);
    s->held += moved;
    s->readPosition += moved;
    s->remaining -= moved;
  }
  return as::SupplyData(object, buffer, bytes);
}

const void* NextFrame(void* object, uint32_t* lastOfBuffer) {
  BufAsObject* s = buf(object);
  const uint32_t frame = s->holdingSize;
  *lastOfBuffer = 1;
  if (s->held == 0 && s->remaining == 0) return nullptr;
  if (s->held != 0) {
    // Still short after SupplyData's top-up, so the supplied data is already used up; the piece
    // waits for more.
    if (s->held < frame) return nullptr;
    s->held = 0;
    *lastOfBuffer = s->remaining == 0 ? 1 : 0;
    // Returns without cutting the tail of the new data, because copying it into holding now would
    // overwrite the frame being returned.
    return s->holding;
  }
  // Without a holding buffer (its allocation failed, or no frame size) no
  // frame can be cut: the data is passed over.
  if (frame == 0) {
    s->remaining = 0;
    return nullptr;
  }
  const uint8_t* out = nullptr;
  if (s->remaining >= frame) {
    out = s->readPosition;
    s->readPosition += frame;
    s->remaining -= frame;
    *lastOfBuffer = 0;
  }
  // The tail is saved in the same call that returns the last whole frame, since the caller may
  // reuse its buffer once told it is used up. From 700 bytes with 320-byte frames, the second call
  // returns a frame, holds 60 bytes and sets *lastOfBuffer to 1.
  if (s->remaining < frame) {
    std::memcpy(s->holding, s->readPosition, s->remaining);
    s->held = s->remaining;
    s->readPosition += s->remaining;
    s->remaining = 0;
    *lastOfBuffer = 1;
  }
  return out;
}

}  // namespace

extern "C" {

#if QX_EDITION_CE5
BufAsObjectClass BufAsObject_Class;

const ClassDescriptor* BufAsObject_GetClass(void) { return &BufAsObject_Class.as.asr.api.object; }

// AsObject's tables with Start, SupplyData and NextFrame of its own.
static void BufAsObject_InitClass(void* object) {
  BufAsObjectClass& c = BufAsObject_Class;
  ooc5::beginSetup(&c, sizeof c, object, sizeof(AsObjectClass), sizeof(BufAsObject), "BufAsObject",
                   BufAsObject_Term);
  c.as.own.audio.Start = Start;
  c.as.own.audio.SupplyData = SupplyData;
  c.as.own.data.NextFrame = NextFrame;
}
#else
constexpr AsObjectClass BufAsObject_Class =
    QOLM_AS_OBJECT_CLASS(BufAsObject, BufAsObject_Term, Start, SupplyData, NextFrame);

const ClassDescriptor* BufAsObject_GetClass(void) { return &BufAsObject_Class.desc; }
#endif

QxResult BufAsObject_Con(void* object, void* owner, ResourceHandle resource, uint32_t frameMilliseconds,
                         uint32_t) {
  const QxResult r = AsObject_Con(object, owner, resource, frameMilliseconds);
  if (r != 0) return r;
  BufAsObject* s = buf(object);
#if QX_EDITION_CE5
  // Must follow AsObject_Con, which installs AsObject's class and interface pointers; these lines
  // replace them.
  ooc5::installClass(object, &BufAsObject_Class, BufAsObject_InitClass);
  s->as.asr.baseIface = &BufAsObject_Class.as.asr.asr.base;
  s->as.audioIface = &BufAsObject_Class.as.own.audio;
  s->as.dataIface = &BufAsObject_Class.as.own.data;
#else
  // Replaces the class and the three table pointers that AsObject_Con stored. Left as they were,
  // calls would reach AsObject's Start, SupplyData and NoFrame.
  ooc::setClass(object, &BufAsObject_Class);
  s->as.asr.baseIface = &BufAsObject_Class.base;
  s->as.audioIface = &BufAsObject_Class.audio;
  s->as.dataIface = &BufAsObject_Class.data;
#endif
  s->remaining = s->holdingSize = s->held = 0;
  s->readPosition = s->bufferStart = nullptr;
  s->holding = nullptr;
  return 0;
}

QxResult BufAsObject_Term(void* object) {
  BufAsObject* s = buf(object);
  // Freed before AsObject_Term, while the object can still be asked for its heap.
  if (s->holding) heap_Free(ooc::heapOf(s), s->holding);
  s->holding = nullptr;
  return AsObject_Term(object);
}

}  // extern "C"

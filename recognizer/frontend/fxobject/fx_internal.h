#pragma once
// What the parts of FxObject share: the way from the graph to the object,
// event posting with its result words, the consumer, the event queue and
// the methods each part implements for the class's tables.
#include <cstddef>

#include "recognizer/frontend/fxobject/fx_object.h"

namespace fx {

enum : uint32_t {
  kErrInternal = 0x85f02100,
  kErrOutOfMemory = 0x85f0200a,
  kErrNotInThisState = 0x85f02011,
  kErrNoInterface = 0x85f02007,
  kErrFrameSize = 0x85f02106,
  kErrBufferTooSmall = 0x85f02009,
  kErrNoData = 0x85f02012,
  kErrArguments = 0x85f03510,
  kErrNotLanguageData = 0x85f0351a,
  kErrSampleRate = 0x85f0368b,
  kErrParamId = 0x85f03521,
  kErrNeedsJumpback = 0x85f03417,
  kErrNotRunning = 0x85f03684,
  kErrNotStateImage = 0x85f03520,
  kErrStateMismatch = 0x85f03648,
  kErrOtherLanguage = 0x85f0345b,
  kErrOtherRate = 0x85f03515,
};

inline FxObject* self(void* object) { return static_cast<FxObject*>(object); }
// The actions and owner callbacks get the system, which the object embeds.
inline FxObject* ofSystem(TosSystem* system) {
  return reinterpret_cast<FxObject*>(reinterpret_cast<char*>(system) - offsetof(FxObject, graph));
}

// Posts an owner event; the framework's failure as a result word (out of
// memory 0x85f0200a, else 0x85f02100; with `mapRecord`, a module record that
// does not match 0x85f03648).
QxResult post(FxObject* s, uint8_t event, TosArg data = 0, TosArg arg = 0, bool mapRecord = false);
// Event 18, then every queue emptied.
void flush(FxObject* s);

// The consumer: the jump-back buffer when connected, else the direct sink.
struct Consumer {
  const DataSinkMethods* m = nullptr;
  void* object = nullptr;
  explicit operator bool() const { return m != nullptr; }
};
Consumer consumer(const FxObject* s);
// The consumer behind an interface pointer of id 7 (DataSink) or 18 (JumpbackBuf).
Consumer consumerOf(void* iface, uint32_t id);
const JumpbackBufIface* jumpbackTable(const FxObject* s, void** object);

// Queues an event at a frame; when every slot is taken the least important
// notice gives way (level events first, then signal events, then the
// consumer's own); speech begin, end, onset and back to silence always stay.
void queueEvent(FxObject* s, uint32_t flags, uint32_t frame);
void queueConsumerEvent(FxObject* s, const FxEvent& event);
// The oldest queued event into *out (a zero event when none).
void popEvent(FxObject* s, FxEvent* out);
// The sample position of a frame.
uint32_t positionOf(const FxObject* s, uint32_t frame);

// The action dispatcher of the graph.
int action(uint8_t action, TosSystem* system, uint8_t poster, uint8_t event, TosArg data, TosArg arg);

// Milliseconds as frames: value / frame milliseconds, 0xFFFFFFFF for 0.
uint32_t timeoutFrames(const FxObject* s, uint32_t milliseconds);
// MinTrailingSilenceFx in frames: where the trailing silence count starts
// once the end of speech is latched.
uint32_t trailingSilenceFrames(const FxObject* s);
// A SaveState size query: the image size, 0 when it cannot be found.
uint32_t stateImageSize(FxObject* s);

// The class's methods, by part.
QxResult RestoreState(void* object, const void* data, uint32_t bytes);
QxResult SaveState(void* object, void* buffer, uint32_t* bytes);
QxResult GetParams(void* object, FxParam* pairs, uint32_t count);
QxResult SetParams(void* object, const FxParam* pairs, uint32_t count);
QxResult Start(void* object);
QxResult ProcessData(void* object, const void* frame, uint32_t bytes, uint32_t* finished, FxEvent* event,
                     uint32_t* more);
QxResult Stop(void* object);
QxResult SetFrameOffset(void* object, uint32_t frame);
QxResult SetTiming(void* object, uint16_t multiplier, uint16_t divisor, uint32_t third);
QxResult Notify(void* object, uint32_t code);

}  // namespace fx

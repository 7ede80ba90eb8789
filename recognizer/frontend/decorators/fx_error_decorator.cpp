// FxErrorDecorator: the front end's calling order (a source attached and a
// consumer connected, directly or as a jump-back buffer, before Start;
// frames only while started; level and signal queries only after a frame
// whose event carried them), its pointer arguments, the parameter values
// it accepts and the state images it restores, checked before a call
// reaches the front end.
#include <cstring>

#include "recognizer/framework/binblock.h"
#include "recognizer/framework/decorator_checks.h"
#include "recognizer/framework/decorator_states.h"
#include "recognizer/frontend/decorators/fe_decorator_tables.h"

namespace {

using fedeco::kFxJumpbackPass;
using fedeco::kFxPass;
using fedeco::kFxSinkPass;
using fedeco::kFxSourcePass;
using ooc::allowedIn;
using ooc::readable;
using ooc::states;
using ooc::writable;

// The values 1 and 2 each stand for one half of the setup and 3 for both, reached in either order.
// Only 3 can be started, and a finished or stopped run returns to 3.
enum : uint32_t { kNothing = 0, kConsumer = 1, kSource = 2, kConnected = 3, kStarted = 4 };
// A set of the states 0 to 3, for the calls that are refused while frames are running.
constexpr uint32_t kBeforeStart = ooc::states({kNothing, kConsumer, kSource, kConnected});

enum : uint32_t {
  kErrOtherSource = 0x80002007,
  kErrValue = 0x8000200f,
  kErrUnreadableNames = 0x80002100,
  kErrDirectWithJumpBack = 0x80003417,
  kErrParamId = 0x80003521,
  kErrOtherLanguage = 0x8000345b,
  kErrImageVersion = 0x80003648,
  kErrLevelZero = 0x80003687,
  kErrGainControlOff = 0x80003689,
};

// A state image of another block kind: a nonzero result that is no error.
constexpr QxResult kNotStateImage = 1;
constexpr uint32_t kStateImageType = 96;
// Bounds the search for the end of the language tag. A tag with no zero byte in its first 128
// bytes is taken as 128 bytes long.
constexpr size_t kLanguageTagBytes = 128;

FxErrorDecorator* self(void* object) { return static_cast<FxErrorDecorator*>(object); }

// The flags tell whether the level and signal queries have something to report. They are cleared
// by reaching the connected state through a connection, by Start, by Stop and by each non-null
// frame.
void clearEvents(FxErrorDecorator* s) { s->levelEventSeen = s->signalEventSeen = 0; }

// Into state `next`; arriving at 3 by a connection clears the event flags.
void moveTo(FxErrorDecorator* s, uint32_t next) {
  if (next == kConnected) clearEvents(s);
  s->state = next;
}

// The state a connection of a consumer leads to, from 0 or 2.
uint32_t withConsumer(uint32_t state) { return state == kNothing ? kConsumer : kConnected; }
// Called from states 1 and 3 only: 3 leaves the source in place and gives 2, 1 gives 0.
uint32_t withoutConsumer(uint32_t state) { return state == kConnected ? kSource : kNothing; }

// GetParams through the decorator's own checks.
QxResult GetParams(void* object, FxParam* pairs, uint32_t count) {
  if (!allowedIn(kBeforeStart, self(object)->state)) return ooc::wrongState();
  // The count is widened to size_t before the multiplication, so the product is not formed in 32
  // bits where size_t is wider.
  const QxResult r = writable(pairs, size_t(count) * sizeof *pairs);
  return r != 0 ? r : kFxPass.GetParams(object, pairs, count);
}

QxResult SourceConnect(void* object, void* consumer) {
  FxErrorDecorator* s = self(object);
  if (!allowedIn(states({kNothing, kSource}), s->state)) return ooc::wrongState();
  // Both values are fetched through the checked GetParams above. Its state test passes here
  // because states 0 and 2 lie in kBeforeStart.
  FxParam params[] = {{kFxBOSEnable, 0}, {kFxMaxJumpBack, 0}};
  QxResult r = GetParams(object, params, 2);
  if (r != 0) return r;
  // Begin-of-speech detection together with a positive jump-back needs a jump-back buffer, so a
  // direct consumer is refused. Enable 1 with 150 is refused, while 1 with 0, or 0 with 150, goes
  // on. The signed cast keeps a negative value from looking like a large positive one.
  if (params[0].value != 0 && int32_t(params[1].value) > 0) return qx::result(kErrDirectWithJumpBack);
  if ((r = readable(consumer, ooc::kObjectHeaderBytes)) != 0) return r;
  if ((r = kFxSourcePass.Connect(object, consumer)) != 0) return r;
  // The state moves after the front end has accepted the connection, so a failed call leaves it
  // unchanged and can be repeated.
  moveTo(s, withConsumer(s->state));
  return 0;
}

// Shares the consumer states with SourceConnect, so there is one consumer at a time, whichever
// interface it came by.
QxResult JumpbackConnect(void* object, void* buffer) {
  FxErrorDecorator* s = self(object);
  if (!allowedIn(states({kNothing, kSource}), s->state)) return ooc::wrongState();
  QxResult r = readable(buffer, ooc::kObjectHeaderBytes);
  if (r == 0) r = kFxJumpbackPass.Connect(object, buffer);
  if (r != 0) return r;
  moveTo(s, withConsumer(s->state));
  // Remembers which interface made the connection, because each of the two Disconnect functions
  // accepts only its own kind.
  s->consumerIsBuffer = 1;
  return 0;
}

QxResult SourceDisconnect(void* object) {
  FxErrorDecorator* s = self(object);
  if (!allowedIn(states({kConsumer, kConnected}), s->state) || s->consumerIsBuffer) return ooc::wrongState();
  const QxResult r = kFxSourcePass.Disconnect(object);
  if (r == 0) moveTo(s, withoutConsumer(s->state));
  return r;
}

QxResult JumpbackDisconnect(void* object) {
  FxErrorDecorator* s = self(object);
  if (!allowedIn(states({kConsumer, kConnected}), s->state) || !s->consumerIsBuffer) return ooc::wrongState();
  const QxResult r = kFxJumpbackPass.Disconnect(object);
  if (r != 0) return r;
  moveTo(s, withoutConsumer(s->state));
  // Without this a later direct consumer would still be taken for a buffer, and SourceDisconnect
  // would refuse to release it.
  s->consumerIsBuffer = 0;
  return 0;
}

QxResult AttachSource(void* object, void* source) {
  FxErrorDecorator* s = self(object);
  if (!allowedIn(states({kNothing, kConsumer}), s->state)) return ooc::wrongState();
  const QxResult r = kFxSinkPass.sink.AttachSource(object, source);
  if (r != 0) return r;
  // Attaching first gives state 2. Attaching after a consumer gives 3, and moveTo then clears the
  // event flags.
  moveTo(s, s->state == kNothing ? kSource : kConnected);
  s->source = source;
  return 0;
}

QxResult DetachSource(void* object, void* source) {
  FxErrorDecorator* s = self(object);
  if (!allowedIn(states({kSource, kConnected}), s->state)) return ooc::wrongState();
  // The caller must name the very pointer that AttachSource stored. Another one is refused before
  // the front end is called, and the state stays as it was.
  if (source != s->source) return qx::result(kErrOtherSource);
  const QxResult r = kFxSinkPass.sink.DetachSource(object, source);
  if (r != 0) return r;
  moveTo(s, s->state == kConnected ? kConsumer : kNothing);
  s->source = nullptr;
  return 0;
}

QxResult Start(void* object) {
  FxErrorDecorator* s = self(object);
  if (s->state != kConnected) return ooc::wrongState();
  const QxResult r = kFxSinkPass.sink.Start(object);
  if (r != 0) return r;
  // Events of an earlier run must not open the queries for the new one.
  clearEvents(s);
  s->state = kStarted;
  return 0;
}

QxResult ProcessData(void* object, const void* frame, uint32_t bytes, uint32_t* finished, FxEvent* event,
                     uint32_t* more) {
  FxErrorDecorator* s = self(object);
  if (s->state != kStarted) return ooc::wrongState();
  // Cleared before the call, so the flags describe the newest frame, even if the front end then
  // fails on it. A call with a null frame keeps the flags and can add to them.
  if (frame) clearEvents(s);
  const QxResult r = kFxSinkPass.sink.ProcessData(object, frame, bytes, finished, event, more);
  // event and finished are read only after a successful result.
  if (r != 0) return r;
  if (event->flags & kFxEventLevel) s->levelEventSeen = 1;
  if (event->flags & kFxEventSignalStatus) s->signalEventSeen = 1;
  // Set directly and not through moveTo, which would clear the flags. The level event value and
  // the signal status of the last frame can thus still be asked for after the run has ended.
  if (*finished != 0) s->state = kConnected;
  return 0;
}

QxResult Stop(void* object) {
  FxErrorDecorator* s = self(object);
  if (s->state != kStarted) return ooc::wrongState();
  const QxResult r = kFxSinkPass.sink.Stop(object);
  if (r != 0) return r;
  // A stopped run, unlike a finished one, drops its flags, so GetSignalStatus and
  // GetLevelEventValue are refused until a new frame carries the event.
  clearEvents(s);
  s->state = kConnected;
  return 0;
}

// Every entry with id 16 of the name table against the language tag, byte
// for byte; the walk stays inside the table, and an entry that does not
// fit in it makes the table unreadable.
QxResult checkNames(const uint8_t* table, uint32_t size, const uint8_t* tag) {
  const void* end = std::memchr(tag, 0, kLanguageTagBytes);
  const size_t tagLength = end ? size_t(static_cast<const uint8_t*>(end) - tag) : kLanguageTagBytes;
  for (uint32_t pos = 0; pos < size;) {
    // An entry has four bytes before its text, and the text must end with a zero inside the table.
    // BinBlock_ReadStringEntry is given no size, so this must be settled first. With 4 bytes left
    // the table is refused; with 5, the fifth must be the zero.
    if (size - pos <= 4 || !std::memchr(table + pos + 4, 0, size - pos - 4)) return qx::result(kErrUnreadableNames);
    uint32_t id = 0;
    const char* text = nullptr;
    const uint32_t entry = BinBlock_ReadStringEntry(table + pos, &id, &text);
    // Keeps pos from passing size, so the unsigned subtraction size - pos cannot wrap in the next
    // round.
    if (entry > size - pos) return qx::result(kErrUnreadableNames);
    // Lengths are compared first, so a mere prefix does not match and memcmp stays within the
    // text. Entries with other ids are stepped over.
    if (id == kBinBlockNameEntryId && (std::strlen(text) != tagLength || std::memcmp(text, tag, tagLength) != 0))
      return qx::result(kErrOtherLanguage);
    pos += entry;
  }
  return 0;
}

// The image's kind, version and language before the front end sees it.
QxResult checkImage(void* object, BinBlockReader* reader) {
  // The result 1 is nonzero, so RestoreState hands it to the caller and does not pass the image to
  // the front end.
  if (BinBlockReader_GetType(reader) != kStateImageType) return kNotStateImage;
  if (!BinBlock_IsVersionCompatible(BinBlockReader_GetVersion(reader), BinBlock_GetRequiredVersion(kStateImageType)))
    return qx::result(kErrImageVersion);
  // An image without a name table is accepted with no language check, as is any image when the
  // front end returns no tag.
  if (!BinBlockReader_HasChunk(reader, kBinBlockNameTableId)) return 0;
  void* table = nullptr;
  uint32_t size = 0;
  if (BinBlockReader_FindChunk(reader, kBinBlockNameTableId, &table, &size) != 0)
    return qx::result(kErrUnreadableNames);
  const uint8_t* tag = kFxPass.GetLanguageTag(object);
  return tag ? checkNames(static_cast<const uint8_t*>(table), size, tag) : 0;
}

QxResult RestoreState(void* object, const void* data, uint32_t bytes) {
  if (!allowedIn(kBeforeStart, self(object)->state)) return ooc::wrongState();
  // Null data is no image to examine, so it goes straight to the front end, whatever the byte
  // count.
  if (!data) return kFxPass.RestoreState(object, data, bytes);
  QxResult r = readable(data, bytes);
  if (r != 0) return r;
  BinBlockReader reader;
  // When the reader cannot be built the function leaves at once, without calling Term on it.
  if ((r = BinBlockReader_Con(&reader, data, bytes)) != 0) return r;
  r = checkImage(object, &reader);
  if (r == 0) r = kFxPass.RestoreState(object, data, bytes);
  // From here the reader is released on every path. An earlier nonzero result, including 1 for
  // another block kind, takes precedence over a failure to release.
  const QxResult released = BinBlockReader_Term(&reader);
  return r != 0 ? r : released;
}

QxResult Reset(void* object) {
  if (!allowedIn(kBeforeStart, self(object)->state)) return ooc::wrongState();
  return kFxPass.Reset(object);
}

QxResult GetLevel(void* object, int32_t* level) {
  // The level queries need a running front end, but no event flag.
  if (self(object)->state != kStarted) return ooc::wrongState();
  const QxResult r = writable(level, sizeof *level);
  return r != 0 ? r : kFxPass.GetLevel(object, level);
}

QxResult GetNoiseLevel(void* object, int32_t* level) {
  if (self(object)->state != kStarted) return ooc::wrongState();
  const QxResult r = writable(level, sizeof *level);
  return r != 0 ? r : kFxPass.GetNoiseLevel(object, level);
}

QxResult GetSignalStatus(void* object, uint32_t* status) {
  FxErrorDecorator* s = self(object);
  // State 3 is allowed too, for the time after a finished run. The flag keeps out a connected
  // front end that has not yet reported a signal status.
  if (!allowedIn(states({kConnected, kStarted}), s->state) || !s->signalEventSeen) return ooc::wrongState();
  const QxResult r = writable(status, sizeof *status);
  return r != 0 ? r : kFxPass.GetSignalStatus(object, status);
}

QxResult GetLevelEventValue(void* object, uint16_t* value) {
  FxErrorDecorator* s = self(object);
  if (!allowedIn(states({kConnected, kStarted}), s->state) || !s->levelEventSeen) return ooc::wrongState();
  const QxResult r = writable(value, sizeof *value);
  return r != 0 ? r : kFxPass.GetLevelEventValue(object, value);
}

QxResult SetLevelEstimate(void* object, uint32_t value) {
  FxErrorDecorator* s = self(object);
  if (!allowedIn(states({kConnected, kStarted}), s->state)) return ooc::wrongState();
  // The flag starts at 0 and follows SetParams alone, so gain control must have been switched on
  // through this decorator. The order of the tests decides the error: with gain control off, a
  // zero value reports kErrGainControlOff.
  if (!s->gainControlOn) return qx::result(kErrGainControlOff);
  if (value == 0) return qx::result(kErrLevelZero);
  return kFxPass.SetLevelEstimate(object, value);
}

// The accepted values of each parameter, as signed words: a set for the
// switches and the warp, a range for the others.
struct Range {
  // Both ends are inclusive.
  int64_t low, high;
};
// The id must be below kFxParamCount, because it indexes kRanges; checkParams makes sure of that
// first.
bool accepted(uint32_t id, uint32_t value) {
  // Negative settings arrive as unsigned words: 0xFFFFE3E0 becomes -7200, the lowest value that
  // the entry at index 3 accepts.
  const int32_t v = int32_t(value);
  switch (id) {
    case kFxBOSEnable:
    case kFxFarTalk: return v == 0 || v == 1;
    case kFxTrailingSilenceDetectionMode: return v >= 0 && v <= 2;
    case kFxForcedWarp: return v == 0 || v == 1 || v == 2 || v == 4 || v == 8;
    default: break;
  }
  constexpr int64_t kMax = 2147483647;
  // Indexed by parameter id, so the entries must stay in id order. The empty ones hold the place
  // of ids that the switch settles; left to the range test, such an entry would accept 0 alone. An
  // upper bound of kMax merely refuses words that are negative when signed.
  static constexpr Range kRanges[kFxParamCount] = {
      {}, {}, {0, 100}, {-7200, 1800}, {10, 400}, {0, 500}, {100, 2000}, {},
      {0, 65535}, {0, kMax}, {0, kMax}, {0, kMax}, {}, {0, 127}, {0, kMax}, {0, kMax}};
  return v >= kRanges[id].low && v <= kRanges[id].high;
}

// Walked in order; the first id above 15 or value out of its range refuses
// the whole call. The index is as wide as the count, so every pair is seen.
QxResult checkParams(const FxParam* pairs, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    if (pairs[i].id >= kFxParamCount) return qx::result(kErrParamId);
    if (!accepted(pairs[i].id, pairs[i].value)) return qx::result(kErrValue);
  }
  return 0;
}

QxResult SetParams(void* object, const FxParam* pairs, uint32_t count) {
  FxErrorDecorator* s = self(object);
  if (!allowedIn(kBeforeStart, s->state)) return ooc::wrongState();
  QxResult r = readable(pairs, size_t(count) * sizeof *pairs);
  // The pairs are walked only once their memory is known to be readable, and all of them pass
  // before any reaches the front end.
  if (r == 0) r = checkParams(pairs, count);
  if (r == 0) r = kFxPass.SetParams(object, pairs, count);
  if (r != 0) return r;
  // Updated after the front end has accepted the call. If the id occurs twice the last pair
  // counts: 1 followed by 0 leaves the flag off.
  for (uint32_t i = 0; i < count; ++i) {
    if (pairs[i].id == kFxAutomaticGainControl) s->gainControlOn = pairs[i].value != 0 ? 1 : 0;
  }
  return 0;
}

QxResult SaveState(void* object, void* buffer, uint32_t* bytes) {
  if (!allowedIn(kBeforeStart, self(object)->state)) return ooc::wrongState();
  QxResult r = 0;
  // With a buffer, *bytes is an input giving its size, so bytes must be readable before the buffer
  // is tested. With a null buffer that part is skipped and bytes need only be writable.
  if (buffer) {
    if ((r = readable(bytes, sizeof *bytes)) == 0) r = writable(buffer, *bytes);
  }
  if (r == 0) r = writable(bytes, sizeof *bytes);
  return r != 0 ? r : kFxPass.SaveState(object, buffer, bytes);
}

}  // namespace

extern "C" {

// Slots taken from the pass tables are forwarded without a check, while the others run the
// functions above. FxDecorator_GetInterface serves here too, since the interface fields belong to
// the base part.
constexpr FxDecoratorClass FxErrorDecorator_Class = {
    {sizeof(FxErrorDecorator), &FxDecorator_Class.desc, "FxErrorDecorator"},
    ooc::heapSlotsWithTerm(FxErrorDecorator_Term),
    ooc::decoratorApiSlots(FxDecorator_GetInterface),
    {RestoreState, Reset, GetLevel, GetNoiseLevel, GetSignalStatus, GetLevelEventValue, SetLevelEstimate, GetParams,
     SetParams, SaveState, kFxPass.GetLanguageTag, offsetof(FxDecorator, fxIface)},
    {{Start, ProcessData, Stop, kFxSinkPass.sink.SetFrameOffset, kFxSinkPass.sink.SetTiming, AttachSource,
      DetachSource, kFxSinkPass.sink.Notify, kFxSinkPass.sink.GetFrameFormat},
     offsetof(FxDecorator, sinkIface)},
    {JumpbackConnect, JumpbackDisconnect, offsetof(FxDecorator, jumpbackIface)},
    {SourceConnect, SourceDisconnect, offsetof(FxDecorator, sourceIface)}};

const ClassDescriptor* FxErrorDecorator_GetClass(void) { return &FxErrorDecorator_Class.desc; }

QxResult FxErrorDecorator_Con(void* object, void* inner) {
  const QxResult r = FxDecorator_Con(object, inner);
  if (r != 0) return r;
  FxErrorDecorator* s = self(object);
  // Must follow FxDecorator_Con, which installs the plain FxDecorator tables. In the other order
  // the checking tables would be overwritten.
  fedeco::useClass(&s->base, &FxErrorDecorator_Class);
  s->state = kNothing;
  s->source = nullptr;
  s->gainControlOn = s->levelEventSeen = s->signalEventSeen = s->consumerIsBuffer = 0;
  return 0;
}

QxResult FxErrorDecorator_Term(void* object) {
  // The consumer must be disconnected and the source detached first. A refused call leaves the
  // object as it was, because Decorator_Term has not run.
  if (self(object)->state != kNothing) return ooc::wrongState();
  return Decorator_Term(object);
}

}  // extern "C"

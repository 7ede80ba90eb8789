// The checking decorators of the frame-consuming stages Splitter, Spa and
// Usw: each keeps the stage's state (source attached, set up, running,
// result waiting) and lets a call through only in the states its method
// is allowed in (0x80002011 otherwise); Spa and Usw learn the frame size
// when they start and hold every frame to it.
#include <initializer_list>

#include "recognizer/api/decorators/decorator_words.h"
#include "recognizer/api/decorators/only/only_decorator_tables.h"
#include "recognizer/api/decorators/state_block_check.h"
#include "recognizer/framework/decorator_states.h"

namespace {

using namespace apideco;
using ooc::allowedIn;
using ooc::kAnyState;
using ooc::states;

// These words and kIncompatible reach the caller through checkStateBlock by way of the two word
// sets below; kParamNotSupported is answered by uswPairs for a foreign parameter id.
constexpr QxResult kOtherLanguage = 0x8000345B;
constexpr QxResult kIncompatible = 0x80003648;
constexpr QxResult kParamNotSupported = 0x80003521;

// Spa and Usw answer the same four words for a bad state block and differ just in the last flag,
// so a change to one set usually has to be weighed for the other.
constexpr StateBlockWords kSpaBlockWords{kInvalid, kIncompatible, kUnreadable, kOtherLanguage, false, false};
constexpr StateBlockWords kUswBlockWords{kInvalid, kIncompatible, kUnreadable, kOtherLanguage, false, true};

// The first argument is a plain state number, the second a set built with states(...). Both are
// uint32_t, so swapping them compiles; note that allowedIn takes them the other way round.
QxResult in(uint32_t state, uint32_t allowed) { return allowedIn(allowed, state) ? 0 : kWrongState; }

// The new state when the call succeeded.
QxResult moveOn(uint32_t* state, QxResult r, uint32_t next) {
  // A failed call leaves the state as it was, so the caller may try the same call again. The word
  // is handed back unchanged either way.
  if (r == 0) *state = next;
  return r;
}

// A frame handed to a stage with a known frame size.
QxResult frameChecks(uint32_t frameSize, const void* data, uint32_t size, const uint32_t* status, const FxEvent* event,
                     const uint32_t* last) {
  // Size and pointer must agree: with a frame size of 320, size 320 with data passes, size 0 with
  // a null pointer passes, and size 160, or size 0 with a non-null pointer, answers kInvalid. An
  // empty frame skips the readability check because there is nothing to read.
  return firstFailure([&] { return size != 0 && size != frameSize ? kInvalid : 0; },
                      [&] { return (data == nullptr) != (size == 0) ? kInvalid : 0; },
                      [&] { return size ? readable(data, size) : 0; },
                      [&] { return writable(event, sizeof *event); }, [&] { return writable(last, sizeof *last); },
                      [&] { return writable(status, sizeof *status); });
}

// A stage's run: Start allowed in `startIn`, then running until a frame
// ends it with a result waiting (status 1 or 2) or without one (3 or 4).
struct Run {
  // startIn is a set made with states(...), while the three fields after it are single state
  // numbers. Mixing the two forms would compile and silently change which calls are let through.
  uint32_t startIn;
  uint32_t running, waiting, ended;
};

// Start learns the frame size from the stage's frame format first.
QxResult startRun(void* object, uint32_t* state, uint32_t* frameSize, const Run& run, const DataSinkMethods& sink) {
  // The state is tested before the format is asked, so a refused Start leaves the remembered frame
  // size alone.
  QxResult r = in(*state, run.startIn);
  if (r != 0) return r;
  uint32_t samples = 0;
  // The size is written straight into the decorator's field, since runFrame compares later frames
  // with it. The format is asked again at each Start that passes the state test, so a size that
  // changed between two runs is picked up; the sample count is dropped.
  if ((r = sink.GetFrameFormat(object, frameSize, &samples)) != 0) return r;
  return moveOn(state, sink.Start(object), run.running);
}

// Shared by Spa and Usw, whose Run constants supply the state numbers. The state test comes first,
// as the frame size means something only after a successful startRun.
QxResult runFrame(void* object, uint32_t* state, uint32_t frameSize, const Run& run, const DataSinkMethods& sink,
                  const void* data, uint32_t size, uint32_t* status, FxEvent* event, uint32_t* last) {
  const QxResult check = firstFailure([&] { return in(*state, states({run.running})); },
                                      [&] { return frameChecks(frameSize, data, size, status, event, last); });
  if (check != 0) return check;
  const QxResult r = sink.ProcessData(object, data, size, status, event, last);
  // *status is read only after the call succeeded, and frameChecks has already tested the pointer.
  // For Spa, status 1 leads from 5 to 6 and status 3 from 5 to 4; any other status, such as 0,
  // keeps the stage running and ready for the next frame.
  if (r == 0 && (*status == 1 || *status == 2)) *state = run.waiting;
  if (r == 0 && (*status == 3 || *status == 4)) *state = run.ended;
  return r;
}

// A state written into a caller buffer with the two-call size protocol.
QxResult stateBufferChecks(const void* buffer, const uint32_t* size) {
  // The order matters: *size is dereferenced by the second and third checks, so size itself has to
  // be tested first. A null buffer passes with whatever *size holds, which is the call that asks
  // for the length; a real buffer with *size 0 answers kInvalid.
  return firstFailure([&] { return readWritable(size, sizeof *size); },
                      [&] { return buffer ? writable(buffer, *size) : 0; },
                      [&] { return buffer && *size == 0 ? kInvalid : 0; });
}

// Codes 0 to 4 pass and 5 is the first one refused. Spa and Usw use this in Notify; SplitterNotify
// hands its code on without it.
QxResult eventCode(uint32_t code) { return code <= 4 ? 0 : kInvalid; }

// The pointers themselves are compared, so a different object with equal contents does not count
// as the attached source.
QxResult sameSource(const void* remembered, const void* source) { return source == remembered ? 0 : kInvalid; }

// A state change {from, to}.
struct Move {
  uint32_t from, to;
};

// AttachSource (attach) or DetachSource of a stage: allowed in the states
// the moves start from; a detached source must be the one attached. On
// success the stage remembers or forgets the source and moves on.
QxResult sourceCall(void* object, uint32_t* state, void** remembered, void* source, bool attach,
                    std::initializer_list<Move> moves, QxResult (*call)(void*, void*)) {
  // Points into the caller's list, which lives until the caller's full expression ends and so
  // outlasts this call. It stays null when no move starts from the current state.
  const Move* move = nullptr;
  for (const Move& m : moves) {
    if (m.from == *state) move = &m;
  }
  // The checks and the call share r, so the first failure skips everything after it. Source and
  // state are written together at the end, after the inner call succeeded; a refused or failed
  // detach therefore still has its source remembered for the next try.
  QxResult r = move ? 0 : kWrongState;
  if (r == 0 && !attach) r = sameSource(*remembered, source);
  if (r == 0) r = call(object, source);
  if (r != 0) return r;
  *remembered = attach ? source : nullptr;
  *state = move->to;
  return 0;
}

// ---- Splitter: 0 nothing, 1 set up, 2 a source, 3 both, 4 running.

using onlydeco::kSplitterPass;
using onlydeco::kSplitterSinkPass;

// The object arrives as void* in each method because the interface tables hold plain function
// pointers. The cast checks nothing, so these methods belong in this class's tables alone.
SplitterErrorDecorator* splitter(void* object) { return static_cast<SplitterErrorDecorator*>(object); }

// Counts A and B of Splitter methods 3 and 4.
QxResult splitterCounts(void* object, uint16_t* a, uint16_t* b) {
  *a = *b = 0;
  // Both counts are zeroed first and then asked of the inner splitter, B only when A succeeded.
  // The decorator keeps no copy, so TearDown and GetFrameFormat work with current numbers.
  const QxResult r = kSplitterPass.GetCountA(object, a);
  return r != 0 ? r : kSplitterPass.GetCountB(object, b);
}

// May be called repeatedly: it is allowed again once set up, and then changes no state. The record
// must have 12 readable bytes.
QxResult SplitterSetUp(void* object, const void* record) {
  SplitterErrorDecorator* s = splitter(object);
  const QxResult check = firstFailure([&] { return in(s->state, states({0, 1, 2, 3})); },
                                      [&] { return readable(record, 12); });
  if (check != 0) return check;
  const QxResult r = kSplitterPass.SetUp(object, record);
  // Adds the set-up part and keeps the source part: 0 becomes 1 and 2 becomes 3, while 1 and 3
  // stay as they are.
  return moveOn(&s->state, r, s->state == 0 ? 1 : s->state == 2 ? 3 : s->state);
}

// The counterpart of SetUp, which may have been called more than once; one successful call
// therefore need not end the set-up state. The inner splitter's two counts decide that.
QxResult SplitterTearDown(void* object, const void* record) {
  SplitterErrorDecorator* s = splitter(object);
  const QxResult check =
      firstFailure([&] { return in(s->state, states({1, 3})); }, [&] { return readable(record, 12); });
  if (check != 0) return check;
  QxResult r = kSplitterPass.TearDown(object, record);
  if (r != 0) return r;
  uint16_t a, b;
  if ((r = splitterCounts(object, &a, &b)) != 0) return r;
  // With A at 2 and B at 1 the stage stays set up. Once the counts are equal the set-up part is
  // dropped and the source part kept: 3 becomes 2, and 1 becomes 0, the state in which the
  // decorator can be deleted.
  if (a == b) s->state = s->state == 3 ? 2 : 0;
  return 0;
}

// Needs both a set-up and a source, hence state 3 alone. The inner stage must also be able to name
// its frame format: if that query fails, its word is answered and Start is not reached.
QxResult SplitterStart(void* object) {
  SplitterErrorDecorator* s = splitter(object);
  QxResult r = in(s->state, states({3}));
  if (r != 0) return r;
  uint32_t bytes = 0, samples = 0;
  if ((r = kSplitterSinkPass.sink.GetFrameFormat(object, &bytes, &samples)) != 0) return r;
  return moveOn(&s->state, kSplitterSinkPass.sink.Start(object), 4);
}

// Unlike runFrame this holds the data to no frame size: with a nonzero size that many bytes must
// be readable, and with size 0 the data pointer is not looked at.
QxResult SplitterProcessData(void* object, const void* data, uint32_t size, uint32_t* status, FxEvent* event,
                             uint32_t* last) {
  SplitterErrorDecorator* s = splitter(object);
  const QxResult check = firstFailure([&] { return in(s->state, states({4})); },
                                      [&] { return size ? readable(data, size) : 0; },
                                      [&] { return writable(status, sizeof *status); },
                                      [&] { return writable(event, sizeof *event); },
                                      [&] { return writable(last, sizeof *last); });
  if (check != 0) return check;
  const QxResult r = kSplitterSinkPass.sink.ProcessData(object, data, size, status, event, last);
  // The splitter has no state for a waiting result, so every nonzero status ends the run and
  // returns it to 3, from which it can be started again or detached. Status 0 keeps it at 4.
  if (r == 0 && *status != 0) s->state = 3;
  return r;
}

// The stage counts as stopped before the call goes on, whatever it answers.
QxResult SplitterStop(void* object) {
  SplitterErrorDecorator* s = splitter(object);
  const QxResult r = in(s->state, states({4}));
  if (r != 0) return r;
  // Set up and source attached are both still true after a run, so 3 is the state to return to,
  // and Start is allowed again at once.
  s->state = 3;
  return kSplitterSinkPass.sink.Stop(object);
}

QxResult SplitterSetFrameOffset(void* object, uint32_t frame) {
  return thenCall(in(splitter(object)->state, states({4})),
                  [&] { return kSplitterSinkPass.sink.SetFrameOffset(object, frame); });
}

QxResult SplitterAttach(void* object, void* source) {
  SplitterErrorDecorator* s = splitter(object);
  // From 0 the splitter moves to 2 and from 1 to 3, so set-up and attaching may come in either
  // order. States 2 and 3 have no move, which refuses a second source until the first is detached.
  return sourceCall(object, &s->state, &s->source, source, true, {{0, 2}, {1, 3}}, kSplitterSinkPass.sink.AttachSource);
}

QxResult SplitterDetach(void* object, void* source) {
  SplitterErrorDecorator* s = splitter(object);
  // The mirror of attaching: 2 goes back to 0 and 3 to 1. State 4 has no move, so a running
  // splitter must be stopped before its source is taken away.
  return sourceCall(object, &s->state, &s->source, source, false, {{2, 0}, {3, 1}},
                    kSplitterSinkPass.sink.DetachSource);
}

QxResult SplitterNotify(void* object, uint32_t code) {
  return thenCall(in(splitter(object)->state, states({4})),
                  [&] { return kSplitterSinkPass.sink.Notify(object, code); });
}

// The frame format can be asked only while count B is below count A.
QxResult SplitterGetFrameFormat(void* object, uint32_t* format, uint32_t* second) {
  QxResult r = writable(format, sizeof *format);
  if (r != 0) return r;
  uint16_t a, b;
  if ((r = splitterCounts(object, &a, &b)) != 0) return r;
  // With A at 2 and B at 1 the question is passed on; with both at 1 it answers kWrongState. The
  // test uses the counts and not the decorator's state.
  if (b >= a) return kWrongState;
  return kSplitterSinkPass.sink.GetFrameFormat(object, format, second);
}

// ---- Spa: 1 idle, 2 a source, 3 set up, 4 ready, 5 running, 6 a result
// waiting (0 while being made).

using onlydeco::kSpaPass;
using onlydeco::kSpaSinkPass;

SpaErrorDecorator* spa(void* object) { return static_cast<SpaErrorDecorator*>(object); }

// Leaves out 5 and 6, so state blocks, items and queries are refused both during a run and while
// its result still waits to be taken or discarded.
constexpr uint32_t kSpaNotBusy = states({0, 1, 2, 3, 4});
// Starts from 4 and runs in 5. A result waits in 6, and a run without one falls back to 4, still
// set up and with its source.
constexpr Run kSpaRun{states({4}), 5, 6, 4};

QxResult SpaSetUp(void* object, const uint32_t* value) {
  SpaErrorDecorator* s = spa(object);
  const QxResult check =
      firstFailure([&] { return in(s->state, states({1, 2})); }, [&] { return readable(value, sizeof *value); });
  // From 1 the stage goes to 3, from 2 to 4, so the source may be attached before or after.
  // Neither 3 nor 4 admits SetUp, which makes a TearDown necessary between two set-ups.
  return thenCall(check, [&] { return moveOn(&s->state, kSpaPass.SetUp(object, value), s->state == 1 ? 3 : 4); });
}

QxResult SpaTearDown(void* object) {
  SpaErrorDecorator* s = spa(object);
  // Undoes SetUp alone: 4 becomes 2, where the source stays attached, and 3 becomes 1.
  return thenCall(in(s->state, states({3, 4})),
                  [&] { return moveOn(&s->state, kSpaPass.TearDown(object), s->state == 4 ? 2 : 1); });
}

QxResult SpaSetStateBlock(void* object, const void* data, uint32_t size) {
  return thenCall(in(spa(object)->state, kSpaNotBusy), [&] {
    // The inner calls go in as lambdas, which leaves making them to checkStateBlock. They use the
    // pass table directly, so they do not run through this decorator's own state tests again.
    return checkStateBlock(
        data, size, kSpaBlockWords, [&] { return kSpaPass.GetLanguageName(object, 0); },
        [&] { return kSpaPass.SetStateBlock(object, data, size); });
  });
}

QxResult SpaGetStateBlock(void* object, void* buffer, uint32_t* size) {
  const QxResult check = firstFailure([&] { return in(spa(object)->state, kSpaNotBusy); },
                                      [&] { return stateBufferChecks(buffer, size); });
  return thenCall(check, [&] { return kSpaPass.GetStateBlock(object, buffer, size); });
}

QxResult SpaTakeResult(void* object, uint32_t* out) {
  SpaErrorDecorator* s = spa(object);
  const QxResult check =
      firstFailure([&] { return in(s->state, states({6})); }, [&] { return writable(out, sizeof *out); });
  // Taking the result returns the stage to 4, ready for another Start. If the inner call fails the
  // result still counts as waiting and can be taken or discarded later.
  return thenCall(check, [&] { return moveOn(&s->state, kSpaPass.TakeResult(object, out), 4); });
}

QxResult SpaDiscardResult(void* object) {
  SpaErrorDecorator* s = spa(object);
  return thenCall(in(s->state, states({6})), [&] { return moveOn(&s->state, kSpaPass.DiscardResult(object), 4); });
}

// Hands out an item and counts it. SpaErrorDecorator_Term refuses while the count is above 0, so a
// successful call here has to be matched by a ReleaseItem.
QxResult SpaGetItem(void* object, uint32_t* first, uint32_t* second) {
  SpaErrorDecorator* s = spa(object);
  const QxResult check = firstFailure([&] { return in(s->state, kSpaNotBusy); },
                                      [&] { return writable(second, sizeof *second); },
                                      [&] { return writable(first, sizeof *first); });
  if (check != 0) return check;
  *first = *second = 0;
  // Both outputs were cleared just before, after their pointers passed the checks, so a failing
  // call that writes nothing leaves zeros for the caller.
  const QxResult r = kSpaPass.GetItem(object, first, second);
  if (r == 0) ++s->outstanding;
  return r;
}

// An item given back beyond those handed out leaves the count at 0, so
// the decorator can still be deleted.
QxResult SpaReleaseItem(void* object, const void* item) {
  SpaErrorDecorator* s = spa(object);
  const QxResult check =
      firstFailure([&] { return in(s->state, kSpaNotBusy); }, [&] { return readable(item, sizeof(uint32_t)); });
  if (check != 0) return check;
  const QxResult r = kSpaPass.ReleaseItem(object, item);
  // Two items handed out and one given back leave 1, which still blocks deletion. The count is
  // unsigned, so without the test for 0 an extra release would wrap it to 0xFFFFFFFF and block
  // deletion for good.
  if (r == 0 && s->outstanding) --s->outstanding;
  return r;
}

QxResult SpaQuery(void* object, uint32_t* out) {
  const QxResult check =
      firstFailure([&] { return in(spa(object)->state, kSpaNotBusy); }, [&] { return writable(out, sizeof *out); });
  return thenCall(check, [&] { return kSpaPass.Query(object, out); });
}

QxResult SpaStart(void* object) {
  SpaErrorDecorator* s = spa(object);
  return startRun(object, &s->state, &s->frameSize, kSpaRun, kSpaSinkPass.sink);
}

QxResult SpaProcessData(void* object, const void* data, uint32_t size, uint32_t* status, FxEvent* event,
                        uint32_t* last) {
  SpaErrorDecorator* s = spa(object);
  return runFrame(object, &s->state, s->frameSize, kSpaRun, kSpaSinkPass.sink, data, size, status, event, last);
}

QxResult SpaStop(void* object) {
  SpaErrorDecorator* s = spa(object);
  // The state leaves 5 only when the inner Stop succeeded, so a failed Stop may be repeated.
  // SplitterStop differs here: it changes its state beforehand.
  return thenCall(in(s->state, states({5})), [&] { return moveOn(&s->state, kSpaSinkPass.sink.Stop(object), 4); });
}

QxResult SpaAttach(void* object, void* source) {
  SpaErrorDecorator* s = spa(object);
  // 1 becomes 2 and 3 becomes 4. Only 4 lets Start through, so it takes a source and a set-up, in
  // whichever order they came.
  return sourceCall(object, &s->state, &s->source, source, true, {{1, 2}, {3, 4}}, kSpaSinkPass.sink.AttachSource);
}

QxResult SpaDetach(void* object, void* source) {
  SpaErrorDecorator* s = spa(object);
  // Not allowed in 5 or 6: a run must be over and its result taken or discarded before the source
  // can go.
  return sourceCall(object, &s->state, &s->source, source, false, {{2, 1}, {4, 3}}, kSpaSinkPass.sink.DetachSource);
}

QxResult SpaNotify(void* object, uint32_t code) {
  const QxResult check = firstFailure([&] { return in(spa(object)->state, states({5})); },
                                      [&] { return eventCode(code); });
  return thenCall(check, [&] { return kSpaSinkPass.sink.Notify(object, code); });
}

QxResult SpaGetFrameFormat(void* object, uint32_t* format, uint32_t* second) {
  // Clearing bit 0 takes state 0 out of the set and leaves the others, so the format can be asked
  // even during a run or with a result waiting.
  const QxResult check = firstFailure([&] { return in(spa(object)->state, kAnyState & ~1u); },
                                      [&] { return writable(format, sizeof *format); });
  return thenCall(check, [&] { return kSpaSinkPass.sink.GetFrameFormat(object, format, second); });
}

// ---- Usw: 0 no source, 1 a source (idle), 2 running, 3 a result waiting,
// 4 the result taken.

using onlydeco::kUswPass;
using onlydeco::kUswSinkPass;

UswErrorDecorator* usw(void* object) { return static_cast<UswErrorDecorator*>(object); }

// Leaves out 2 and 3, running and result waiting. State 4 counts as not busy: a result already
// taken does not stand in the way of new parameters or another state block.
constexpr uint32_t kUswNotBusy = states({0, 1, 4});
// Starts from 1 or 4, so a taken result need not be cleared before the next run. A run without a
// result ends in 1.
constexpr Run kUswRun{states({1, 4}), 2, 3, 1};

QxResult UswGetParams(void* object, DecoPair* pairs, uint32_t count) {
  const QxResult check = firstFailure([&] { return in(usw(object)->state, kUswNotBusy); },
                                      [&] { return count ? 0 : kInvalid; },
                                      [&] { return readWritable(pairs, size_t(count) * sizeof *pairs); });
  return thenCall(check, [&] { return kUswPass.GetParams(object, pairs, count); });
}

// Only parameter 0, with values from 100 to 500.
QxResult uswPairs(const DecoPair* pairs, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    // The id is judged before the value, and the first bad pair decides the answer: id 1 with
    // value 50 answers kParamNotSupported, id 0 with value 99 or 501 answers kBadIndex, while 100
    // and 500 both pass. The whole list is checked before the inner stage sees it.
    if (pairs[i].id != 0) return kParamNotSupported;
    if (pairs[i].value < 100 || pairs[i].value > 500) return kBadIndex;
  }
  return 0;
}

QxResult UswSetParams(void* object, const DecoPair* pairs, uint32_t count) {
  const QxResult check = firstFailure([&] { return in(usw(object)->state, kUswNotBusy); },
                                      [&] { return count ? 0 : kInvalid; },
                                      [&] { return readable(pairs, size_t(count) * sizeof *pairs); },
                                      [&] { return uswPairs(pairs, count); });
  return thenCall(check, [&] { return kUswPass.SetParams(object, pairs, count); });
}

QxResult UswSetStateBlock(void* object, const void* data, uint32_t size) {
  return thenCall(in(usw(object)->state, kUswNotBusy), [&] {
    return checkStateBlock(
        data, size, kUswBlockWords, [&] { return kUswPass.GetLanguageName(object, 0); },
        [&] { return kUswPass.SetStateBlock(object, data, size); });
  });
}

QxResult UswGetStateBlock(void* object, void* buffer, uint32_t* size) {
  const QxResult check = firstFailure([&] { return in(usw(object)->state, kUswNotBusy); },
                                      [&] { return stateBufferChecks(buffer, size); });
  return thenCall(check, [&] { return kUswPass.GetStateBlock(object, buffer, size); });
}

QxResult UswTakeResult(void* object, uint32_t* out) {
  UswErrorDecorator* s = usw(object);
  const QxResult check =
      firstFailure([&] { return in(s->state, states({3})); }, [&] { return writable(out, sizeof *out); });
  if (check != 0) return check;
  const QxResult r = kUswPass.TakeResult(object, out);
  // *out is read only when the call succeeded. A value of 2 sends the stage back to 1, where
  // QueryResult and the element calls are refused; other values lead to 4, which allows them. On
  // failure moveOn keeps state 3, whatever next state was computed.
  return moveOn(&s->state, r, r == 0 && *out == 2 ? 1 : 4);
}

QxResult UswDiscardResult(void* object) {
  UswErrorDecorator* s = usw(object);
  // Goes to 1 and not to 4, because after a discard there is no taken result to query.
  return thenCall(in(s->state, states({3})), [&] { return moveOn(&s->state, kUswPass.DiscardResult(object), 1); });
}

QxResult UswQueryResult(void* object, const void* item) {
  const QxResult check = firstFailure([&] { return in(usw(object)->state, states({4})); },
                                      [&] { return readable(item, sizeof(uint32_t)); });
  return thenCall(check, [&] { return kUswPass.QueryResult(object, item); });
}

QxResult UswSetRecord(void* object, const void* record) {
  // Has no state test, so it is let through even during a run; what is checked is that 32 bytes of
  // the record can be read.
  return thenCall(readable(record, 32), [&] { return kUswPass.SetRecord(object, record); });
}

// Element is the byte size of one array entry and Method the interface field to call, so one body
// serves both element methods. With Element 12 and a count of 3, 36 bytes must be readable. The
// pairing of size and method is made in the class table below and must match there.
template <size_t Element, auto Method>
QxResult UswElements(void* object, uintptr_t first, const void* array, uint32_t count, uint32_t* out) {
  const QxResult check = firstFailure([&] { return in(usw(object)->state, states({4})); },
                                      [&] { return readable(array, size_t(count) * Element); },
                                      [&] { return writable(out, sizeof *out); });
  return thenCall(check, [&] { return (kUswPass.*Method)(object, first, array, count, out); });
}

QxResult UswStart(void* object) {
  UswErrorDecorator* s = usw(object);
  return startRun(object, &s->state, &s->frameSize, kUswRun, kUswSinkPass.sink);
}

QxResult UswProcessData(void* object, const void* data, uint32_t size, uint32_t* status, FxEvent* event,
                        uint32_t* last) {
  UswErrorDecorator* s = usw(object);
  return runFrame(object, &s->state, s->frameSize, kUswRun, kUswSinkPass.sink, data, size, status, event, last);
}

QxResult UswStop(void* object) {
  UswErrorDecorator* s = usw(object);
  return thenCall(in(s->state, states({2})), [&] { return moveOn(&s->state, kUswSinkPass.sink.Stop(object), 1); });
}

QxResult UswSetFrameOffset(void* object, uint32_t frame) {
  return thenCall(in(usw(object)->state, states({2})), [&] { return kUswSinkPass.sink.SetFrameOffset(object, frame); });
}

QxResult UswAttach(void* object, void* source) {
  UswErrorDecorator* s = usw(object);
  // State 0 is the one starting point, so a second source is refused until the first is detached.
  return sourceCall(object, &s->state, &s->source, source, true, {{0, 1}}, kUswSinkPass.sink.AttachSource);
}

QxResult UswDetach(void* object, void* source) {
  UswErrorDecorator* s = usw(object);
  // A source may also be detached in 4. That gives up access to the taken result, because state 0
  // no longer admits QueryResult or the element calls.
  return sourceCall(object, &s->state, &s->source, source, false, {{1, 0}, {4, 0}}, kUswSinkPass.sink.DetachSource);
}

QxResult UswNotify(void* object, uint32_t code) {
  const QxResult check = firstFailure([&] { return in(usw(object)->state, states({2})); },
                                      [&] { return eventCode(code); });
  return thenCall(check, [&] { return kUswSinkPass.sink.Notify(object, code); });
}

// Allowed in all states, unlike Spa's version, and it requires both output pointers to be
// writable.
QxResult UswGetFrameFormat(void* object, uint32_t* first, uint32_t* second) {
  const QxResult check =
      firstFailure([&] { return writable(first, sizeof *first); }, [&] { return writable(second, sizeof *second); });
  return thenCall(check, [&] { return kUswSinkPass.sink.GetFrameFormat(object, first, second); });
}

}  // namespace

extern "C" {

// The initializers are positional, so they must follow the field order of the interface structs.
// Entries taken from the pass tables, here the two counts and SetTiming, go to the inner splitter
// unchecked. The offsets name the interface fields of the base SplitterDecorator.
constexpr SplitterDecoratorClass SplitterErrorDecorator_Class = {
    {sizeof(SplitterErrorDecorator), &SplitterDecorator_Class.desc, "SplitterErrorDecorator"},
    ooc::heapSlotsWithTerm(SplitterErrorDecorator_Term),
    ooc::decoratorApiSlots(SplitterDecorator_GetInterface),
    {SplitterSetUp, SplitterTearDown, kSplitterPass.GetCountA, kSplitterPass.GetCountB,
     offsetof(SplitterDecorator, splitterIface)},
    {{SplitterStart, SplitterProcessData, SplitterStop, SplitterSetFrameOffset, kSplitterSinkPass.sink.SetTiming,
      SplitterAttach, SplitterDetach, SplitterNotify, SplitterGetFrameFormat},
     offsetof(SplitterDecorator, sinkIface)}};

// GetLanguageName, SetFrameOffset and SetTiming come from the pass tables and are forwarded in
// every state; the other entries are the checking functions above.
constexpr SpaDecoratorClass SpaErrorDecorator_Class = {
    {sizeof(SpaErrorDecorator), &SpaDecorator_Class.desc, "SpaErrorDecorator"},
    ooc::heapSlotsWithTerm(SpaErrorDecorator_Term),
    ooc::decoratorApiSlots(SpaDecorator_GetInterface),
    {SpaSetUp, SpaTearDown, SpaSetStateBlock, SpaGetStateBlock, SpaTakeResult, SpaDiscardResult, SpaGetItem,
     SpaReleaseItem, SpaQuery, kSpaPass.GetLanguageName, offsetof(SpaDecorator, spaIface)},
    {{SpaStart, SpaProcessData, SpaStop, kSpaSinkPass.sink.SetFrameOffset, kSpaSinkPass.sink.SetTiming, SpaAttach,
      SpaDetach, SpaNotify, SpaGetFrameFormat},
     offsetof(SpaDecorator, sinkIface)}};

constexpr UswDecoratorClass UswErrorDecorator_Class = {
    {sizeof(UswErrorDecorator), &UswDecorator_Class.desc, "UswErrorDecorator"},
    ooc::heapSlotsWithTerm(UswErrorDecorator_Term),
    ooc::decoratorApiSlots(UswDecorator_GetInterface),
    {UswGetParams, UswSetParams, UswSetStateBlock, UswGetStateBlock, UswTakeResult, UswDiscardResult, UswQueryResult,
     UswSetRecord, UswElements<12, &UswIface::ResultElements>, kUswPass.GetLanguageName,
     UswElements<16, &UswIface::ResultElementsEx>, offsetof(UswDecorator, uswIface)},
    {{UswStart, UswProcessData, UswStop, UswSetFrameOffset, kUswSinkPass.sink.SetTiming, UswAttach, UswDetach,
      UswNotify, UswGetFrameFormat},
     offsetof(UswDecorator, sinkIface)}};

const ClassDescriptor* SplitterErrorDecorator_GetClass(void) { return &SplitterErrorDecorator_Class.desc; }
const ClassDescriptor* SpaErrorDecorator_GetClass(void) { return &SpaErrorDecorator_Class.desc; }
const ClassDescriptor* UswErrorDecorator_GetClass(void) { return &UswErrorDecorator_Class.desc; }

QxResult SplitterErrorDecorator_Con(void* object, void* inner) {
  const QxResult r =
      onlydeco::derive<SplitterDecorator>(object, inner, SplitterDecorator_Con, &SplitterErrorDecorator_Class);
  // Written even when derive failed, so that Term finds a defined state. State 0 is the one Term
  // accepts.
  splitter(object)->state = 0;
  splitter(object)->source = nullptr;
  return r;
}

QxResult SpaErrorDecorator_Con(void* object, void* inner) {
  const QxResult r = onlydeco::derive<SpaDecorator>(object, inner, SpaDecorator_Con, &SpaErrorDecorator_Class);
  SpaErrorDecorator* s = spa(object);
  s->source = nullptr;
  // State 1 is where SetUp and AttachSource begin. After a failed construction the state is 0, in
  // which neither of them nor Start is allowed.
  s->state = r == 0 ? 1 : 0;
  s->frameSize = 0;
  s->outstanding = 0;
  return r;
}

QxResult UswErrorDecorator_Con(void* object, void* inner) {
  const QxResult r = onlydeco::derive<UswDecorator>(object, inner, UswDecorator_Con, &UswErrorDecorator_Class);
  UswErrorDecorator* s = usw(object);
  s->source = nullptr;
  s->state = 0;
  // A placeholder until the first Start fills it in; frames are refused before that because the
  // stage is not running.
  s->frameSize = 0;
  return r;
}

QxResult SplitterErrorDecorator_Term(void* object) {
  // Deletion needs state 0, so the caller must first stop the run, detach the source and tear down
  // until the counts are equal. A refusal leaves the decorator usable.
  return thenCall(in(splitter(object)->state, states({0})), [&] { return Decorator_Term(object); });
}

QxResult SpaErrorDecorator_Term(void* object) {
  SpaErrorDecorator* s = spa(object);
  // Two separate conditions: the stage must be idle at 1, without source or set-up, and the items
  // handed out must all be back. The state is judged first, so kOutstanding appears only for an
  // idle stage.
  const QxResult check = firstFailure([&] { return in(s->state, states({1})); },
                                      [&] { return s->outstanding ? kOutstanding : 0; });
  return thenCall(check, [&] { return Decorator_Term(object); });
}

QxResult UswErrorDecorator_Term(void* object) {
  // State 0 means no source, so a detach has to come first; a waiting result must be taken or
  // discarded before that detach is allowed.
  return thenCall(in(usw(object)->state, states({0})), [&] { return Decorator_Term(object); });
}

}  // extern "C"

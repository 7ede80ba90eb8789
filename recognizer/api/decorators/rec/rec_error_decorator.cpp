// RecErrorDecorator: the recognizer's calling protocol. Each checked method
// tests the state bits and its pointers first; the bits change only after
// the recognizer took the call.
#include <initializer_list>

#include "recognizer/api/api_ids.h"
#include "recognizer/api/decorators/rec/rec_decorator_tables.h"
#include "recognizer/api/decorators/state_block_check.h"
#include "recognizer/framework/decorator_checks.h"

namespace {

using recdeco::kNotifyPass;
using recdeco::kRecPass;
using recdeco::kSinkPass;
using ooc::readable;
using ooc::writable;

// Guards a recognizer behind three interfaces (recognizer calls, audio sink, rule notifications)
// with one shared word of state bits. SetContext and the rule calls set the Context and Rules bits
// that Start demands. Start sets Running, under which ProcessData and Stop are accepted and
// configuration calls are refused. ProcessData and Notify set the Result bit that GetResult and
// GetResultEx demand. Term is refused until the run, the source and the context are gone, so a
// caller has to stop, detach and release first.
constexpr QxResult kNull = qx::result(0x85F02006);
constexpr QxResult kInvalid = qx::result(0x85F02007);
constexpr QxResult kWrongState = qx::result(0x85F02011);
constexpr QxResult kBadValue = qx::result(0x85F02012);
constexpr QxResult kBadEvent = 0x85F02100;
constexpr QxResult kNoContext = 0x85F03634;
constexpr QxResult kContextAttached = 0x85F03637;
constexpr QxResult kNoRules = 0x85F03525;

constexpr apideco::StateBlockWords kBlockWords{kInvalid, 0x85F03648, 0x85F02100, 0x85F0345B, true, false};

RecErrorDecorator* self(void* object) { return static_cast<RecErrorDecorator*>(object); }

// The bits that must be set, each with its own word, and those that must be clear.
struct Need {
  // The default word lets a caller write {{kRecStateContext}} where the general wrong-state answer
  // will do, and name a second value where a more specific one is wanted.
  uint32_t bit;
  QxResult word = kWrongState;
};

// The list order decides the answer, since the first missing bit wins. Commit with neither context
// nor rules returns kNoContext, not kNoRules.
QxResult needs(const RecErrorDecorator* s, std::initializer_list<Need> bits) {
  for (const Need& n : bits) {
    if (!(s->state & n.bit)) return n.word;
  }
  return 0;
}
// One set bit out of the mask is enough to refuse, so Term can test three conditions in one call.
QxResult refusedWhen(const RecErrorDecorator* s, uint32_t bits, QxResult word = kWrongState) {
  return (s->state & bits) ? word : 0;
}

// The inner result; on success the bits change.
QxResult update(RecErrorDecorator* s, QxResult r, uint32_t set, uint32_t clear) {
  // Clearing comes after setting, so a bit named in both masks ends up clear. A failed inner call
  // leaves the state as it was, and the caller may retry.
  if (r == 0) s->state = (s->state | set) & ~clear;
  return r;
}

QxResult GetResultEx(void* object, const void* source, void** result) {
  const QxResult r = needs(self(object), {{kRecStateContext}, {kRecStateRules}, {kRecStateResult}});
  return r != 0 ? r : kRecPass.GetResultEx(object, source, result);
}

// SetContext compares this answer with the presence of the argument. Modes 2, 4 and 5 must bring
// one, and the other modes must not: mode 4 with null and mode 0 with a pointer both give
// kBadValue.
bool needsModeArgument(uint32_t mode) { return mode == 2 || mode == 4 || mode == 5; }

QxResult SetContext(void* object, void* context, const uint32_t* rules, uint32_t mode, const void* argument) {
  RecErrorDecorator* s = self(object);
  // An attached context is reported ahead of a run in progress, so a second SetContext during a
  // run gives kContextAttached. The old context has to go through ReleaseContext first.
  QxResult r = refusedWhen(s, kRecStateContext, kContextAttached);
  if (r == 0) r = refusedWhen(s, kRecStateRunning);
  if (r == 0 && needsModeArgument(mode) != (argument != nullptr)) r = kBadValue;
  if (r != 0) return r;
  r = kRecPass.SetContext(object, context, rules, mode, argument);
  // SetActiveRules works without a context and may have set the Rules bit already. A context
  // attached without a rule list clears it again, so rules must be activated once more before
  // Commit or Start.
  return rules ? update(s, r, kRecStateContext | kRecStateRules, 0) : update(s, r, kRecStateContext, kRecStateRules);
}

QxResult ReleaseContext(void* object) {
  RecErrorDecorator* s = self(object);
  QxResult r = needs(s, {{kRecStateContext, kNoContext}});
  if (r == 0) r = refusedWhen(s, kRecStateRunning);
  // The rules go with the context: both bits are cleared together, and a context attached later
  // starts from its own rule list.
  return r != 0 ? r : update(s, kRecPass.ReleaseContext(object), 0, kRecStateContext | kRecStateRules);
}

QxResult SetStateBlock(void* object, const void* block, uint32_t size) {
  const QxResult r = refusedWhen(self(object), kRecStateRunning);
  if (r != 0) return r;
  // The two callbacks reach the inner recognizer directly. The running test has to come before
  // this point because checkStateBlock is given no access to the state bits.
  return apideco::checkStateBlock(
      block, size, kBlockWords, [&] { return kRecPass.GetLanguageName(object); },
      [&] { return kRecPass.SetStateBlock(object, block, size); });
}

// A missing context gives the general kWrongState here, while ReleaseContext, Commit and Start
// answer kNoContext for the same condition.
QxResult GetContext(void* object, void** context) {
  const QxResult r = needs(self(object), {{kRecStateContext}});
  return r != 0 ? r : kRecPass.GetContext(object, context);
}

// Tests run in a fixed order: a run in progress, an empty list, then the array itself. A zero
// count is therefore kInvalid even when pairs is null. With filled set the array must be writable
// as well as readable, because the inner call stores values into the pairs it reads.
QxResult pairsCheck(const RecErrorDecorator* s, const RecParam* pairs, uint32_t count, bool filled) {
  QxResult r = refusedWhen(s, kRecStateRunning);
  if (r == 0 && count == 0) r = kInvalid;
  if (r == 0) r = filled ? ooc::readWritable(pairs, size_t(count) * sizeof *pairs) : readable(pairs, size_t(count) * sizeof *pairs);
  return r;
}

QxResult GetParams(void* object, RecParam* pairs, uint32_t count) {
  const QxResult r = pairsCheck(self(object), pairs, count, true);
  return r != 0 ? r : kRecPass.GetParams(object, pairs, count);
}

QxResult SetParams(void* object, const RecParam* pairs, uint32_t count) {
  const QxResult r = pairsCheck(self(object), pairs, count, false);
  return r != 0 ? r : kRecPass.SetParams(object, pairs, count);
}

QxResult Commit(void* object) {
  RecErrorDecorator* s = self(object);
  QxResult r = needs(s, {{kRecStateContext, kNoContext}, {kRecStateRules, kNoRules}});
  if (r == 0) r = refusedWhen(s, kRecStateRunning);
  return r != 0 ? r : kRecPass.Commit(object);
}

QxResult GetActiveParams(void* object, RecParam* pairs, uint32_t count) {
  RecErrorDecorator* s = self(object);
  // The array is judged before the context and the rules, so a zero count without a context gives
  // kInvalid rather than kNoContext.
  QxResult r = pairsCheck(s, pairs, count, false);
  if (r == 0) r = needs(s, {{kRecStateContext, kNoContext}, {kRecStateRules, kNoRules}});
  return r != 0 ? r : kRecPass.GetActiveParams(object, pairs, count);
}

QxResult GetStateBlock(void* object, void* buffer, uint32_t* size) {
  QxResult r = refusedWhen(self(object), kRecStateRunning);
  if (r == 0 && !size) r = kNull;
  // A null buffer skips this line, so a caller can pass only size. With a buffer, *size must state
  // a nonzero length. The null test on size has to stay above, as this line dereferences it.
  if (r == 0 && buffer) r = *size == 0 ? kInvalid : readable(buffer, *size);
  return r != 0 ? r : kRecPass.GetStateBlock(object, buffer, size);
}

QxResult SetActiveRules(void* object, const uint32_t* ids, uint32_t count) {
  const QxResult r = readable(ids, size_t(count) * sizeof *ids);
  // No state bit is required, so rules can be activated before a context is attached and also
  // during a run. The bit follows the success of the call, not the value of count.
  return r != 0 ? r : update(self(object), kRecPass.SetActiveRules(object, ids, count), kRecStateRules, 0);
}

QxResult GetActiveRules(void* object, uint32_t** ids, uint32_t* count) {
  QxResult r = readable(ids, sizeof *ids);
  if (r == 0) r = readable(count, sizeof *count);
  return r != 0 ? r : kRecPass.GetActiveRules(object, ids, count);
}

QxResult FreeRuleIds(void* object, uint32_t* ids) {
  // Only the first id is probed, because the length of the list is not passed in.
  const QxResult r = readable(ids, sizeof *ids);
  return r != 0 ? r : kRecPass.FreeRuleIds(object, ids);
}

QxResult GetResult(void* object, void** result) {
  // The Result bit comes from ProcessData or from Notify with code 2, and the next successful
  // Start clears it. A result therefore stays available after Stop, as long as the context and the
  // rules remain.
  const QxResult r = needs(self(object), {{kRecStateContext}, {kRecStateRules}, {kRecStateResult}});
  return r != 0 ? r : kRecPass.GetResult(object, result);
}

QxResult Reserved17(void* object, uintptr_t a, uintptr_t b, uintptr_t c, uintptr_t d, uintptr_t e, uintptr_t f,
                    uintptr_t* out) {
  RecErrorDecorator* s = self(object);
  QxResult r = needs(s, {{kRecStateContext}, {kRecStateRules, kNoRules}});
  if (r == 0) r = refusedWhen(s, kRecStateRunning);
  // Start sets started on its first success and Stop leaves it set. Together with the running test
  // above, this accepts the call only between runs, after at least one has begun.
  if (r == 0 && !s->started) r = kWrongState;
  return r != 0 ? r : kRecPass.Reserved17(object, a, b, c, d, e, f, out);
}

QxResult GetContextBlob(void* object, uint32_t names, uint32_t values, void** blob, uint32_t* size) {
  const QxResult r = writable(size, sizeof *size);
  return r != 0 ? r : kRecPass.GetContextBlob(object, names, values, blob, size);
}

QxResult FreeContextBlob(void* object, void* blob) {
  const QxResult r = readable(blob, 4);
  return r != 0 ? r : kRecPass.FreeContextBlob(object, blob);
}

QxResult GetContextBlobEx(void* object, uint32_t ignored, uint32_t order, uint32_t width, uint32_t platform,
                          uint32_t names, uint32_t values, void** blob, uint32_t* size) {
  const QxResult r = writable(size, sizeof *size);
  return r != 0 ? r : kRecPass.GetContextBlobEx(object, ignored, order, width, platform, names, values, blob, size);
}

QxResult FreeContextBlobEx(void* object, void* blob) {
  const QxResult r = readable(blob, 4);
  return r != 0 ? r : kRecPass.FreeContextBlobEx(object, blob);
}

QxResult Start(void* object) {
  RecErrorDecorator* s = self(object);
  // Running is tested first, so a second Start gives kWrongState whatever the other bits say.
  QxResult r = refusedWhen(s, kRecStateRunning);
  if (r == 0) r = needs(s, {{kRecStateContext, kNoContext}, {kRecStateRules, kNoRules}});
  if (r != 0) return r;
  // The Result bit of the previous run is dropped in the same step that sets Running, so GetResult
  // cannot pass on the strength of an earlier run.
  r = update(s, kSinkPass.sink.Start(object), kRecStateRunning, kRecStateResult);
  if (r == 0) s->started = 1;
  return r;
}

QxResult ProcessData(void* object, const void* frame, uint32_t bytes, uint32_t* finished, FxEvent* event,
                     uint32_t* more) {
  RecErrorDecorator* s = self(object);
  QxResult r = needs(s, {{kRecStateRunning}});
  if (r != 0) return r;
  r = kSinkPass.sink.ProcessData(object, frame, bytes, finished, event, more);
  if (r != 0) return r;
  // The recognizer can end the run by itself through finished. Running is then clear, and a Stop
  // that follows is refused with kWrongState. Both output pointers are optional, hence the null
  // tests.
  if (finished && *finished) s->state &= ~kRecStateRunning;
  // Independent of the line above: one call may end the run and announce its result, which moves
  // the state from Running to Result in one step.
  if (event && (event->flags & kFxEventResultAvailable)) s->state |= kRecStateResult;
  return 0;
}

QxResult Stop(void* object) {
  RecErrorDecorator* s = self(object);
  const QxResult r = needs(s, {{kRecStateRunning}});
  return r != 0 ? r : update(s, kSinkPass.sink.Stop(object), 0, kRecStateRunning);
}

QxResult AttachSource(void* object, void* source) {
  return update(self(object), kSinkPass.sink.AttachSource(object, source), kRecStateSource, 0);
}

QxResult DetachSource(void* object, void* source) {
  return update(self(object), kSinkPass.sink.DetachSource(object, source), 0, kRecStateSource);
}

QxResult Notify(void* object, uint32_t code) {
  RecErrorDecorator* s = self(object);
  // The recognizer sees the code before it is judged here. An unknown code that it accepts still
  // returns kBadEvent to the caller, with the bits unchanged.
  const QxResult r = kSinkPass.sink.Notify(object, code);
  if (r != 0) return r;
  switch (code) {
    case 0: case 1: case 4: return 0;
    case 2: return update(s, 0, kRecStateResult, 0);
    case 3: return update(s, 0, 0, kRecStateResult);
    default: return kBadEvent;
  }
}

QxResult OnCtxActivateAllRules(void* object, const void* ctxGrm) {
  return update(self(object), kNotifyPass.OnCtxActivateAllRules(object, ctxGrm), kRecStateRules, 0);
}

QxResult OnCtxDeactivateAllRules(void* object, const void* ctxGrm) {
  RecErrorDecorator* s = self(object);
  // Deactivating without active rules is refused, so calling this twice in a row fails the second
  // time unless rules were activated in between.
  const QxResult r = needs(s, {{kRecStateRules}});
  return r != 0 ? r : update(s, kNotifyPass.OnCtxDeactivateAllRules(object, ctxGrm), 0, kRecStateRules);
}

QxResult OnGrmActivateAllRules(void* object, const void* grm, const void* ctxGrm) {
  return update(self(object), kNotifyPass.OnGrmActivateAllRules(object, grm, ctxGrm), kRecStateRules, 0);
}

QxResult OnGrmActivateRules(void* object, const void* grm, const void* ctxGrm, const char16_t* const* names,
                            uint32_t count) {
  return update(self(object), kNotifyPass.OnGrmActivateRules(object, grm, ctxGrm, names, count), kRecStateRules, 0);
}

QxResult OnCtxSetRuleStates(void* object, const void* ctxGrm, const GrmRuleStatePair* pairs, uint32_t count) {
  const QxResult r = kNotifyPass.OnCtxSetRuleStates(object, ctxGrm, pairs, count);
  bool enabled = false;
  // The pairs are read only after the inner call succeeded. One enabled pair is enough: enable,
  // disable, disable sets the Rules bit. A list that only disables passes 0 as the set mask and
  // leaves the bit as it stands.
  for (uint32_t i = 0; r == 0 && pairs && i < count; ++i) enabled = enabled || pairs[i].state == kGrmRuleEnable;
  return update(self(object), r, enabled ? uint32_t(kRecStateRules) : 0u, 0);
}

}  // namespace

extern "C" {

// Slots filled from kRecPass, kSinkPass or kNotifyPass go straight through without a state test.
// Both grammar deactivations are among them, so they leave the Rules bit set. The offsets are
// taken in RecDecorator because the interface pointers live in that base part.
constexpr RecDecoratorClass RecErrorDecorator_Class = {
    {sizeof(RecErrorDecorator), &RecDecorator_Class.desc, "RecErrorDecorator"},
    ooc::heapSlotsWithTerm(RecErrorDecorator_Term),
    ooc::decoratorApiSlots(RecDecorator_GetInterface),
    {GetResultEx,       SetContext,       ReleaseContext,          SetStateBlock,          GetContext,
     GetParams,         SetParams,        Commit,                  GetActiveParams,        GetStateBlock,
     SetActiveRules,    GetActiveRules,   FreeRuleIds,             kRecPass.GetEngineResult, kRecPass.FreeEngineResult,
     GetResult,         kRecPass.GetContextKind, Reserved17,       kRecPass.GetLanguageName, GetContextBlob,
     FreeContextBlob,   GetContextBlobEx, FreeContextBlobEx,       kRecPass.Reserved23,    kRecPass.GetContextBlobV,
     kRecPass.SetNamedData, offsetof(RecDecorator, recIface)},
    {{Start, ProcessData, Stop, kSinkPass.sink.SetFrameOffset, kSinkPass.sink.SetTiming, AttachSource, DetachSource,
      Notify, kSinkPass.sink.GetFrameFormat},
     offsetof(RecDecorator, sinkIface)},
    {OnCtxActivateAllRules, OnCtxDeactivateAllRules, OnGrmActivateAllRules, kNotifyPass.OnGrmDeactivateAllRules,
     OnGrmActivateRules, kNotifyPass.OnGrmDeactivateRules, OnCtxSetRuleStates, offsetof(RecDecorator, notifyIface)}};

const ClassDescriptor* RecErrorDecorator_GetClass(void) { return &RecErrorDecorator_Class.desc; }

QxResult RecErrorDecorator_Con(void* object, void* inner) {
  const QxResult r = RecDecorator_Con(object, inner);
  if (r != 0) return r;
  RecErrorDecorator* s = self(object);
  // The class is switched only after the base constructor succeeded, which puts the checked tables
  // in place of the pass-through ones. The state then starts with Alive alone: no context, rules,
  // source or run.
  recdeco::useClass(&s->base, &RecErrorDecorator_Class);
  s->state = kRecStateAlive;
  s->started = 0;
  return 0;
}

QxResult RecErrorDecorator_Term(void* object) {
  RecErrorDecorator* s = self(object);
  QxResult r = needs(s, {{kRecStateAlive}});
  // A refusal returns before Decorator_Term, so the object stays usable and the caller can stop,
  // detach or release and then try again.
  if (r == 0) r = refusedWhen(s, kRecStateRunning | kRecStateSource | kRecStateContext);
  return r != 0 ? r : Decorator_Term(object);
}

}  // extern "C"

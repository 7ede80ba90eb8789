// The checking decorators of the spelling engine (SpellEng: not started,
// started, input added; result arrays counted out and back) and of the
// spelling tree (items of two kinds counted out and back, nested sections
// that must be closed in order).
#include "recognizer/api/decorators/decorator_words.h"
#include "recognizer/api/decorators/only/only_decorator_tables.h"
#include "recognizer/framework/decorator_states.h"

namespace {

using namespace apideco;
using ooc::allowedIn;
using ooc::states;

// ---- SpellEng: 1 not started, 2 started, 3 input added.

constexpr QxResult kNotStarted = 0x80003803;
// Answer of Begin when the engine is already in state 2 or 3.
constexpr QxResult kStarted = 0x80003805;
constexpr QxResult kBadParamId = 0x80003808;
// Answer of End while a non-empty result array has not been given back.
constexpr QxResult kResultsOutstanding = 0x8000380E;

using onlydeco::kSpellEngPass;

SpellEngErrorDecorator* eng(void* object) { return static_cast<SpellEngErrorDecorator*>(object); }

// Turns the state test into a result word. Methods that don't name a word report kNotStarted;
// several others pass kWrongState, so the code a caller sees depends on the method and not on the
// state alone.
QxResult in(const SpellEngErrorDecorator* s, uint32_t allowed, QxResult word = kNotStarted) {
  return allowedIn(allowed, s->state) ? 0 : word;
}
// Having input doesn't end the started phase, so state 3 is accepted wherever a started engine is
// needed.
constexpr uint32_t kStartedStates = states({2, 3});

// Starting is allowed from state 1 only, with a record of 12 readable bytes. The state moves to 2
// only if the wrapped engine accepts, so a failed Begin can be tried again.
QxResult Begin(void* object, const void* record) {
  SpellEngErrorDecorator* s = eng(object);
  const QxResult check = firstFailure([&] { return in(s, states({1}), kStarted); },
                                      [&] { return readable(record, 12); });
  if (check != 0) return check;
  const QxResult r = kSpellEngPass.Begin(object, record);
  if (r == 0) s->state = 2;
  return r;
}

// Ending works from both started states and returns to state 1. Only the results counter holds it
// back; empty results still counted in emptyResults don't.
QxResult End(void* object) {
  SpellEngErrorDecorator* s = eng(object);
  const QxResult check = firstFailure([&] { return in(s, kStartedStates); },
                                      [&] { return s->results ? kResultsOutstanding : 0; });
  if (check != 0) return check;
  const QxResult r = kSpellEngPass.End(object);
  if (r == 0) s->state = 1;
  return r;
}

QxResult Query(void* object, uint32_t* out) {
  const QxResult check =
      firstFailure([&] { return in(eng(object), kStartedStates); }, [&] { return writable(out, sizeof *out); });
  return thenCall(check, [&] { return kSpellEngPass.Query(object, out); });
}

// Input moves a started engine on before its checks run.
QxResult inputState(SpellEngErrorDecorator* s) {
  // State 2 becomes 3, state 3 stays, and state 1 is refused unchanged. Since this is the first
  // check of the input methods, a bad pointer found afterwards still leaves the engine in state 3,
  // and SetInitialLetterSeq is then refused until Reset.
  const QxResult r = in(s, kStartedStates);
  if (r == 0) s->state = 3;
  return r;
}

// Only the object header of the result is checked for reading; what lies behind it is left to the
// wrapped engine.
QxResult AddRecogResult(void* object, void* result) {
  const QxResult check = firstFailure([&] { return inputState(eng(object)); },
                                      [&] { return readable(result, ooc::kObjectHeaderBytes); });
  return thenCall(check, [&] { return kSpellEngPass.AddRecogResult(object, result); });
}

// Groups of letters, none empty, no letter with a negative value.
QxResult letterChecks(const SpellLetterInput* input) {
  // Each step depends on the one before: the input must be readable before its count is used, and
  // the count must be non-zero before the group array is measured.
  QxResult r = readable(input, sizeof *input);
  if (r == 0 && input->count == 0) r = kBadValue;
  if (r == 0) r = readable(input->groups, size_t(input->count) * sizeof *input->groups);
  // Testing r first keeps the loop from touching input when the checks above have failed.
  for (uint32_t g = 0; r == 0 && g < input->count; ++g) {
    const SpellLetterGroup& group = input->groups[g];
    if (group.count == 0) return kBadValue;
    // The letters must be known to be readable before the inner loop looks at their values.
    if ((r = readable(group.letters, size_t(group.count) * sizeof *group.letters)) != 0) return r;
    for (uint32_t i = 0; i < group.count; ++i) {
      if (group.letters[i].value < 0) return kBadValue;
    }
  }
  return r;
}

QxResult AddLetters(void* object, const SpellLetterInput* input) {
  const QxResult check =
      firstFailure([&] { return inputState(eng(object)); }, [&] { return letterChecks(input); });
  return thenCall(check, [&] { return kSpellEngPass.AddLetters(object, input); });
}

// A successful call leaves the caller with an array to give back through FreeResult, even when it
// holds no entries.
QxResult GetResult(void* object, uint32_t partial, uint32_t strings, SpellResult** results, uint32_t* count) {
  SpellEngErrorDecorator* s = eng(object);
  const QxResult check = firstFailure([&] { return in(s, kStartedStates); },
                                      [&] { return writable(results, sizeof *results); },
                                      [&] { return writable(count, sizeof *count); });
  if (check != 0) return check;
  const QxResult r = kSpellEngPass.GetResult(object, partial, strings, results, count);
  // Counts arrays, not entries: a call that returns 5 results adds one to results, and a call that
  // returns 0 adds one to emptyResults. The two are kept apart because only the first kind blocks
  // End.
  if (r == 0) ++(*count ? s->results : s->emptyResults);
  return r;
}

QxResult FreeResult(void* object, SpellResult* results, uint32_t count) {
  SpellEngErrorDecorator* s = eng(object);
  // The count handed back selects the counter, so it must be zero or non-zero just as GetResult
  // reported it. After one GetResult with 5 entries, FreeResult with 5 takes results from 1 to 0,
  // while FreeResult with 0 looks at emptyResults and gives kWrongState if that is 0.
  uint32_t& outstanding = count ? s->results : s->emptyResults;
  const QxResult check = firstFailure(
      [&] { return in(s, kStartedStates, kWrongState); }, [&] { return outstanding ? 0 : kWrongState; },
      [&] { return count ? readable(results, size_t(count) * sizeof *results) : 0; });
  if (check != 0) return check;
  const QxResult r = kSpellEngPass.FreeResult(object, results, count);
  if (r == 0) --outstanding;
  return r;
}

// Goes back to state 2 from either started state, which makes SetInitialLetterSeq possible again.
// The result counters are kept, so arrays fetched before the reset must still be freed before End.
QxResult Reset(void* object) {
  SpellEngErrorDecorator* s = eng(object);
  const QxResult check = in(s, kStartedStates, kWrongState);
  if (check != 0) return check;
  const QxResult r = kSpellEngPass.Reset(object);
  if (r == 0) s->state = 2;
  return r;
}

// Must come before any other input, hence state 2 only. Unlike the Add methods it moves to state 3
// only after the wrapped engine has accepted the letters, so a failed call can be repeated.
QxResult SetInitialLetterSeq(void* object, const char16_t* letters) {
  SpellEngErrorDecorator* s = eng(object);
  const QxResult check =
      firstFailure([&] { return in(s, states({2}), kWrongState); }, [&] { return nonNull(letters); });
  if (check != 0) return check;
  const QxResult r = kSpellEngPass.SetInitialLetterSeq(object, letters);
  if (r == 0) s->state = 3;
  return r;
}

// Parameter ids 0, 1 and 2.
QxResult paramIds(const DecoPair* pairs, uint32_t count) {
  // Reads the pairs, so callers run it after their memory check. An id of 2 passes and 3 gives
  // kBadParamId.
  for (uint32_t i = 0; i < count; ++i) {
    if (pairs[i].id > 2) return kBadParamId;
  }
  return 0;
}

// There is no state check, so parameters can be read before Begin as well as after it. An empty
// list is refused with kInvalid.
QxResult GetParams(void* object, DecoPair* pairs, uint32_t count) {
  const QxResult check = firstFailure([&] { return count ? 0 : kInvalid; },
                                      [&] { return writable(pairs, size_t(count) * sizeof *pairs); },
                                      [&] { return paramIds(pairs, count); });
  return thenCall(check, [&] { return kSpellEngPass.GetParams(object, pairs, count); });
}

// Parameters can be changed only in state 1, that is before Begin or after a successful End.
QxResult SetParams(void* object, const DecoPair* pairs, uint32_t count) {
  const QxResult check = firstFailure([&] { return in(eng(object), states({1}), kWrongState); },
                                      [&] { return count ? 0 : kInvalid; },
                                      [&] { return readable(pairs, size_t(count) * sizeof *pairs); },
                                      [&] { return paramIds(pairs, count); });
  return thenCall(check, [&] { return kSpellEngPass.SetParams(object, pairs, count); });
}

// A text of exactly `count` characters with one value per character, or
// neither.
QxResult letterValues(const char16_t* text, const uint32_t* values, uint32_t count) {
  // With a count of 0 both pointers must be null; a pointer without a count is refused.
  if (count == 0) return text || values ? kInvalid : 0;
  QxResult r = firstFailure([&] { return nonNull(text); }, [&] { return nonNull(values); },
                            [&] { return readable(values, size_t(count) * sizeof *values); },
                            [&] { return osspi_IsGoodStringPtr(const_cast<char16_t*>(text), size_t(count) * 2); });
  if (r != 0) return r;
  // A zero among the first count characters means the text is shorter than stated, so its values
  // would not match it one to one.
  for (uint32_t i = 0; i < count; ++i) {
    if (text[i] == 0) return kInvalid;
  }
  // The terminator after the count's characters.
  if ((r = readable(text, (size_t(count) + 1) * sizeof *text)) != 0) return r;
  // With a count of 2, the text "ab" passes because text[2] is the terminator, while "abc" fails
  // because text[2] is 'c'. The extra character was checked for reading just above.
  return text[count] == 0 ? 0 : kInvalid;
}

// One body serves two slots of the table. Method is a pointer to the slot member, so each instance
// runs the same checks and forwards to its own slot.
template <auto Method>
QxResult SetLetterValues(void* object, const char16_t* text, const uint32_t* values, uint32_t count) {
  const QxResult check = firstFailure([&] { return in(eng(object), states({1}), kWrongState); },
                                      [&] { return letterValues(text, values, count); });
  return thenCall(check, [&] { return (kSpellEngPass.*Method)(object, text, values, count); });
}

// ---- SpellTree.

constexpr QxResult kCloseWithoutOpen = 0x80003815;
// Answer of the Term function while sections are open.
constexpr QxResult kDeleteWhileOpen = 0x80003816;
// Answer of the two setters that are barred while a section is open.
constexpr QxResult kNotWhileOpen = 0x80003817;

using onlydeco::kSpellTreePass;

SpellTreeErrorDecorator* tree(void* object) { return static_cast<SpellTreeErrorDecorator*>(object); }

// The forwarded call has already run when its result arrives here, so the counter grows only for
// items that were really handed out.
QxResult counted(uint32_t* count, QxResult r) {
  if (r == 0) ++*count;
  return r;
}

// The second pointer is checked before the first, so when both are bad the answer is the one for
// the second.
QxResult outputs(const uint32_t* first, const uint32_t* second) {
  return firstFailure([&] { return writable(second, sizeof *second); }, [&] { return writable(first, sizeof *first); });
}

QxResult flag(uint32_t value) { return value <= 1 ? 0 : kInvalid; }
// Gives kInvalid for a null pointer in place of the word nonNull uses by default.
QxResult present(const void* p) { return nonNull(p, kInvalid); }
QxResult outsideSection(const SpellTreeErrorDecorator* s) { return s->depth ? kNotWhileOpen : 0; }

QxResult TreeGetItem(void* object, uint32_t* first, uint32_t* second) {
  return thenCall(outputs(first, second),
                  [&] { return counted(&tree(object)->firstKind, kSpellTreePass.GetItem(object, first, second)); });
}

// Items from here go into the same counter as those from TreeGetItem, so both are given back
// through ReleaseItem. The pointer-sized second argument is forwarded without a check.
QxResult TreeGetItemEx(void* object, uint32_t flag1, uintptr_t second, uint32_t flag2, uint32_t* first,
                       uint32_t* secondOut) {
  const QxResult check = firstFailure([&] { return outputs(first, secondOut); }, [&] { return flag(flag1); },
                                      [&] { return flag(flag2); });
  return thenCall(check, [&] {
    return counted(&tree(object)->firstKind,
                   kSpellTreePass.GetItemEx(object, flag1, second, flag2, first, secondOut));
  });
}

// An item given back: it must be readable and one of its kind outstanding.
template <auto Count, auto Method>
QxResult TreeRelease(void* object, const void* item) {
  // The counter is chosen at compile time together with the slot, so each kind is checked against
  // its own total. After two GetItem calls and one GetItemEx, firstKind is 3 and three releases
  // pass; a fourth gives kNothingOutstanding. A release that the wrapped tree refuses leaves the
  // count as it was.
  uint32_t& count = tree(object)->*Count;
  const QxResult check = firstFailure([&] { return readable(item, sizeof(uint32_t)); },
                                      [&] { return count ? 0 : kNothingOutstanding; });
  if (check != 0) return check;
  const QxResult r = (kSpellTreePass.*Method)(object, item);
  if (r == 0) --count;
  return r;
}

// The section check comes last, so an empty or unreadable array is reported even while a section
// is open.
QxResult TreeSetArrays(void* object, const uint32_t* first, const uint32_t* second, uint32_t count) {
  const QxResult check = firstFailure([&] { return count ? 0 : kInvalid; },
                                      [&] { return readable(first, size_t(count) * sizeof *first); },
                                      [&] { return readable(second, size_t(count) * sizeof *second); },
                                      [&] { return outsideSection(tree(object)); });
  return thenCall(check, [&] { return kSpellTreePass.SetArrays(object, first, second, count); });
}

QxResult TreeSetRecord(void* object, const void* record) {
  const QxResult check =
      firstFailure([&] { return readable(record, 12); }, [&] { return outsideSection(tree(object)); });
  return thenCall(check, [&] { return kSpellTreePass.SetRecord(object, record); });
}

// Feeds secondKind, so these items can't be given back through ReleaseItem's counter; they need
// ReleaseOtherItem.
QxResult TreeGetOtherItem(void* object, uint32_t* first, uint32_t* second) {
  const QxResult check =
      firstFailure([&] { return writable(first, sizeof *first); }, [&] { return writable(second, sizeof *second); });
  return thenCall(check, [&] {
    return counted(&tree(object)->secondKind, kSpellTreePass.GetOtherItem(object, first, second));
  });
}

// The item is only tested for null here, and the call doesn't change a counter: what it writes is
// not tracked as an item to give back.
QxResult TreeQueryItem(void* object, const void* item, uintptr_t second, uintptr_t third, uint32_t* first,
                       uint32_t* secondOut) {
  const QxResult check =
      firstFailure([&] { return present(item); }, [&] { return outputs(first, secondOut); });
  return thenCall(check, [&] { return kSpellTreePass.QueryItem(object, item, second, third, first, secondOut); });
}

QxResult TreeSetElements(void* object, const void* array, uint32_t count) {
  // An element takes 16 bytes, so a count of 3 needs 48 readable bytes. A count of 0 is valid only
  // with a null array.
  const QxResult check = count ? firstFailure([&] { return present(array); },
                                              [&] { return readable(array, size_t(count) * 16); })
                               : (array ? kInvalid : 0);
  return thenCall(check, [&] { return kSpellTreePass.SetElements(object, array, count); });
}

QxResult TreeQueryValue(void* object, const void* item, uint32_t* out) {
  const QxResult check = firstFailure([&] { return writable(out, sizeof *out); }, [&] { return present(item); });
  return thenCall(check, [&] { return kSpellTreePass.QueryValue(object, item, out); });
}

// Sections count as opened and closed before the call goes on, whatever
// it answers.
QxResult TreeOpen(void* object, const void* item) {
  const QxResult check = present(item);
  if (check != 0) return check;
  // Since the depth grows even if the wrapped Open fails, that Open also needs a matching Close
  // before the setters and Term are let through.
  ++tree(object)->depth;
  return kSpellTreePass.Open(object, item);
}

// Only the number of open sections is tracked, not which item opened them. The depth test keeps
// the counter from going below zero.
QxResult TreeClose(void* object, const void* item) {
  SpellTreeErrorDecorator* s = tree(object);
  const QxResult check =
      firstFailure([&] { return present(item); }, [&] { return s->depth ? 0 : kCloseWithoutOpen; });
  if (check != 0) return check;
  --s->depth;
  return kSpellTreePass.Close(object, item);
}

}  // namespace

extern "C" {

// The size is that of the larger type, which adds the state and the result counters. It has its
// own Term so that the state can be checked before teardown; the interface lookup is the parent's.
constexpr SpellEngDecoratorClass SpellEngErrorDecorator_Class = {
    {sizeof(SpellEngErrorDecorator), &SpellEngDecorator_Class.desc, "SpellEngErrorDecorator"},
    ooc::heapSlotsWithTerm(SpellEngErrorDecorator_Term),
    ooc::decoratorApiSlots(SpellEngDecorator_GetInterface),
    {Begin, End, Query, AddRecogResult, AddLetters, GetResult, FreeResult, Reset, SetInitialLetterSeq, GetParams,
     SetParams, SetLetterValues<&SpellEngIface::SetLetterValues>, SetLetterValues<&SpellEngIface::SetLetterValues2>,
     offsetof(SpellEngDecorator, spellEngIface)}};

// Both release slots use TreeRelease, each with its own counter and target slot. The counter must
// be the one raised by the matching Get methods, or valid releases would be refused.
constexpr SpellTreeDecoratorClass SpellTreeErrorDecorator_Class = {
    {sizeof(SpellTreeErrorDecorator), &SpellTreeDecorator_Class.desc, "SpellTreeErrorDecorator"},
    ooc::heapSlotsWithTerm(SpellTreeErrorDecorator_Term),
    ooc::decoratorApiSlots(SpellTreeDecorator_GetInterface),
    {TreeGetItem, TreeGetItemEx, TreeRelease<&SpellTreeErrorDecorator::firstKind, &SpellTreeIface::ReleaseItem>,
     TreeSetArrays, TreeSetRecord, TreeGetOtherItem,
     TreeRelease<&SpellTreeErrorDecorator::secondKind, &SpellTreeIface::ReleaseOtherItem>, TreeQueryItem,
     TreeSetElements, TreeQueryValue, TreeOpen, TreeClose, offsetof(SpellTreeDecorator, spellTreeIface)}};

const ClassDescriptor* SpellEngErrorDecorator_GetClass(void) { return &SpellEngErrorDecorator_Class.desc; }
const ClassDescriptor* SpellTreeErrorDecorator_GetClass(void) { return &SpellTreeErrorDecorator_Class.desc; }

QxResult SpellEngErrorDecorator_Con(void* object, void* inner) {
  const QxResult r =
      onlydeco::derive<SpellEngDecorator>(object, inner, SpellEngDecorator_Con, &SpellEngErrorDecorator_Class);
  SpellEngErrorDecorator* s = eng(object);
  // The tracking fields are set whether or not the wrapping worked, so they don't hold leftover
  // memory. The engine starts in state 1, where Begin is the way on.
  s->state = 1;
  s->results = 0;
  s->emptyResults = 0;
  return r;
}

QxResult SpellTreeErrorDecorator_Con(void* object, void* inner) {
  const QxResult r =
      onlydeco::derive<SpellTreeDecorator>(object, inner, SpellTreeDecorator_Con, &SpellTreeErrorDecorator_Class);
  SpellTreeErrorDecorator* s = tree(object);
  // Term and the release checks compare these counters with zero, so they must start there.
  s->firstKind = 0;
  s->secondKind = 0;
  s->depth = 0;
  return r;
}

// Teardown needs state 1, so a started engine must be ended first. As End waits for the non-empty
// results, those also hold back teardown.
QxResult SpellEngErrorDecorator_Term(void* object) {
  return thenCall(in(eng(object), states({1}), kWrongState), [&] { return Decorator_Term(object); });
}

// Items still held are reported before open sections. After two GetItem calls and one release,
// firstKind is 1 and the answer is kOutstanding, whatever the depth.
QxResult SpellTreeErrorDecorator_Term(void* object) {
  SpellTreeErrorDecorator* s = tree(object);
  const QxResult check = firstFailure([&] { return s->firstKind || s->secondKind ? kOutstanding : 0; },
                                      [&] { return s->depth ? kDeleteWhileOpen : 0; });
  return thenCall(check, [&] { return Decorator_Term(object); });
}

}  // extern "C"

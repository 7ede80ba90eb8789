// The checking decorators of the interfaces without a calling order:
// SemRes (item and sub-item numbers against the counts the wrapped object
// itself reports), ITN and ITNCmp (their parameter lists) and ResEditor
// (nothing to check: each method is the pass-through one).
#include "recognizer/api/decorators/decorator_words.h"
#include "recognizer/api/decorators/only/only_decorator_tables.h"

namespace {

using namespace apideco;
using onlydeco::kItnCmpPass;
using onlydeco::kItnPass;
using onlydeco::kSemResPass;

// The object's count of items, or of an item's sub-items; a failing
// query counts as none.
uint32_t itemCount(void* object) {
  // The query goes straight to the pass-through table, so it skips the checks below. With a failed
  // query turned into 0, below then refuses every index, and the caller sees kBadIndex instead of
  // the query's own code.
  uint32_t count = 0;
  return kSemResPass.GetCount(object, &count) == 0 ? count : 0;
}
uint32_t subItemCount(void* object, uint32_t item) {
  uint32_t count = 0;
  return kSemResPass.GetSubCount(object, item, &count) == 0 ? count : 0;
}

// Valid indexes run from 0 to count - 1. With a count of 3, index 2 passes and 3 gives kBadIndex;
// with a count of 0 nothing passes.
QxResult below(uint32_t index, uint32_t count) { return index < count ? 0 : kBadIndex; }

// There is no index to check here, only the place the count is written to.
QxResult GetCount(void* object, uint32_t* count) {
  return thenCall(writable(count, sizeof *count), [&] { return kSemResPass.GetCount(object, count); });
}

// The item is checked against a fresh count on each call, because this decorator stores no counts
// that could become stale when the wrapped object changes.
QxResult GetSubCount(void* object, uint32_t item, uint32_t* count) {
  const QxResult check = firstFailure([&] { return below(item, itemCount(object)); },
                                      [&] { return writable(count, sizeof *count); });
  return thenCall(check, [&] { return kSemResPass.GetSubCount(object, item, count); });
}

// The order matters: the sub-item count is asked for only with an item already known to exist. If
// the object reports 2 items, item 5 ends in kBadIndex at the first check and subItemCount is not
// asked about it. A valid call costs two extra queries to the wrapped object.
QxResult GetValues(void* object, uint32_t item, uint32_t subItem, uint32_t* first, uint32_t* second) {
  const QxResult check = firstFailure([&] { return below(item, itemCount(object)); },
                                      [&] { return below(subItem, subItemCount(object, item)); },
                                      [&] { return writable(first, sizeof *first); },
                                      [&] { return writable(second, sizeof *second); });
  return thenCall(check, [&] { return kSemResPass.GetValues(object, item, subItem, first, second); });
}

// No length comes with the text, so the readable check covers its first character only.
QxResult GetTextValue(void* object, uint32_t item, const char16_t* text, uint32_t* out) {
  const QxResult check = firstFailure([&] { return below(item, itemCount(object)); },
                                      [&] { return readable(text, sizeof *text); },
                                      [&] { return writable(out, sizeof *out); });
  return thenCall(check, [&] { return kSemResPass.GetTextValue(object, item, text, out); });
}

// Parameter lists: pairs only passed in must be readable, pairs filled in
// readable and writable.
QxResult pairsIn(const DecoPair* pairs, uint32_t count) { return readable(pairs, size_t(count) * sizeof *pairs); }
// The count is widened to size_t before the multiplication, so that on a 64-bit build a large
// count can't wrap to a small byte size and pass the check.
QxResult pairsFilled(const DecoPair* pairs, uint32_t count) {
  return readWritable(pairs, size_t(count) * sizeof *pairs);
}

// Only the memory of the list is checked; the ids in the pairs are left to the wrapped object. The
// spelling engine's decorator differs here, as it limits the ids too.
QxResult ItnSetParams(void* object, const DecoPair* pairs, uint32_t count) {
  return thenCall(pairsIn(pairs, count), [&] { return kItnPass.SetParams(object, pairs, count); });
}
QxResult ItnGetParams(void* object, DecoPair* pairs, uint32_t count) {
  return thenCall(pairsFilled(pairs, count), [&] { return kItnPass.GetParams(object, pairs, count); });
}
QxResult CmpSetParams(void* object, const DecoPair* pairs, uint32_t count) {
  return thenCall(pairsIn(pairs, count), [&] { return kItnCmpPass.SetParams(object, pairs, count); });
}
// Takes the same kind of list as CmpSetParams but forwards to a separate slot, so the two must not
// be merged.
QxResult CmpSetParams2(void* object, const DecoPair* pairs, uint32_t count) {
  return thenCall(pairsIn(pairs, count), [&] { return kItnCmpPass.SetParams2(object, pairs, count); });
}
QxResult CmpGetParams(void* object, DecoPair* pairs, uint32_t count) {
  return thenCall(pairsFilled(pairs, count), [&] { return kItnCmpPass.GetParams(object, pairs, count); });
}

}  // namespace

extern "C" {

// The checking functions take the place of the pass-through ones slot by slot, in the order of the
// interface table. The last entry is the offset of the interface word within the decorator. The
// size is the parent's, as these checks need no fields of their own.
constexpr SemResDecoratorClass SemResErrorDecorator_Class = {
    {sizeof(SemResDecorator), &SemResDecorator_Class.desc, "SemResErrorDecorator"},
    ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(SemResDecorator_GetInterface),
    {GetCount, GetSubCount, GetValues, GetTextValue, offsetof(SemResDecorator, semResIface)}};

constexpr ResEditorDecoratorClass ResEditorErrorDecorator_Class = {
    {sizeof(ResEditorDecorator), &ResEditorDecorator_Class.desc, "ResEditorErrorDecorator"},
    ooc::heapSlotsWithTerm(Decorator_Term), ooc::decoratorApiSlots(ResEditorDecorator_GetInterface),
    onlydeco::kResEditorPass};

// Slots without a check are copied from kItnPass, so they forward just as in the parent class.
// Only the two parameter slots differ.
constexpr ITNDecoratorClass ITNErrorDecorator_Class = {
    {sizeof(ITNDecorator), &ITNDecorator_Class.desc, "ITNErrorDecorator"},
    ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(ITNDecorator_GetInterface),
    {kItnPass.Method1, kItnPass.Method2, kItnPass.Method3, kItnPass.Method4, ItnSetParams, ItnGetParams,
     kItnPass.Method7, offsetof(ITNDecorator, itnIface)}};

// Three slots are replaced here: the first, fourth and fifth. The position in the list decides
// which method is checked, not the function's name.
constexpr ITNCmpDecoratorClass ITNCmpErrorDecorator_Class = {
    {sizeof(ITNCmpDecorator), &ITNCmpDecorator_Class.desc, "ITNCmpErrorDecorator"},
    ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(ITNCmpDecorator_GetInterface),
    {CmpSetParams, kItnCmpPass.Method2, kItnCmpPass.Method3, CmpSetParams2, CmpGetParams, kItnCmpPass.Method6,
     offsetof(ITNCmpDecorator, itnCmpIface)}};

const ClassDescriptor* SemResErrorDecorator_GetClass(void) { return &SemResErrorDecorator_Class.desc; }
const ClassDescriptor* ResEditorErrorDecorator_GetClass(void) { return &ResEditorErrorDecorator_Class.desc; }
const ClassDescriptor* ITNErrorDecorator_GetClass(void) { return &ITNErrorDecorator_Class.desc; }
const ClassDescriptor* ITNCmpErrorDecorator_GetClass(void) { return &ITNCmpErrorDecorator_Class.desc; }

// Construction builds on the parent: derive gets the pass-through constructor together with the
// checking class, so the wrapping code isn't repeated here.
QxResult SemResErrorDecorator_Con(void* object, void* inner) {
  return onlydeco::derive<SemResDecorator>(object, inner, SemResDecorator_Con, &SemResErrorDecorator_Class);
}
QxResult ResEditorErrorDecorator_Con(void* object, void* inner) {
  return onlydeco::derive<ResEditorDecorator>(object, inner, ResEditorDecorator_Con, &ResEditorErrorDecorator_Class);
}
QxResult ITNErrorDecorator_Con(void* object, void* inner) {
  return onlydeco::derive<ITNDecorator>(object, inner, ITNDecorator_Con, &ITNErrorDecorator_Class);
}
QxResult ITNCmpErrorDecorator_Con(void* object, void* inner) {
  return onlydeco::derive<ITNCmpDecorator>(object, inner, ITNCmpDecorator_Con, &ITNCmpErrorDecorator_Class);
}

}  // extern "C"

// GrmErrorDecorator: the grammar interface's argument checks and the counts
// of what it hands out.
#include "recognizer/api/decorators/decorator_words.h"
#include "recognizer/api/decorators/grammar/grm_decorator_tables.h"

namespace {

using grmdeco::kGrmPass;
using namespace apideco;

constexpr uint32_t kImportRule = kGrmRuleImport;

GrmErrorDecorator* self(void* object) { return static_cast<GrmErrorDecorator*>(object); }

// What GrmErrorDecorator counts: each pair of a handing-out and a freeing method.
enum Counter { kRuleContent, kWordTranscriptions, kRuleIds, kSaved, kWords, kRuleNames, kSavedEx };

// Answers a reference, so that counted can change the field in place. The array must list the
// fields in the order of Counter: kSaved is 3 and so picks savedBinaries.
uint32_t& counter(void* object, Counter c) {
  GrmErrorDecorator* s = self(object);
  uint32_t* all[] = {&s->ruleContents,  &s->wordTranscriptions, &s->ruleIds, &s->savedBinaries,
                     &s->words,         &s->ruleNames,          &s->savedBinariesEx};
  return *all[c];
}

// The inner result; on success the count moves.
QxResult counted(void* object, Counter c, int delta, QxResult r) {
  // The caller's check and inner call have already run by now, since r is an argument. Any word
  // other than 0 leaves the count alone. The sum is made in 64 signed bits so that a delta of -1
  // works on an unsigned count: 2 becomes 1. Nothing here stops a count of 0 from wrapping, so a
  // freeing method must test for 0 first.
  if (r == 0) counter(object, c) = uint32_t(int64_t(counter(object, c)) + delta);
  return r;
}

template <class T>
QxResult output(T* p) {
  // The null test comes first, so a missing output answers kNull and not the word of the pointer
  // test.
  return firstFailure([&] { return nonNull(p); }, [&] { return writable(p, sizeof *p); });
}

// The check of a free method: the block given, something outstanding, the block readable.
QxResult freeing(void* object, Counter c, const void* block) {
  // The order decides the answer: a null block gives kNull even when nothing is outstanding, and a
  // block given while the count is 0 gives kNothingOutstanding before its memory is tested. The
  // count tells how many blocks are out, not which ones.
  return firstFailure([&] { return nonNull(block); }, [&] { return counter(object, c) ? 0 : kNothingOutstanding; },
                      [&] { return readable(block, 4); });
}

QxResult nonNullString(const void* text) {
  return firstFailure([&] { return nonNull(text); }, [&] { return isString(text); });
}

QxResult GetName(void* object, const char16_t** name) {
  return thenCall(output(name), [&] { return kGrmPass.GetName(object, name); });
}

QxResult IsSpelling(void* object, uint32_t* flag) {
  return thenCall(output(flag), [&] { return kGrmPass.IsSpelling(object, flag); });
}

// The word after the buffer is a value the parser takes, not a pointer.
QxResult GetRuleContent(void* object, const char16_t* rule, void** buffer, uintptr_t word) {
  // Both null tests come before either pointer test, so a null buffer is reported as kNull even if
  // rule is also a bad string.
  const QxResult check = firstFailure([&] { return nonNull(rule); }, [&] { return nonNull(buffer); },
                                      [&] { return isString(rule); }, [&] { return writable(buffer, sizeof *buffer); });
  // A refused check skips the inner call, and its word, not being 0, also keeps counted from
  // moving the count.
  return counted(object, kRuleContent, +1,
                 thenCall(check, [&] { return kGrmPass.GetRuleContent(object, rule, buffer, word); }));
}

QxResult FreeRuleContent(void* object, void* buffer) {
  // freeing runs before the inner call and counted after it, so the count drops only once the
  // inner object has answered 0. If it fails, the buffer still counts as outstanding and may be
  // freed again.
  return counted(object, kRuleContent, -1, thenCall(freeing(object, kRuleContent, buffer), [&] {
                   return kGrmPass.FreeRuleContent(object, buffer);
                 }));
}

QxResult GetRuleNames(void* object, uint32_t mask, void** buffer, uint32_t* n) {
  // Every successful call counts, even if n comes back 0, so an empty list also has to go through
  // FreeRuleNames. Only GetWordTranscriptions treats empty lists differently.
  return counted(object, kRuleNames, +1,
                 thenCall(firstFailure([&] { return output(buffer); }, [&] { return output(n); }),
                          [&] { return kGrmPass.GetRuleNames(object, mask, buffer, n); }));
}

QxResult FreeRuleNames(void* object, void* buffer) {
  return counted(object, kRuleNames, -1, thenCall(freeing(object, kRuleNames, buffer), [&] {
                   return kGrmPass.FreeRuleNames(object, buffer);
                 }));
}

QxResult GetWords(void* object, void** buffer, uint32_t* n) {
  return counted(object, kWords, +1,
                 thenCall(firstFailure([&] { return output(buffer); }, [&] { return output(n); }),
                          [&] { return kGrmPass.GetWords(object, buffer, n); }));
}

QxResult FreeWords(void* object, void* buffer) {
  return counted(object, kWords, -1,
                 thenCall(freeing(object, kWords, buffer), [&] { return kGrmPass.FreeWords(object, buffer); }));
}

QxResult DefineRule(void* object, const void* lexicon, const char16_t* rule, const void* description,
                    uint32_t flags) {
  // flags is compared as a whole value, not tested for a bit. When it equals kImportRule,
  // description must be null, and a non-null one answers kInvalid. With any other value,
  // description must be a good string, and null answers kNull. The string test of rule comes last,
  // so a wrong description is reported before a bad rule.
  const QxResult check = firstFailure(
      [&] { return nonNull(lexicon); }, [&] { return nonNull(rule); },
      [&] { return flags != kImportRule ? nonNullString(description) : (description ? kInvalid : 0); },
      [&] { return isString(rule); });
  return thenCall(check, [&] { return kGrmPass.DefineRule(object, lexicon, rule, description, flags); });
}

QxResult ClearRule(void* object, const char16_t* rule) {
  return thenCall(nonNullString(rule), [&] { return kGrmPass.ClearRule(object, rule); });
}

QxResult AddToRule(void* object, const void* lexicon, const char16_t* rule, const char16_t* text) {
  // lexicon is not among the checks: a null one goes on to the inner object, whereas DefineRule
  // refuses it.
  const QxResult check = firstFailure([&] { return nonNull(rule); }, [&] { return nonNull(text); },
                                      [&] { return isString(rule); }, [&] { return isString(text); });
  return thenCall(check, [&] { return kGrmPass.AddToRule(object, lexicon, rule, text); });
}

QxResult RemoveFromRule(void* object, const char16_t* rule, const char16_t* text) {
  const QxResult check = firstFailure([&] { return nonNull(rule); }, [&] { return nonNull(text); },
                                      [&] { return isString(rule); }, [&] { return isString(text); });
  return thenCall(check, [&] { return kGrmPass.RemoveFromRule(object, rule, text); });
}

// A word is passed as its key {value, text}: its text is what must be there.
QxResult DeleteWord(void* object, GrmWordKey word) {
  // Only null is refused here; the text does not go through isString as it does in
  // GetWordTranscriptions.
  return thenCall(nonNull(word.text), [&] { return kGrmPass.DeleteWord(object, word); });
}

QxResult GetWordTranscriptions(void* object, GrmWordKey word, uint32_t mask, PublicTranscription** list,
                               uint32_t* n) {
  const QxResult check = firstFailure(
      [&] { return nonNull(word.text); }, [&] { return nonNull(list); }, [&] { return nonNull(n); },
      [&] { return isString(word.text); }, [&] { return readable(list, sizeof *list); },
      [&] { return readable(n, sizeof *n); });
  // The result is kept in a variable first because the delta depends on *n, which is meaningful
  // only after the inner call has succeeded.
  const QxResult r = thenCall(check, [&] { return kGrmPass.GetWordTranscriptions(object, word, mask, list, n); });
  // Counts lists, not entries: n = 3 adds 1, and n = 0 adds nothing, so an empty answer leaves
  // nothing to be freed. The test of r comes first, so *n is not read after a refusal, when n may
  // be null.
  return counted(object, kWordTranscriptions, r == 0 && *n ? +1 : 0, r);
}

QxResult FreeWordTranscriptions(void* object, PublicTranscription* list) {
  // A null list is no error, which fits the empty answers that were never counted: it is passed on
  // and the count stays. A non-null list needs a count above 0, or the inner object is not
  // reached.
  if (list && !counter(object, kWordTranscriptions)) return kNothingOutstanding;
  return counted(object, kWordTranscriptions, list ? -1 : 0, kGrmPass.FreeWordTranscriptions(object, list));
}

QxResult ruleNames(const char16_t* const* names, uint32_t n) {
  // An empty set of names is refused: a null array answers kNull, and a given array with n = 0
  // answers kInvalid.
  QxResult r = firstFailure([&] { return nonNull(names); }, [&] { return n ? 0 : kInvalid; },
                            [&] { return readable(names, sizeof *names); });
  // Stops at the first bad name and answers its word. With n = 3 and a bad second name, the loop
  // ends after i = 1 and the third is not looked at. Since the caller goes on only with 0, no rule
  // is switched when one name fails.
  for (uint32_t i = 0; r == 0 && i < n; ++i) r = isString(names[i]);
  return r;
}

QxResult ActivateRules(void* object, const void* ctxGrm, const char16_t* const* names, uint32_t n,
                       const void* recNotify) {
  // Only the names are checked; ctxGrm and recNotify go on as given.
  return thenCall(ruleNames(names, n), [&] { return kGrmPass.ActivateRules(object, ctxGrm, names, n, recNotify); });
}

QxResult DeactivateRules(void* object, const void* ctxGrm, const char16_t* const* names, uint32_t n,
                         const void* recNotify) {
  return thenCall(ruleNames(names, n),
                  [&] { return kGrmPass.DeactivateRules(object, ctxGrm, names, n, recNotify); });
}

QxResult GetRuleIds(void* object, const void* ctxGrm, uint32_t mask, const char16_t*** ids, uint32_t* n) {
  return counted(object, kRuleIds, +1,
                 thenCall(firstFailure([&] { return output(ids); }, [&] { return output(n); }),
                          [&] { return kGrmPass.GetRuleIds(object, ctxGrm, mask, ids, n); }));
}

QxResult FreeRuleIds(void* object, const char16_t** ids) {
  return counted(object, kRuleIds, -1,
                 thenCall(freeing(object, kRuleIds, ids), [&] { return kGrmPass.FreeRuleIds(object, ids); }));
}

QxResult SaveBinary(void* object, void** block, uint32_t* size) {
  return counted(object, kSaved, +1,
                 thenCall(firstFailure([&] { return output(block); }, [&] { return output(size); }),
                          [&] { return kGrmPass.SaveBinary(object, block, size); }));
}

QxResult FreeBinary(void* object, void* block) {
  // Blocks of SaveBinary and SaveBinaryEx are counted apart. While only a SaveBinaryEx block is
  // out, this method answers kNothingOutstanding, so each block must go back through its own free
  // method.
  return counted(object, kSaved, -1,
                 thenCall(freeing(object, kSaved, block), [&] { return kGrmPass.FreeBinary(object, block); }));
}

QxResult SaveBinaryEx(void* object, uint32_t order, uint32_t width, uint32_t platform, void** block, uint32_t* size) {
  // order, width and platform are passed on unchecked; judging them is left to the inner object.
  return counted(object, kSavedEx, +1,
                 thenCall(firstFailure([&] { return output(block); }, [&] { return output(size); }),
                          [&] { return kGrmPass.SaveBinaryEx(object, order, width, platform, block, size); }));
}

QxResult FreeBinaryEx(void* object, void* block) {
  return counted(object, kSavedEx, -1,
                 thenCall(freeing(object, kSavedEx, block), [&] { return kGrmPass.FreeBinaryEx(object, block); }));
}

}  // namespace

extern "C" {

// The method table is filled by position, in the order of GrmIface. Entries taken from kGrmPass
// are the methods that get no check and no count here. GrmDecorator_GetInterface and the offset of
// grmIface can be reused because the GrmDecorator part is the first member of GrmErrorDecorator.
constexpr GrmDecoratorClass GrmErrorDecorator_Class = {
    {sizeof(GrmErrorDecorator), &GrmDecorator_Class.desc, "GrmErrorDecorator"},
    ooc::heapSlotsWithTerm(GrmErrorDecorator_Term),
    ooc::decoratorApiSlots(GrmDecorator_GetInterface),
    {GetName,       kGrmPass.GetKind,         IsSpelling,         GetRuleContent,          FreeRuleContent,
     GetRuleNames,  FreeRuleNames,            GetWords,           FreeWords,               DefineRule,
     ClearRule,     AddToRule,                RemoveFromRule,     DeleteWord,              GetWordTranscriptions,
     FreeWordTranscriptions, kGrmPass.ActivateAllRules, kGrmPass.DeactivateAllRules, ActivateRules, DeactivateRules,
     GetRuleIds,    FreeRuleIds,              SaveBinary,         FreeBinary,              SaveBinaryEx,
     FreeBinaryEx,  kGrmPass.GetHandle,       kGrmPass.GetLanguageName, kGrmPass.GetDataVersion,
     kGrmPass.SetWordTranscriptions, offsetof(GrmDecorator, grmIface)}};

const ClassDescriptor* GrmErrorDecorator_GetClass(void) { return &GrmErrorDecorator_Class.desc; }

// The base constructor must run first: it installs the pass-through table, which useClass then
// replaces with the checking one. If it fails, its word is returned before the class or the counts
// are touched.
QxResult GrmErrorDecorator_Con(void* object, void* inner) {
  const QxResult r = GrmDecorator_Con(object, inner);
  if (r != 0) return r;
  GrmErrorDecorator* s = self(object);
  grmdeco::useClass(&s->base, &GrmErrorDecorator_Class);
  // The counts must start at 0, since freeing and GrmErrorDecorator_Term both read them as the
  // number of blocks still out.
  s->ruleContents = s->wordTranscriptions = s->ruleIds = s->savedBinaries = 0;
  s->words = s->ruleNames = s->savedBinariesEx = 0;
  return 0;
}

// The counts are tested before Decorator_Term runs, so a refusal leaves the object as it was.
// After one GetWords without its FreeWords, words is 1 and kOutstanding is answered; once
// FreeWords succeeds, the same call goes through.
QxResult GrmErrorDecorator_Term(void* object) {
  const GrmErrorDecorator* s = self(object);
  if (s->ruleContents || s->wordTranscriptions || s->ruleIds || s->savedBinaries || s->words || s->ruleNames ||
      s->savedBinariesEx)
    return apideco::kOutstanding;
  return Decorator_Term(object);
}

}  // extern "C"

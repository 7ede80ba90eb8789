// The context decorators' checks: CtxErrorDecorator's blob counting, and
// the CtxGrm and CtxBuf checks of CtxGrmErrorDecorator and
// CtxBufErrorDecorator, whose Ctx goes through an owned CtxErrorDecorator.
#include "recognizer/api/api_ids.h"
#include "recognizer/api/decorators/context/ctx_decorator_tables.h"
#include "recognizer/api/decorators/decorator_words.h"

namespace {

using ctxdeco::kCtxBufPass;
using ctxdeco::kCtxGrmPass;
using ctxdeco::kCtxPass;
using namespace apideco;

// Puts argument checks and blob counting in front of the pass-through tables. A checked method
// lists its tests in order, the first failing one gives the answer, and the inner call is made
// only when none fails. CtxErrorDecorator counts blobs and extended blobs apart as they are handed
// out and given back. The grammar and buffer decorators each own one, route their Ctx methods
// through it, and ask its counts before they let themselves be deleted.
CtxErrorDecorator* ctxSelf(void* object) { return static_cast<CtxErrorDecorator*>(object); }

// A count raised or lowered when the inner call succeeded.
QxResult count(QxResult r, uint32_t* counter, int delta) {
  // A refused call also arrives here with a nonzero word and leaves the counter alone. The sum is
  // taken in 64 signed bits, so 1 and -1 give 0. Lowering from 0 is kept out by the test in
  // freeing.
  if (r == 0) *counter = uint32_t(int64_t(*counter) + delta);
  return r;
}

// Both null tests come before the first write test, so a null size is reported ahead of a blob
// address that cannot be written.
QxResult outputs(void** blob, uint32_t* size) {
  return firstFailure([&] { return nonNull(blob); }, [&] { return nonNull(size); },
                      [&] { return writable(blob, sizeof *blob); }, [&] { return writable(size, sizeof *size); });
}

// The count is tested before the blob's memory is touched: with nothing handed out, a non-null
// pointer is refused unread.
QxResult freeing(void* blob, uint32_t outstanding) {
  return firstFailure([&] { return nonNull(blob); }, [&] { return outstanding ? 0 : kNothingOutstanding; },
                      [&] { return readable(blob, 4); });
}

QxResult GetBlob(void* object, uint32_t names, uint32_t values, void** blob, uint32_t* size) {
  // kCtxPass can take this object as it is, because its CtxDecorator part lies at the very start.
  return count(thenCall(outputs(blob, size), [&] { return kCtxPass.GetBlob(object, names, values, blob, size); }),
               &ctxSelf(object)->blobs, +1);
}

QxResult FreeBlob(void* object, void* blob) {
  CtxErrorDecorator* s = ctxSelf(object);
  // Looks at the plain counter only: with one blob out from GetBlobEx and none from GetBlob, this
  // answers kNothingOutstanding.
  return count(thenCall(freeing(blob, s->blobs), [&] { return kCtxPass.FreeBlob(object, blob); }), &s->blobs, -1);
}

// The context must have a grammar context, asked for and given back at once.
QxResult grammarContext(void* object) {
  // Also null when the inner object has no Ctx interface, as the pass-through answers null for a
  // reference, so that case gives kNoGrammarContext too.
  GrmCtxHandle* g = kCtxPass.GetGrammarContext(object);
  if (!g) return kNoGrammarContext;
  kCtxPass.ReleaseGrammarContext(object, g);
  return 0;
}

QxResult GetBlobEx(void* object, uint32_t order, uint32_t width, uint32_t platform, uint32_t names, uint32_t values,
                   void** blob, uint32_t* size) {
  // The null tests stand ahead of the grammar context so that a null argument is reported before
  // the inner object is asked for anything. outputs repeats them, passing by then, and adds the
  // write tests. The order, width and platform values go on unchecked.
  const QxResult check = firstFailure([&] { return nonNull(blob); }, [&] { return nonNull(size); },
                                      [&] { return grammarContext(object); }, [&] { return outputs(blob, size); });
  return count(thenCall(check,
                        [&] { return kCtxPass.GetBlobEx(object, order, width, platform, names, values, blob, size); }),
               &ctxSelf(object)->blobsEx, +1);
}

QxResult FreeBlobEx(void* object, void* blob) {
  CtxErrorDecorator* s = ctxSelf(object);
  return count(thenCall(freeing(blob, s->blobsEx), [&] { return kCtxPass.FreeBlobEx(object, blob); }), &s->blobsEx,
               -1);
}

// The owned CtxErrorDecorator's Ctx, as the owners answer it.
template <class D>
constexpr CtxIface ownedCtx(uintptr_t offset) {
  // The call comes in through the owner's interface word at `offset` and goes on to the owned
  // decorator's, where the blob methods count. With ownedCtx null the methods answer as for a
  // missing interface.
  return ctxdeco::ctxPass<&D::ownedCtx>(offset);
}

CtxGrmErrorDecorator* grmSelf(void* object) { return static_cast<CtxGrmErrorDecorator*>(object); }

QxResult GetRuleIds(void* object, const char16_t*** ids, uint32_t* n) {
  return thenCall(firstFailure([&] { return nonNull(ids); }, [&] { return nonNull(n); }),
                  [&] { return kCtxGrmPass.GetRuleIds(object, ids, n); });
}

// Rule ids are not counted, so unlike blobs they do not hold back deletion.
QxResult FreeRuleIds(void* object, const char16_t** ids) {
  return thenCall(nonNull(ids), [&] { return kCtxGrmPass.FreeRuleIds(object, ids); });
}

QxResult SetRuleStates(void* object, const GrmRuleStatePair* pairs, uint32_t n, const void* recNotify) {
  // An empty list is refused with kInvalid before its memory is tested. The byte size is worked
  // out in size_t, and recNotify goes on unchecked.
  return thenCall(firstFailure([&] { return nonNull(pairs); }, [&] { return n ? 0 : kInvalid; },
                               [&] { return readable(pairs, size_t(n) * sizeof *pairs); }),
                  [&] { return kCtxGrmPass.SetRuleStates(object, pairs, n, recNotify); });
}

// CtxBuf's checks, by position.
QxResult GetTexts(void* object, const char16_t* const** texts, uint32_t* n) {
  return thenCall(firstFailure([&] { return writable(texts, sizeof *texts); }, [&] { return writable(n, sizeof *n); }),
                  [&] { return kCtxBufPass.GetTexts(object, texts, n); });
}

QxResult GetValues(void* object, const uint32_t** values, uint32_t* n) {
  return thenCall(
      firstFailure([&] { return writable(values, sizeof *values); }, [&] { return writable(n, sizeof *n); }),
      [&] { return kCtxBufPass.GetValues(object, values, n); });
}

QxResult AddEntry(void* object, const void* lexicon, const PublicTranscription* transcriptions, uint32_t n,
                  const char16_t* text, uint32_t value, const uint32_t* predecessors, uint32_t predecessorCount,
                  const uint32_t* successors, uint32_t successorCount, uint32_t* index) {
  // The source of the pronunciations decides what is required. With a lexicon the text must be
  // there, even when transcriptions are given; without one there must be at least one
  // transcription, so a null lexicon with n = 0 gives kInvalid. The ascending order that adding
  // asks of predecessors and successors is not asked here.
  const QxResult check = firstFailure(
      [&] { return readable(index, sizeof *index); }, [&] { return lexicon ? nonNull(text) : 0; },
      [&] { return !lexicon && (!transcriptions || !n) ? kInvalid : 0; },
      [&] { return array(transcriptions, n, sizeof *transcriptions, true); },
      [&] { return array(predecessors, predecessorCount, sizeof *predecessors, true); },
      [&] { return array(successors, successorCount, sizeof *successors, true); });
  return thenCall(check, [&] {
    return kCtxBufPass.AddEntry(object, lexicon, transcriptions, n, text, value, predecessors, predecessorCount,
                                successors, successorCount, index);
  });
}

QxResult InsertItems(void* object, const PublicTranscription* records, uint32_t n, uint32_t entry) {
  // Only the record array is tested; the entry number is left to the inner object.
  return thenCall(array(records, n, sizeof *records, false),
                  [&] { return kCtxBufPass.InsertItems(object, records, n, entry); });
}

// The lists and the predecessor and successor arrays of the adding methods.
template <class List>
QxResult adding(const List* lists, uint32_t n, const uint32_t* predecessors, uint32_t predecessorCount,
                const uint32_t* successors, uint32_t successorCount) {
  // Each array test must come before its ascending test, which reads the elements. Being lambdas,
  // the later tests run only when their turn comes. As a template it takes the element size from
  // either list type; what the list elements point to is not looked at here.
  return firstFailure([&] { return array(lists, n, sizeof *lists, false); },
                      [&] { return array(predecessors, predecessorCount, sizeof *predecessors, true); },
                      [&] { return ascending(predecessors, predecessorCount); },
                      [&] { return array(successors, successorCount, sizeof *successors, true); },
                      [&] { return ascending(successors, successorCount); });
}

QxResult AddEntries(void* object, const void* lexicon, const CtxBufEntryList* lists, uint32_t n, const uint32_t* p,
                    uint32_t pn, const uint32_t* s, uint32_t sn) {
  return thenCall(adding(lists, n, p, pn, s, sn),
                  [&] { return kCtxBufPass.AddEntries(object, lexicon, lists, n, p, pn, s, sn); });
}

QxResult AddEntriesSkipping(void* object, const void* lexicon, CtxBufEntryListEx* lists, uint32_t n,
                            const uint32_t* p, uint32_t pn, const uint32_t* s, uint32_t sn) {
  return thenCall(adding(lists, n, p, pn, s, sn),
                  [&] { return kCtxBufPass.AddEntriesSkipping(object, lexicon, lists, n, p, pn, s, sn); });
}

QxResult Reserved9(void* object, const void* lexicon, const CtxBufEntryList* lists, uint32_t n, const uint32_t* p,
                   uint32_t pn, const uint32_t* s, uint32_t sn) {
  // Takes the same lists and arrays as AddEntries and so the same checks, while Reserved8 is
  // passed on unchecked in the class table.
  return thenCall(adding(lists, n, p, pn, s, sn),
                  [&] { return kCtxBufPass.Reserved9(object, lexicon, lists, n, p, pn, s, sn); });
}

CtxBufErrorDecorator* bufSelf(void* object) { return static_cast<CtxBufErrorDecorator*>(object); }

}  // namespace

namespace ctxdeco {

// On failure both *owned and *iface are null, which the owner's Term and Ctx methods can handle.
// On success *iface points into the owned decorator and is good only as long as that lives.
QxResult makeOwnedCtx(void* inner, CtxErrorDecorator** owned, void** iface) {
  *iface = nullptr;
  const QxResult r = apideco::makeOwned(owned, CtxErrorDecorator_Con, inner);
  if (r == 0) *iface = &(*owned)->base.ctxIface;
  return r;
}

QxResult ownedRefusal(const CtxErrorDecorator* owned) {
  // Either counter is enough: blobs 0 and blobsEx 1 still refuse. A null decorator refuses
  // nothing, so an owner whose construction stopped early can be deleted.
  return owned && (owned->blobs || owned->blobsEx) ? kOutstanding : 0;
}

}  // namespace ctxdeco

extern "C" {

// The entries are placed by position and must follow the order of CtxIface. Only the four blob
// methods are replaced.
constexpr CtxDecoratorClass CtxErrorDecorator_Class = {
    {sizeof(CtxErrorDecorator), &CtxDecorator_Class.desc, "CtxErrorDecorator"},
    ooc::heapSlotsWithTerm(CtxErrorDecorator_Term),
    {kCtxPass.Acquire, kCtxPass.Release, kCtxPass.GetActiveRules, kCtxPass.FreeActiveRules, GetBlob, FreeBlob,
     GetBlobEx, FreeBlobEx, kCtxPass.GetGrammarContext, kCtxPass.ReleaseGrammarContext, kCtxPass.GetGrammarKindFlag,
     kCtxPass.ActivateAllRules, kCtxPass.DeactivateAllRules, offsetof(CtxDecorator, ctxIface)}};

// CtxGrmDecorator_GetInterface still fits, since both interface words lie in the base part; only
// the tables they point at change.
constexpr CtxGrmDecoratorClass CtxGrmErrorDecorator_Class = {
    {sizeof(CtxGrmErrorDecorator), &CtxGrmDecorator_Class.desc, "CtxGrmErrorDecorator"},
    ooc::heapSlotsWithTerm(CtxGrmErrorDecorator_Term),
    ooc::decoratorApiSlots(CtxGrmDecorator_GetInterface),
    ownedCtx<CtxGrmErrorDecorator>(offsetof(CtxGrmDecorator, ctxIface)),
    {kCtxGrmPass.GetCtx, GetRuleIds, FreeRuleIds, SetRuleStates, offsetof(CtxGrmDecorator, ctxGrmIface)}};

// Unlike the grammar decorator, the base here has no Ctx word, so this class carries a further Ctx
// table and its own GetInterface.
constexpr CtxBufErrorDecoratorClass CtxBufErrorDecorator_Class = {
    {{sizeof(CtxBufErrorDecorator), &CtxBufDecorator_Class.desc, "CtxBufErrorDecorator"},
     ooc::heapSlotsWithTerm(CtxBufErrorDecorator_Term),
     ooc::decoratorApiSlots(CtxBufErrorDecorator_GetInterface),
     {GetTexts, GetValues, AddEntry, InsertItems, kCtxBufPass.RemoveEntry, AddEntries, kCtxBufPass.GetImage,
      AddEntriesSkipping, kCtxBufPass.Reserved8, Reserved9, offsetof(CtxBufDecorator, ctxBufIface)}},
    ownedCtx<CtxBufErrorDecorator>(offsetof(CtxBufErrorDecorator, ctxIface))};

const ClassDescriptor* CtxErrorDecorator_GetClass(void) { return &CtxErrorDecorator_Class.desc; }
const ClassDescriptor* CtxGrmErrorDecorator_GetClass(void) { return &CtxGrmErrorDecorator_Class.desc; }
const ClassDescriptor* CtxBufErrorDecorator_GetClass(void) { return &CtxBufErrorDecorator_Class.base.desc; }

QxResult CtxErrorDecorator_Con(void* object, void* inner) {
  const QxResult r = CtxDecorator_Con(object, inner);
  if (r != 0) return r;
  CtxErrorDecorator* s = ctxSelf(object);
  // Must follow CtxDecorator_Con, which installs its own class and would put the uncounted blob
  // methods back.
  ctxdeco::useClass(&s->base, &CtxErrorDecorator_Class);
  s->blobs = s->blobsEx = 0;
  return 0;
}

QxResult CtxErrorDecorator_Term(void* object) {
  // Refuses before anything is torn down, so the decorator stays usable and the blobs can still be
  // given back.
  const QxResult r = ctxdeco::ownedRefusal(ctxSelf(object));
  return r != 0 ? r : HeapObject_Term(object);
}

QxResult CtxGrmErrorDecorator_Con(void* object, void* inner) {
  CtxGrmErrorDecorator* s = grmSelf(object);
  // Cleared before the first step that can fail, so an early return leaves no stray pointer for
  // Term to delete.
  s->owned = nullptr;
  s->ownedCtx = nullptr;
  const QxResult r = CtxGrmDecorator_Con(object, inner);
  if (r != 0) return r;
  ctxdeco::useClass(&s->base, &CtxGrmErrorDecorator_Class);
  // Made over the same inner object, which it only uses; ownership stays with this decorator's
  // Decorator part.
  return ctxdeco::makeOwnedCtx(inner, &s->owned, &s->ownedCtx);
}

QxResult CtxGrmErrorDecorator_Term(void* object) {
  CtxGrmErrorDecorator* s = grmSelf(object);
  // Decorator_Term is also the Term in CtxGrmDecorator's class, so calling it directly skips no
  // step of the class between. When the owned decorator is deleted, its own Term finds both
  // counters at 0, as the refusal has just been tested.
  return termWithOwned(object, &s->owned, ctxdeco::ownedRefusal(s->owned), Decorator_Term);
}

QxResult CtxBufErrorDecorator_Con(void* object, void* inner) {
  CtxBufErrorDecorator* s = bufSelf(object);
  s->owned = nullptr;
  s->ownedCtx = nullptr;
  const QxResult r = CtxBufDecorator_Con(object, inner);
  if (r != 0) return r;
  ctxdeco::useClass(&s->base, &CtxBufErrorDecorator_Class.base);
  // useClass knows only the words of CtxBufDecorator; the Ctx word belongs to this class and is
  // set by hand, or GetInterface would hand out a word without a table.
  s->ctxIface = &CtxBufErrorDecorator_Class.ctx;
  return ctxdeco::makeOwnedCtx(inner, &s->owned, &s->ownedCtx);
}

QxResult CtxBufErrorDecorator_Term(void* object) {
  CtxBufErrorDecorator* s = bufSelf(object);
  return termWithOwned(object, &s->owned, ctxdeco::ownedRefusal(s->owned), Decorator_Term);
}

void* CtxBufErrorDecorator_GetInterface(void* object, uint32_t id) {
  // Only Ctx is new here; CtxBuf and the remaining ids go down to the base.
  if (id == kCtxInterfaceId) return &bufSelf(object)->ctxIface;
  return CtxBufDecorator_GetInterface(object, id);
}

}  // extern "C"

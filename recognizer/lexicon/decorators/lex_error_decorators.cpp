// LexErrorDecorator and G2PErrorDecorator: pointer arguments and the calling
// order checked before a call reaches the lexicon or the
// grapheme-to-phoneme object.
#include "recognizer/framework/decorator_checks.h"
#include "recognizer/lexicon/decorators/lex_decorator_tables.h"
#include "recognizer/lexicon/dctobject/dct_object.h"

namespace {

using lexdeco::kG2PPass;
using lexdeco::kLexPass;
using ooc::readable;
using ooc::writable;

// The casts rely on the object being the error decorator itself, whose first member is the
// pass-through decorator. That is also why the same pointer can be given to the kLexPass and
// kG2PPass entries.
LexErrorDecorator* lexSelf(void* object) { return static_cast<LexErrorDecorator*>(object); }
G2PErrorDecorator* g2pSelf(void* object) { return static_cast<G2PErrorDecorator*>(object); }

// The inner result; on success the flag takes `value`.
QxResult setOnSuccess(QxResult r, uint32_t* flag, uint32_t value) {
  // A failure leaves the flag as it was: a failed add after a successful one still counts as
  // attached, and a failed removal does not clear it.
  if (r == 0) *flag = value;
  return r;
}

// A dictionary object: its header readable, and its dictionary interface.
QxResult checkDictionary(void* dictionary) {
  // The header has to be readable before the next step, which finds GetInterface through the
  // object's class.
  const QxResult r = readable(dictionary, ooc::kObjectHeaderBytes);
  if (r != 0) return r;
  if (!ooc::apiSlots(dictionary).GetInterface(dictionary, kDctInterfaceId))
    return qx::result(ooc::kDecoratorNoInterface);
  return 0;
}

QxResult AddDictionaryLast(void* object, void* dictionary) {
  QxResult r = checkDictionary(dictionary);
  if (r == 0) r = kLexPass.AddDictionaryLast(object, dictionary);
  // This is a flag and not a count. Two adds leave it at 1, and a single successful
  // RemoveDictionaries sets it to 0. A failed check arrives here as a nonzero r and changes
  // nothing.
  return setOnSuccess(r, &lexSelf(object)->dictionariesAttached, 1);
}

QxResult AddDictionaryFirst(void* object, void* dictionary) {
  QxResult r = checkDictionary(dictionary);
  if (r == 0) r = kLexPass.AddDictionaryFirst(object, dictionary);
  return setOnSuccess(r, &lexSelf(object)->dictionariesAttached, 1);
}

QxResult RemoveDictionaries(void* object) {
  return setOnSuccess(kLexPass.RemoveDictionaries(object), &lexSelf(object)->dictionariesAttached, 0);
}

QxResult SetG2P(void* object, const void* g2p) {
  // One pointer's worth of bytes is tested, not the interface behind it; what the pointer leads to
  // is left to the inner object.
  QxResult r = readable(g2p, sizeof(void*));
  if (r == 0) r = kLexPass.SetG2P(object, g2p);
  return setOnSuccess(r, &lexSelf(object)->g2pAttached, 1);
}

QxResult SetG2PWithCache(void* object, const void* g2p, const void* cache) {
  QxResult r = readable(g2p, sizeof(void*));
  if (r == 0) r = readable(cache, sizeof(void*));
  if (r == 0) r = kLexPass.SetG2PWithCache(object, g2p, cache);
  // Shares its flag with SetG2P, so RemoveG2P undoes either way of attaching.
  return setOnSuccess(r, &lexSelf(object)->g2pAttached, 1);
}

QxResult RemoveG2P(void* object) {
  return setOnSuccess(kLexPass.RemoveG2P(object), &lexSelf(object)->g2pAttached, 0);
}

QxResult GetPronunciations(void* object, const char16_t* word, uint32_t typeMask, PublicTranscription** array,
                           uint32_t* count) {
  // The checks run in argument order and the first failure is returned. For the word only its
  // first unit is tested, because its length is not known here.
  QxResult r = readable(word, sizeof *word);
  if (r == 0) r = writable(array, sizeof *array);
  if (r == 0) r = writable(count, sizeof *count);
  return r != 0 ? r : kLexPass.GetPronunciations(object, word, typeMask, array, count);
}

QxResult FreePronunciations(void* object, PublicTranscription* array) {
  const QxResult r = writable(array, sizeof *array);
  return r != 0 ? r : kLexPass.FreePronunciations(object, array);
}

QxResult CheckWord(void* object, const PublicTranscription* transcription, uint32_t* status) {
  QxResult r = readable(transcription, sizeof *transcription);
  if (r == 0) r = writable(status, sizeof *status);
  return r != 0 ? r : kLexPass.CheckWord(object, transcription, status);
}

QxResult Method0(void* object, const G2PTransElement* elements, uint32_t count) {
  // The whole array is tested, not just its start: with 8-byte words an element takes 16 bytes, so
  // a count of 3 tests 48.
  const QxResult r = readable(elements, size_t(count) * sizeof *elements);
  return r != 0 ? r : kG2PPass.Method0(object, elements, count);
}

QxResult Method1(void* object, G2PTransElement* elements, uint32_t count) {
  // The elements are not const here, so the array must be writable as well as readable.
  const QxResult r = ooc::readWritable(elements, size_t(count) * sizeof *elements);
  return r != 0 ? r : kG2PPass.Method1(object, elements, count);
}

QxResult Begin(void* object, uintptr_t value) {
  G2PErrorDecorator* s = g2pSelf(object);
  // A second Begin before End is refused here. If the inner Begin fails, active stays 0 and Begin
  // may be tried again.
  if (s->active) return ooc::wrongState();
  return setOnSuccess(kG2PPass.Begin(object, value), &s->active, 1);
}

QxResult End(void* object) {
  G2PErrorDecorator* s = g2pSelf(object);
  // End needs a Begin that succeeded. When the inner End fails the bracket stays open, so End can
  // be repeated but a new Begin is refused.
  if (!s->active) return ooc::wrongState();
  return setOnSuccess(kG2PPass.End(object), &s->active, 0);
}

QxResult Method4(void* object, uintptr_t* first, uintptr_t* second) {
  QxResult r = writable(first, sizeof *first);
  if (r == 0) r = writable(second, sizeof *second);
  return r != 0 ? r : kG2PPass.Method4(object, first, second);
}

QxResult Method5(void* object, const G2PTransElement* elements, uint32_t count) {
  const QxResult r = readable(elements, size_t(count) * sizeof *elements);
  return r != 0 ? r : kG2PPass.Method5(object, elements, count);
}

}  // namespace

extern "C" {

// Lookup is the one Lex method taken over unchecked from the pass-through table. Term is this
// class's own, so that deletion meets the attachment test.
constexpr LexDecoratorClass LexErrorDecorator_Class = {
    {sizeof(LexErrorDecorator), &LexDecorator_Class.desc, "LexErrorDecorator"},
    ooc::heapSlotsWithTerm(LexErrorDecorator_Term),
    ooc::decoratorApiSlots(LexDecorator_GetInterface),
    {AddDictionaryLast, AddDictionaryFirst, RemoveDictionaries, SetG2P, SetG2PWithCache, RemoveG2P,
     GetPronunciations, FreePronunciations, CheckWord, kLexPass.Lookup, offsetof(LexDecorator, lexIface)}};

// Method6 is forwarded unchecked, as its argument is a plain value. Term is the common
// decorator's, so an open bracket does not hold up deletion.
constexpr G2PDecoratorClass G2PErrorDecorator_Class = {
    {sizeof(G2PErrorDecorator), &G2PDecorator_Class.desc, "G2PErrorDecorator"},
    ooc::heapSlotsWithTerm(Decorator_Term),
    ooc::decoratorApiSlots(G2PDecorator_GetInterface),
    {Method0, Method1, Begin, End, Method4, Method5, kG2PPass.Method6, offsetof(G2PDecorator, g2pIface)}};

const ClassDescriptor* LexErrorDecorator_GetClass(void) { return &LexErrorDecorator_Class.desc; }
const ClassDescriptor* G2PErrorDecorator_GetClass(void) { return &G2PErrorDecorator_Class.desc; }

QxResult LexErrorDecorator_Con(void* object, void* inner) {
  const QxResult r = LexDecorator_Con(object, inner);
  if (r != 0) return r;
  LexErrorDecorator* s = lexSelf(object);
  // The base constructor has just installed the pass-through class, so this must follow it; in the
  // reverse order the checks would be bypassed.
  lexdeco::useClass(&s->base, &LexErrorDecorator_Class);
  s->dictionariesAttached = s->g2pAttached = 0;
  return 0;
}

QxResult G2PErrorDecorator_Con(void* object, void* inner) {
  const QxResult r = G2PDecorator_Con(object, inner);
  if (r != 0) return r;
  lexdeco::useClass(&g2pSelf(object)->base, &G2PErrorDecorator_Class);
  // The storage is not assumed to be zeroed, and a stray nonzero value would make the first Begin
  // fail.
  g2pSelf(object)->active = 0;
  return 0;
}

QxResult LexErrorDecorator_Term(void* object) {
  const LexErrorDecorator* s = lexSelf(object);
  // Tested before anything is torn down, so a refused object remains usable: remove the
  // dictionaries and the grapheme-to-phoneme object, then terminate again.
  if (s->dictionariesAttached || s->g2pAttached) return ooc::wrongState();
  return Decorator_Term(object);
}

}  // extern "C"

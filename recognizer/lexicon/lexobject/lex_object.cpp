// LexObject: construction of the built-in chain, the class and Term.
#include "recognizer/lexicon/lexobject/lex_object.h"

#include <cstring>

#include "recognizer/lexicon/cache/lex_cache.h"
#include "recognizer/lexicon/lexobject/lex_object_parts.h"

using lexobject::self;

namespace {

// Assembles the built-in part of the lexicon and takes the whole lexicon apart again.
// LexObject_Con makes the broad-to-narrow link, the speech-unit link, and the built-in dictionary
// with its link, in that order, because each step passes on what an earlier one stored in the
// object. Once all three succeed, head points at the built-in link, where a search begins. A
// failed construction and LexObject_Term share releaseAll, which relies on null fields for parts
// that were not made.
QxResult makeBroadToNarrow(LexObject* s, const void* creator) {
  if (s->language->transcriptionKind != kLngTranscriptionNarrow || !creator) return 0;
  const auto* table = ooc::interfaceTable<LexB2NCreateIface>(creator);
  return table->Create(ooc::interfaceObject<LexB2NCreateIface>(creator), &s->broadToNarrow, s->heap, nullptr);
}

QxResult makeSpeechUnits(LexObject* s) {
  // Stored in the object before its constructor runs, so releaseAll finds it if the constructor
  // fails.
  s->speechUnits = lexobject::allocate<LexP2SU>(s);
  if (!s->speechUnits) return qx::result(lexobject::kOutOfMemory);
  return LexP2SU_Con(s->speechUnits, s->heap, nullptr, s->language, s->broadToNarrow);
}

QxResult makeBuiltIn(LexObject* s) {
  s->builtInDictionary = lexobject::allocate<DctObject>(s);
  if (!s->builtInDictionary) return qx::result(lexobject::kOutOfMemory);
  // The constructor takes the size by address, so it needs a variable of its own.
  const uint32_t size = s->language->dictionarySize;
  QxResult r = DctObject_Con(s->builtInDictionary, s->asr.owner, s->asr.resource, nullptr, kDctFormatBinary,
                             const_cast<uint8_t*>(s->language->dictionary), &size, kDctModeView);
  if (r != 0) return r;
  s->builtIn = lexobject::allocate<LexDct>(s);
  if (!s->builtIn) return qx::result(lexobject::kOutOfMemory);
  // The link works on the dictionary's interface, so the dictionary has to be constructed first.
  return LexDct_Con(s->builtIn, s->heap, s->dataVersion, &s->language->lngIface, s->speechUnits,
                    &s->builtInDictionary->dctIface);
}

// Deletes every part, user dictionaries first; stops at the first failure.
QxResult releaseAll(LexObject* s) {
  QxResult r = LexObject_RemoveDictionaries(s);
  // Runs even when removing the dictionaries failed: the cache is the caller's and must not keep
  // pointing at links of this lexicon.
  lexobject::releaseCache(s);
  if (r == 0) r = lexobject::drop(s->broadToNarrow);
  if (r == 0) r = lexobject::drop(s->speechUnits);
  if (r == 0) r = lexobject::drop(s->recursive);
  if (r == 0) r = lexobject::drop(s->builtIn);
  // Dropped after its link, which refers to it.
  if (r == 0) r = lexobject::drop(s->builtInDictionary);
  if (r == 0) r = lexobject::drop(s->g2p);
  if (r == 0) s->head = nullptr;
  return r;
}

}  // namespace

extern "C" {

#if !QX_EDITION_CE5
constexpr LexObjectClass LexObject_Class = {
    {sizeof(LexObject), &AsrObject_Class.desc, "LexObject"},
    ooc::heapSlotsWithTerm(LexObject_Term),
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, LexObject_GetInterface},
    {AsrObject_GetInfo, LexObject_GetStatus, AsrObject_GetUserData, AsrObject_SetUserData, LexObject_IsKindOf,
     offsetof(AsrObject, baseIface)},
    {LexObject_AddDictionaryLast, LexObject_AddDictionaryFirst, LexObject_RemoveDictionaries, LexObject_SetG2P,
     LexObject_SetG2PWithCache, LexObject_RemoveG2P, LexObject_GetPronunciations, LexObject_FreePronunciations,
     LexObject_CheckWord, LexObject_Lookup, offsetof(LexObject, lexIface)}};

const ClassDescriptor* LexObject_GetClass(void) { return &LexObject_Class.desc; }

void* LexObject_GetInterface(void* object, uint32_t id) {
  // Answers the address of the field, not the table; the offset stored in the table leads from
  // that address back to the object.
  if (id == kLexInterfaceId) return &self(object)->lexIface;
  return AsrObject_GetInterface(object, id);
}
#endif

QxResult LexObject_Con(void* object, void* factory, ResourceHandle resource, const LngObject* language,
                       const char* dataVersion, const void* b2nCreator) {
  QxResult r = AsrObject_Con(object, factory, resource);
  if (r != 0) return r;
  LexObject* s = self(object);
  constexpr size_t kOwnFields = offsetof(LexObject, lexIface);
  // Clears everything from lexIface to the end and leaves the constructed AsrObject part alone. It
  // must come before installClass, which sets lexIface, and it gives releaseAll its nulls: if
  // makeSpeechUnits fails, builtIn and builtInDictionary are still null.
  std::memset(reinterpret_cast<char*>(s) + kOwnFields, 0, sizeof(LexObject) - kOwnFields);
  lexobject::installClass(s);
  s->heap = ooc::heapOf(object);
  s->language = language;
  s->dataVersion = dataVersion;
  r = makeBroadToNarrow(s, b2nCreator);
  if (r == 0) r = makeSpeechUnits(s);
  if (r == 0) r = makeBuiltIn(s);
  if (r == 0) {
    s->head = s->builtIn;
    return 0;
  }
  // The caller gets the failure that stopped the construction, not the result of this cleanup.
  releaseAll(s);
  return r;
}

QxResult LexObject_Term(void* object) {
  const QxResult r = releaseAll(self(object));
  // The base is ended only after every part is gone; otherwise the object stays constructed and
  // Term can be called again.
  return r != 0 ? r : AsrObject_Term(object);
}

QxResult LexObject_GetStatus(void*, uint32_t* value) {
  if (value) *value = 0;
  return 0;
}

int LexObject_IsKindOf(void* object, uint32_t code) {
  return ooc::isKindOf<kTypeLexicon, AsrObject_IsKindOf>(object, code);
}

}  // extern "C"

#if !QX_EDITION_CE5
void lexobject::installClass(LexObject* s) {
  // Replaces the base interface that AsrObject_Con set, so that calls through it reach this
  // class's GetStatus and IsKindOf.
  s->asr.baseIface = &LexObject_Class.base;
  s->lexIface = &LexObject_Class.lex;
  ooc::setClass(s, &LexObject_Class);
}
#endif

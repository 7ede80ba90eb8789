// Sapi5Factory's creating methods: each new object lives on the shared
// heap, with the factory as owner and its resource handle.
#include "recognizer/api/api_ids.h"
#include "recognizer/api/context/ctx_object.h"
#include "recognizer/api/factory/factory_parts.h"
#include "recognizer/api/grammar/grm_object.h"
#include "recognizer/api/recognizer/rec_object.h"
#include "recognizer/engine/asrspill/asrspill.h"
#include "recognizer/frontend/facade/front_end.h"
#include "recognizer/lexicon/b2n/lex_b2n.h"
#include "recognizer/lexicon/cache/lex_cache.h"
#include "recognizer/lexicon/dctobject/dct_object.h"
#include "recognizer/lexicon/g2p/g2p.h"
#include "recognizer/lexicon/lexobject/lex_object.h"

using factory::self;

namespace {

// Each creating method builds one object and hands it out only when construction returned 0.
// Mostly, factory::make runs a lambda that passes the constructor the factory, its resource handle
// and whatever else the object needs from the factory's fields. Callers get either the object
// itself or the address of an interface field inside it, so the two kinds of pointer are not
// interchangeable. Some methods build on others: CreateFrontEnd joins the audio source and front
// end steps, GetLexicon wraps CreateLexiconObject, and CreateContextWithResults forwards to
// CreateContext.
constexpr uint32_t kTextFormat = 1, kWritable = 0;
constexpr QxResult kBadCapacity = qx::result(0x80202007);

// A dictionary object's Dct interface.
QxResult dictionary(Sapi5Factory* s, const char16_t* code, uint32_t format, void* data, const uint32_t* size,
                    uint32_t mode, const void** dct) {
  DctObject* o = nullptr;
  const QxResult r = factory::make<DctObject>(
      &o, [&](DctObject* d) { return DctObject_Con(d, s, s->resource, code, format, data, size, mode); });
  // The caller gets the address of the interface field, not of the object. On a failure *dct keeps
  // the value it had.
  if (r == 0) *dct = &o->dctIface;
  return r;
}

QxResult cache(LexCache* made, const void** out) {
  *out = &made->cacheIface;
  // The constant 0 lets both cache creators use this as the success branch of their return
  // expression.
  return 0;
}

// Lexicon, grammar and context all take the data version from here, so objects of one factory
// carry the same one.
const char* dataVersion() { return asrspill_GetDataVersion(); }

}  // namespace

extern "C" {

QxResult Sapi5Factory_CreateFrontEnd(void* object, void** frontEnd) {
  void* source = nullptr;
  QxResult r = Sapi5Factory_CreateAudioSource(object, &source);
  // Nothing has been handed out at this point, so there is nothing to clean up. If the second step
  // fails instead, its code is returned and the result of deleting the source is dropped.
  if (r != 0) return r;
  // The source is this method's own until a front end owns it.
  if ((r = Sapi5Factory_CreateFrontEndOnSource(object, source, frontEnd)) != 0) HeapObject__Delete(source);
  return r;
}

QxResult Sapi5Factory_CreateRecognizer(void* object, const void** rec) {
  Sapi5Factory* s = self(object);
  RecGrmObject* o = nullptr;
  const QxResult r = factory::make<RecGrmObject>(
      &o, [&](RecGrmObject* g) { return RecGrmObject_Con(g, s, s->resource, kRecEngineKind, s->language); });
  // The object is a RecGrmObject, but the interface handed out is that of its rec part.
  if (r == 0) *rec = &o->rec.recIface;
  return r;
}

// Opens with no data and a fixed format and mode. The language code is the caller's, whereas
// CreateDictionaryEx takes it from the factory's language object.
QxResult Sapi5Factory_CreateDictionary(void* object, const char16_t* languageCode, const void** dct) {
  return dictionary(self(object), languageCode, kTextFormat, nullptr, nullptr, kWritable, dct);
}

QxResult Sapi5Factory_CreateDictionaryEx(void* object, uint32_t format, void* data, const uint32_t* size,
                                         uint32_t openMode, const void** dct) {
  // A null dct is refused before the factory is touched. Past this check *dct is cleared first, so
  // a failed call leaves null there and not an old pointer.
  if (!dct) return qx::result(0x87602006);
  *dct = nullptr;
  Sapi5Factory* s = self(object);
  return dictionary(s, LngObject_GetLanguageCode(s->language), format, data, size, openMode, dct);
}

// Each call builds a new LexObject; nothing is cached. The cast back from void* holds because
// CreateLexiconObject stores a LexObject pointer.
QxResult Sapi5Factory_GetLexicon(void* object, const void** lex) {
  void* o = nullptr;
  const QxResult r = Sapi5Factory_CreateLexiconObject(object, &o);
  if (r == 0) *lex = &static_cast<LexObject*>(o)->lexIface;
  return r;
}

QxResult Sapi5Factory_CreateG2P(void* object, const char16_t* directory, const void** g2p) {
  Sapi5Factory* s = self(object);
  FacBigG2P* o = nullptr;
  const QxResult r = factory::make<FacBigG2P>(&o, [&](FacBigG2P* g) {
    return FacBigG2P_Con(g, s, s->resource, LngObject_GetLanguageCode(s->language), directory);
  });
  // This interface is looked up by its id, where the other methods take the address of a known
  // field.
  if (r == 0) *g2p = factory::interfaceOf(o, kG2pInterfaceId);
  return r;
}

QxResult Sapi5Factory_CreateLexCache(void* object, uint32_t capacity, const void** out) {
  (void)object;
  // The cache counts its entries in 16 bits.
  if (capacity > 0xFFFF) return kBadCapacity;
  LexCache* o = nullptr;
  const QxResult r =
      factory::make<LexCache>(&o, [&](LexCache* c) { return LexCache_Con(c, OOC_GetHeap(), uint16_t(capacity)); });
  return r == 0 ? cache(o, out) : r;
}

QxResult Sapi5Factory_LoadLexCache(void* object, const void* image, uint32_t size, uint32_t capacity,
                                   const void** out) {
  (void)object;
  // Same bound as in CreateLexCache, tested before the image is read. It covers only the capacity
  // argument, not what the image holds.
  if (capacity > 0xFFFF) return kBadCapacity;
  LexCache* o = nullptr;
  const QxResult r = factory::make<LexCache>(
      &o, [&](LexCache* c) { return LexCache_ConFromBuffer(c, OOC_GetHeap(), image, size, uint16_t(capacity)); });
  return r == 0 ? cache(o, out) : r;
}

QxResult Sapi5Factory_CreateContextWithResults(void* object, const void* const* grammars, uint32_t count,
                                               uint32_t options, GrmMessageCallback callback, void* callbackContext,
                                               const void** ctx) {
  // The context's results will come from the factory's own result factory. What is passed is the
  // address of its resultsIface field, the form in which CreateContext expects a result factory.
  return Sapi5Factory_CreateContext(object, &self(object)->results->resultsIface, grammars, count, options, callback,
                                    callbackContext, ctx);
}

QxResult Sapi5Factory_CreateGrammar(void* object, const void* lexicon, const void* description,
                                    GrmMessageCallback callback, void* callbackContext, const void** grm) {
  Sapi5Factory* s = self(object);
  EngineModeGrammar* o = nullptr;
  const QxResult r = factory::make<EngineModeGrammar>(&o, [&](EngineModeGrammar* g) {
    // The description goes in as the grammar header, and the two zeros are its size and the open
    // options. The grammar keeps the address of parserIface and calls it whenever a parser is
    // first needed, so this factory must outlive the grammar.
    return EngineModeGrammar_Con(g, s, s->resource, s->language, &s->parserIface, dataVersion(), lexicon,
                                 description, 0, 0, callback, callbackContext);
  });
  if (r == 0) *grm = &o->grm.grmIface;
  return r;
}

QxResult Sapi5Factory_CreateContext(void* object, const void* resultFactory, const void* const* grammars,
                                    uint32_t count, uint32_t options, GrmMessageCallback callback,
                                    void* callbackContext, const void** ctx) {
  Sapi5Factory* s = self(object);
  CtxGrmObject* o = nullptr;
  const QxResult r = factory::make<CtxGrmObject>(&o, [&](CtxGrmObject* c) {
    return CtxGrmObject_Con(c, s, s->resource, resultFactory, s->language, grammars, count, options, callback,
                            callbackContext, dataVersion());
  });
  if (r == 0) *ctx = &o->ctx.ctxIface;
  return r;
}

QxResult Sapi5Factory_CreateAudioSource(void* object, void** source) {
  Sapi5Factory* s = self(object);
  uint32_t milliseconds = 0, hertz = 0;
  Sapi5Factory_GetFrameDuration(object, &milliseconds);
  Sapi5Factory_GetSampleRate(object, &hertz);
  // Integer division drops any part of a sample: 16000 Hz and 10 ms give 160, 11025 Hz and 10 ms
  // give 110. Multiplying first matters, since 10 / 1000 alone would be 0. The product has to fit
  // in 32 bits.
  const uint32_t samplesPerFrame = hertz * milliseconds / 1000;
  BufAsObject* o = nullptr;
  const QxResult r = factory::make<BufAsObject>(
      &o, [&](BufAsObject* b) { return BufAsObject_Con(b, s, s->resource, milliseconds, samplesPerFrame); });
  if (r == 0) *source = o;
  return r;
}

QxResult Sapi5Factory_CreateFrontEndOnSource(void* object, void* source, void** frontEnd) {
  Sapi5Factory* s = self(object);
  // Allocated by hand and not through factory::make, because a failed construction needs an extra
  // step before the deletion.
  auto* o = static_cast<FrontEnd*>(OOC_Alloc(sizeof(FrontEnd)));
  if (!o) return factory::kNoMemory;
  const QxResult r = FrontEnd_Con(o, s, s->resource, source, s->language);
  if (r != 0) {
    // The half-built chain goes; the source stays the caller's.
    FrontEnd_ReleaseSource(o);
    // Has to come after FrontEnd_ReleaseSource. CreateFrontEnd deletes the source itself when this
    // method fails, so a source still attached here would be deleted twice.
    HeapObject__Delete(o);
    return r;
  }
  *frontEnd = o;
  return 0;
}

QxResult Sapi5Factory_CreateLexiconObject(void* object, void** lexObject) {
  Sapi5Factory* s = self(object);
  LexObject* o = nullptr;
  const QxResult r = factory::make<LexObject>(
      &o, [&](LexObject* l) { return LexObject_Con(l, s, s->resource, s->language, dataVersion(), &s->b2nIface); });
  // Hands out the whole object; GetLexicon is the variant that gives the interface.
  if (r == 0) *lexObject = o;
  return r;
}

// The factory argument is unused: the heap and the next link both come from the caller, and *link
// receives the object itself.
QxResult Sapi5Factory_CreateLexB2N(void*, void** link, HeapHandle heap, void* next) {
  LexB2N* o = nullptr;
  const QxResult r = factory::make<LexB2N>(&o, [&](LexB2N* b) { return LexB2N_Con(b, heap, next); });
  if (r == 0) *link = o;
  return r;
}

}  // extern "C"

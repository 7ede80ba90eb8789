// Sapi5Factory's creating methods: each new object lives on the heap the
// factory allocates on (the shared heap in the CE 6 edition, the factory's
// own in the CE 5 edition), with the factory as owner and its resource
// handle.
#include <cstring>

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

constexpr uint32_t kTextFormat = 1, kWritable = 0;
constexpr QxResult kBadCapacity = qx::result(0x80202007);

// A dictionary object's Dct interface.
QxResult dictionary(Sapi5Factory* s, const char16_t* code, uint32_t format, void* data, const uint32_t* size,
                    uint32_t mode, const void** dct) {
  DctObject* o = nullptr;
  const QxResult r = factory::make<DctObject>(
      s, &o, [&](DctObject* d) { return DctObject_Con(d, s, s->resource, code, format, data, size, mode); });
  if (r == 0) *dct = &o->dctIface;
  return r;
}

#if !QX_EDITION_CE5
QxResult cache(LexCache* made, const void** out) {
  *out = &made->cacheIface;
  return 0;
}
#endif

const char* dataVersion() { return asrspill_GetDataVersion(); }

}  // namespace

extern "C" {

QxResult Sapi5Factory_CreateFrontEnd(void* object, void** frontEnd) {
  void* source = nullptr;
  QxResult r = Sapi5Factory_CreateAudioSource(object, &source);
  if (r != 0) return r;
  // The source is this method's own until a front end owns it.
  if ((r = Sapi5Factory_CreateFrontEndOnSource(object, source, frontEnd)) != 0) HeapObject__Delete(source);
  return r;
}

QxResult Sapi5Factory_CreateRecognizer(void* object, const void** rec) {
  Sapi5Factory* s = self(object);
  RecGrmObject* o = nullptr;
  const QxResult r = factory::make<RecGrmObject>(
      s, &o, [&](RecGrmObject* g) { return RecGrmObject_Con(g, s, s->resource, kRecEngineKind, s->language); });
  if (r == 0) *rec = &o->rec.recIface;
  return r;
}

QxResult Sapi5Factory_CreateDictionary(void* object, const char16_t* languageCode, const void** dct) {
  return dictionary(self(object), languageCode, kTextFormat, nullptr, nullptr, kWritable, dct);
}

QxResult Sapi5Factory_CreateDictionaryEx(void* object, uint32_t format, void* data, const uint32_t* size,
                                         uint32_t openMode, const void** dct) {
  if (!dct) return qx::result(0x87602006);
  *dct = nullptr;
  Sapi5Factory* s = self(object);
  return dictionary(s, LngObject_GetLanguageCode(s->language), format, data, size, openMode, dct);
}

QxResult Sapi5Factory_GetLexicon(void* object, const void** lex) {
  void* o = nullptr;
  const QxResult r = Sapi5Factory_CreateLexiconObject(object, &o);
  if (r == 0) *lex = &static_cast<LexObject*>(o)->lexIface;
  return r;
}

QxResult Sapi5Factory_CreateG2P(void* object, const char16_t* directory, const void** g2p) {
  Sapi5Factory* s = self(object);
  FacBigG2P* o = nullptr;
  const QxResult r = factory::make<FacBigG2P>(s, &o, [&](FacBigG2P* g) {
    return FacBigG2P_Con(g, s, s->resource, LngObject_GetLanguageCode(s->language), directory);
  });
  if (r == 0) *g2p = factory::interfaceOf(o, kG2pInterfaceId);
  return r;
}

#if QX_EDITION_CE5
}  // extern "C"

namespace {

// The cache object on the factory's heap; it is the caller's from its
// allocation on, whatever its construction answers.
template <class Construct>
QxResult makeCache(void* object, void** out, Construct construct) {
  if (!out) return factory::kNullArgument;
  auto* c = static_cast<LexCache*>(ooc::alloc(object, sizeof(LexCache)));
  *out = c;
  if (!c) return factory::kNoMemory;
  return construct(c);
}

}  // namespace

extern "C" {

QxResult Sapi5Factory_CreateLexCache(void* object, uint32_t capacity, void** out) {
  // The cache counts its entries in 16 bits.
  if (capacity > 0xFFFF) return kBadCapacity;
  return makeCache(object, out, [&](LexCache* c) { return LexCache_Con(c, ooc::heapOf(object), uint16_t(capacity)); });
}

QxResult Sapi5Factory_LoadLexCache(void* object, const void* image, uint32_t capacity, void** out) {
  if (capacity > 0xFFFF) return kBadCapacity;
  // The image's first word is its total size, which bounds every record
  // the reader takes from it.
  uint32_t total = 0;
  if (image) std::memcpy(&total, image, sizeof total);
  return makeCache(object, out, [&](LexCache* c) {
    return LexCache_ConFromBuffer(c, ooc::heapOf(object), image, total, uint16_t(capacity));
  });
}
#else
QxResult Sapi5Factory_CreateLexCache(void* object, uint32_t capacity, const void** out) {
  // The cache counts its entries in 16 bits.
  if (capacity > 0xFFFF) return kBadCapacity;
  LexCache* o = nullptr;
  const QxResult r =
      factory::make<LexCache>(object, &o, [&](LexCache* c) { return LexCache_Con(c, OOC_GetHeap(), uint16_t(capacity)); });
  return r == 0 ? cache(o, out) : r;
}

QxResult Sapi5Factory_LoadLexCache(void* object, const void* image, uint32_t size, uint32_t capacity,
                                   const void** out) {
  if (capacity > 0xFFFF) return kBadCapacity;
  LexCache* o = nullptr;
  const QxResult r = factory::make<LexCache>(
      object, &o, [&](LexCache* c) { return LexCache_ConFromBuffer(c, OOC_GetHeap(), image, size, uint16_t(capacity)); });
  return r == 0 ? cache(o, out) : r;
}

#endif

QxResult Sapi5Factory_CreateContextWithResults(void* object, const void* const* grammars, uint32_t count,
                                               uint32_t options, GrmMessageCallback callback, void* callbackContext,
                                               const void** ctx) {
#if QX_EDITION_CE5
  const void* results = &self(object)->resultsIface;
#else
  const void* results = &self(object)->results->resultsIface;
#endif
  return Sapi5Factory_CreateContext(object, results, grammars, count, options, callback, callbackContext, ctx);
}

QxResult Sapi5Factory_CreateGrammar(void* object, const void* lexicon, const void* description,
                                    GrmMessageCallback callback, void* callbackContext, const void** grm) {
  Sapi5Factory* s = self(object);
#if QX_EDITION_CE5
  // This edition's grammars get no message callback.
  callback = nullptr;
  callbackContext = nullptr;
#endif
  EngineModeGrammar* o = nullptr;
  const QxResult r = factory::make<EngineModeGrammar>(s, &o, [&](EngineModeGrammar* g) {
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
  const QxResult r = factory::make<CtxGrmObject>(s, &o, [&](CtxGrmObject* c) {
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
  const uint32_t samplesPerFrame = hertz * milliseconds / 1000;
  BufAsObject* o = nullptr;
  const QxResult r = factory::make<BufAsObject>(
      s, &o, [&](BufAsObject* b) { return BufAsObject_Con(b, s, s->resource, milliseconds, samplesPerFrame); });
  if (r == 0) *source = o;
  return r;
}

QxResult Sapi5Factory_CreateFrontEndOnSource(void* object, void* source, void** frontEnd) {
  Sapi5Factory* s = self(object);
  auto* o = static_cast<FrontEnd*>(ooc::alloc(object, sizeof(FrontEnd)));
  if (!o) return factory::kNoMemory;
  const QxResult r = FrontEnd_Con(o, s, s->resource, source, s->language);
  if (r != 0) {
    // The half-built chain goes; the source stays the caller's.
    FrontEnd_ReleaseSource(o);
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
      s, &o, [&](LexObject* l) { return LexObject_Con(l, s, s->resource, s->language, dataVersion(), &s->b2nIface); });
  if (r == 0) *lexObject = o;
  return r;
}

QxResult Sapi5Factory_CreateLexB2N(void* object, void** link, HeapHandle heap, void* next) {
  LexB2N* o = nullptr;
  const QxResult r = factory::make<LexB2N>(object, &o, [&](LexB2N* b) { return LexB2N_Con(b, heap, next); });
  if (r == 0) *link = o;
  return r;
}

QxResult Sapi5Factory_GetSampleRate(void* object, uint32_t* hertz) {
  if (!hertz) return factory::kNullArgument;
  *hertz = self(object)->language->rateCode * 1000;
  return 0;
}

QxResult Sapi5Factory_GetFrameDuration(void* object, uint32_t* milliseconds) {
  if (!milliseconds) return factory::kNullArgument;
  const LngObject* l = self(object)->language;
  *milliseconds = l->frameShift / l->rateCode;
  return 0;
}

const char16_t* Sapi5Factory_GetLanguageCode(void* object) {
  return LngObject_GetLanguageCode(self(object)->language);
}

}  // extern "C"

// Sapi5Factory: the class, construction over the language data, Term, and
// the methods that create nothing.
#include <cstring>

#include "recognizer/api/factory/factory_parts.h"
#include "runtime/qx_critsec.h"
#include "runtime/qx_rsrc.h"

using factory::self;

namespace {

// Builds and tears down the object that engine objects are created through, and answers a few
// values of its language. Construction installs the interface tables, opens the lock class,
// resource and record, then makes the language object and the result factory. release undoes that
// for both Term and a late construction failure. The rate, duration and code methods read the
// language object, so they need a completed construction.
QxResult spare(void*) { return 0; }

// Lets go of everything the constructor made: the language object, the
// result factory, the resource record and the critical-section class.
void release(Sapi5Factory* s) {
  // Deleted before the resource is closed, because it was constructed with that handle.
  if (s->language) HeapObject__Delete(s->language);
  s->language = nullptr;
  if (s->results) HeapObject__Delete(s->results);
  s->results = nullptr;
  if (s->record) {
    // Copied out first, since the record lies behind the handle that the next line closes.
    CritsecClass lockClass = s->record->lockClass;
    rsrc_Close(s->resource);
    critsec_ClassClose(&lockClass);
  }
  // With the pointers cleared, a second release finds nothing left to do.
  s->record = nullptr;
  s->resource = ResourceHandle{};
}

}  // namespace

extern "C" {

constexpr Sapi5FactoryClass Sapi5Factory_Class = {
    {sizeof(Sapi5Factory), &HeapObject_Class.desc, "Sapi5Factory"},
    ooc::heapSlotsWithTerm(Sapi5Factory_Term),
    {Sapi5Factory_CreateLexB2N, offsetof(Sapi5Factory, b2nIface)},
    {spare, offsetof(Sapi5Factory, spareIface)},
    {Sapi5Factory_CreateParser, offsetof(Sapi5Factory, parserIface)},
    {Sapi5Factory_CreateFrontEnd, Sapi5Factory_CreateRecognizer, Sapi5Factory_CreateDictionary,
     Sapi5Factory_CreateDictionaryEx, Sapi5Factory_GetLexicon, Sapi5Factory_CreateG2P, Sapi5Factory_CreateLexCache,
     Sapi5Factory_LoadLexCache, Sapi5Factory_CreateContextWithResults, Sapi5Factory_CreateGrammar,
     Sapi5Factory_StartLog, Sapi5Factory_CreateContext, Sapi5Factory_CreateAudioSource,
     Sapi5Factory_CreateFrontEndOnSource, Sapi5Factory_GetSampleRate, Sapi5Factory_GetFrameDuration,
     Sapi5Factory_CreateLexiconObject, Sapi5Factory_GetLanguageCode, offsetof(Sapi5Factory, createIface)}};

const ClassDescriptor* Sapi5Factory_GetClass(void) { return &Sapi5Factory_Class.desc; }

QxResult Sapi5Factory_Con(void* object, const void* languageData, uint32_t size) {
  if (!object) return qx::result(0x8760200A);
  QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  Sapi5Factory* s = self(object);
  constexpr size_t kOwnFields = offsetof(Sapi5Factory, b2nIface);
  // Starts at the first field after the HeapObject part, which HeapObject_Con has already set up.
  std::memset(reinterpret_cast<char*>(s) + kOwnFields, 0, sizeof(Sapi5Factory) - kOwnFields);
  ooc::setClass(object, &Sapi5Factory_Class);
  s->b2nIface = &Sapi5Factory_Class.b2n;
  s->spareIface = &Sapi5Factory_Class.spare;
  s->parserIface = &Sapi5Factory_Class.parsers;
  s->createIface = &Sapi5Factory_Class.create;

  CritsecClass lockClass = 0;
  if ((r = critsec_ClassOpen(&lockClass)) != 0) return r;
  if ((r = rsrc_Open(OOC_GetHeap(), lockClass, nullptr, nullptr, &s->resource)) != 0) {
    critsec_ClassClose(&lockClass);
    return r;
  }
  // Failures up to here are unwound by hand: release finds the lock class through the record,
  // which does not exist yet.
  if ((r = InitRsrcFunction(s->resource, &s->record)) != 0) {
    rsrc_Close(s->resource);
    critsec_ClassClose(&lockClass);
    s->record = nullptr;
    return r;
  }
  // make stores the pointer only on success, so release never deletes a half-built language
  // object.
  r = factory::make<LngObject>(&s->language, [&](LngObject* o) {
    return LngObject_Con(o, s, s->resource, languageData, size);
  });
  if (r == 0) {
    r = factory::make<Sapi5ResGrmFactory>(&s->results, [&](Sapi5ResGrmFactory* o) {
      return Sapi5ResGrmFactory_Con(o, s);
    });
  }
  // Nothing the construction opened stays open.
  if (r != 0) release(s);
  return r;
}

QxResult Sapi5Factory_Term(void* object) {
  release(self(object));
  return HeapObject_Term(object);
}

QxResult Sapi5Factory_StartLog(void*, const char16_t*, uint32_t, uint32_t, void**) { return 0; }

// The rate code counts kilohertz: a code of 16 gives 16000.
QxResult Sapi5Factory_GetSampleRate(void* object, uint32_t* hertz) {
  if (!hertz) return qx::result(0x87602006);
  *hertz = self(object)->language->rateCode * 1000;
  return 0;
}

// Dividing a shift in samples by samples per millisecond gives milliseconds: 160 / 16 is 10. A
// remainder is dropped.
QxResult Sapi5Factory_GetFrameDuration(void* object, uint32_t* milliseconds) {
  if (!milliseconds) return qx::result(0x87602006);
  const LngObject* l = self(object)->language;
  *milliseconds = l->frameShift / l->rateCode;
  return 0;
}

const char16_t* Sapi5Factory_GetLanguageCode(void* object) {
  return LngObject_GetLanguageCode(self(object)->language);
}

}  // extern "C"

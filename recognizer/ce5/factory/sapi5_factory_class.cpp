// Sapi5Factory of the CE 5 edition: its class, filled on the first
// construction, construction over the language data, Term, the result
// factory and the methods that create nothing.
#include <cstring>

#include "recognizer/api/factory/factory_parts.h"
#include "recognizer/api/result/result_object.h"
#include "runtime/qx_rsrc.h"

using factory::self;

namespace {

// The placeholder a plain factory has for StartLog: its first argument.
QxResult startLogPlaceholder(void* object, const char16_t*, uint32_t, uint32_t, void**) {
  // The answer comes from the object's address and is no status word, and the log pointer is not
  // written, so a caller can't read it as an opened log.
  return QxResult(OOC_Abstract(object));
}

void initClass(void* object) {
  Sapi5FactoryClass& c = Sapi5Factory_Class;
  // The base is the bare ClassDescriptor, so nothing in the factory part is inherited and all four
  // tables need their offset and methods set below.
  ooc5::beginSetup(&c, sizeof c, object, sizeof(ClassDescriptor), sizeof(Sapi5Factory), "Sapi5Factory",
                   Sapi5Factory_Term);
  Sapi5FactoryPart& f = c.factory;
  ooc5::setOffset(f.b2n, offsetof(Sapi5Factory, b2nIface));
  f.b2n.Create = Sapi5Factory_CreateLexB2N;
  ooc5::setOffset(f.results, offsetof(Sapi5Factory, resultsIface));
  f.results.CreateResult = Sapi5Factory_CreateResult;
  ooc5::setOffset(f.parsers, offsetof(Sapi5Factory, parserIface));
  f.parsers.CreateParser = Sapi5Factory_CreateParser;
  Sapi5FactoryIface& t = f.create;
  ooc5::setOffset(t, offsetof(Sapi5Factory, createIface));
  t.GetLanguageCode = Sapi5Factory_GetLanguageCode;
  t.GetResultFactory = Sapi5Factory_GetResultFactory;
  t.CreateAudioSource = Sapi5Factory_CreateAudioSource;
  t.CreateContextWithResults = Sapi5Factory_CreateContextWithResults;
  t.CreateContext = Sapi5Factory_CreateContext;
  t.CreateDictionaryEx = Sapi5Factory_CreateDictionaryEx;
  t.CreateDictionary = Sapi5Factory_CreateDictionary;
  t.CreateFrontEnd = Sapi5Factory_CreateFrontEnd;
  t.CreateFrontEndOnSource = Sapi5Factory_CreateFrontEndOnSource;
  t.CreateG2P = Sapi5Factory_CreateG2P;
  t.CreateLexCache = Sapi5Factory_CreateLexCache;
  t.LoadLexCache = Sapi5Factory_LoadLexCache;
  t.CreateGrammar = Sapi5Factory_CreateGrammar;
  t.GetLexicon = Sapi5Factory_GetLexicon;
  t.StartLog = startLogPlaceholder;
  t.CreateRecognizer = Sapi5Factory_CreateRecognizer;
  t.GetFrameDuration = Sapi5Factory_GetFrameDuration;
  t.GetSampleRate = Sapi5Factory_GetSampleRate;
}

// Lets go of what the constructor made: the member object, the language
// object, the resource record and the critical-section class.
QxResult release(Sapi5Factory* s) {
  // Each field is cleared only after its delete succeeded, and a failure returns at once with the
  // rest still held. If the language object fails, member is already null, so another call starts
  // at the language object.
  if (s->member) {
    const QxResult r = HeapObject__Delete(s->member);
    if (r != 0) return r;
    s->member = nullptr;
  }
  if (s->language) {
    const QxResult r = HeapObject__Delete(s->language);
    if (r != 0) return r;
    s->language = nullptr;
  }
  // The language object was built on this resource and the resource was opened with the lock
  // class, so they are let go in the reverse order.
  if (s->resource.ptr) rsrc_Close(s->resource);
  s->resource = ResourceHandle{};
  if (s->lockClass) critsec_ClassClose(&s->lockClass);
  s->lockClass = 0;
  return 0;
}

}  // namespace

extern "C" {

Sapi5FactoryClass Sapi5Factory_Class;

const ClassDescriptor* Sapi5Factory_GetClass(void) { return &Sapi5Factory_Class.object; }

QxResult Sapi5Factory_Con(void* object, const void* languageData, uint32_t size) {
  if (!object) return factory::kNullArgument;
  QxResult r = HeapObject_Con(object);
  // Only a word with the top bit set counts as failure here, as in 0x85F0200B; other nonzero words
  // let construction go on.
  if (r & 0x80000000u) return r;
  ooc5::installClass(object, &Sapi5Factory_Class, initClass);
  Sapi5Factory* s = self(object);
  constexpr size_t kOwnFields = offsetof(Sapi5Factory, b2nIface);
  // Clearing starts at the first interface field, so the heap word and the class just installed
  // survive. It has to come before the first step that can fail, since release decides by null
  // fields what there is to let go.
  std::memset(reinterpret_cast<char*>(s) + kOwnFields, 0, sizeof(Sapi5Factory) - kOwnFields);
  s->b2nIface = &Sapi5Factory_Class.factory.b2n;
  s->resultsIface = &Sapi5Factory_Class.factory.results;
  s->parserIface = &Sapi5Factory_Class.factory.parsers;
  s->createIface = &Sapi5Factory_Class.factory.create;

  // Nothing else is open yet, so this failure returns directly without release.
  if ((r = critsec_ClassOpen(&s->lockClass)) != 0) {
    s->lockClass = 0;
    return r;
  }
  ResourceRecord* record = nullptr;
  // The resource needs the open lock class, and InitRsrcFunction runs only on a resource that
  // opened; a failure in either also skips the language object.
  if ((r = rsrc_Open(ooc5::heapOf(object), s->lockClass, nullptr, nullptr, &s->resource)) == 0)
    r = InitRsrcFunction(s->resource, &record);
  if (r == 0) {
    r = factory::make<LngObject>(s, &s->language, [&](LngObject* o) {
      return LngObject_Con(o, s, s->resource, languageData, size);
    });
  }
  // Nothing the construction opened stays open.
  if (r != 0) release(s);
  // This is the first failure met, as release's own answer is dropped.
  return r;
}

QxResult Sapi5Factory_Term(void* object) {
  // HeapObject_Term waits until everything is released; after a failure the object keeps its base,
  // and Term can be called again.
  const QxResult r = release(self(object));
  return r != 0 ? r : HeapObject_Term(object);
}

// An interface pointer is the address of the object's field, not of the table, so it is valid only
// as long as the factory lives.
const void* Sapi5Factory_GetResultFactory(void* object) { return &self(object)->resultsIface; }

QxResult Sapi5Factory_CreateResult(void* object, const void* recognizer, void* context, uint32_t maxNBest,
                                   uint32_t time, void** result) {
  if (!result) return factory::kNullArgument;
  Sapi5Factory* s = self(object);
  // The memory comes from the factory's heap. Since *result is set before construction, a non-null
  // pointer doesn't mean success: the caller has to check the returned word.
  auto* o = static_cast<ResGrmObject*>(ooc::alloc(object, sizeof(ResGrmObject)));
  *result = o;
  if (!o) return factory::kNoMemory;
  return ResGrmObject_Con(o, s, s->resource, recognizer, context, maxNBest, time);
}

}  // extern "C"

#include "sapi/recognizer/wrappers/engine_instance.h"

#include <cstring>

#include <atomic>
#include <new>

#include "platform/plat_debug.h"
#include "platform/plat_widetext.h"
#include "recognizer/api/context/ctx_iface.h"
#include "recognizer/api/parser/sapi5_grammar_desc.h"
#include "recognizer/lexicon/cache/lex_cache.h"
#include "recognizer/lexicon/dctobject/dct_object.h"
#include "recognizer/lexicon/g2p/g2p.h"
#include "recognizer/lexicon/lexobject/lex_object.h"
#include "runtime/qx_heap.h"
#include "sapi/recognizer/wrappers/engine_messages.h"
#include "sapi/recognizer/wrappers/engine_result.h"
#include "sapi/recognizer/wrappers/heap_object.h"

namespace {

// Grammars the process has named, across engine objects.
std::atomic<uint32_t> grammarCounter{0};

// A wrapper opened at once; one that does not open is closed and deleted.
template <class Wrapper>
HRESULT opened(Wrapper* wrapper, Wrapper** out) {
  *out = nullptr;
  if (!wrapper) return E_OUTOFMEMORY;
  const HRESULT hr = wrapper->Open();
  if (FAILED(hr)) {
    CloseAndDelete(wrapper);
    return hr;
  }
  *out = wrapper;
  return hr;
}

// The 32-bit total size a cache image holds at offset 8.
#if !QX_EDITION_CE5
bool holdsItsSize(const void* data, uint32_t size) {
  if (size < 12) return false;
  const auto* p = static_cast<const uint8_t*>(data) + 8;
  const uint32_t word = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  return word == size;
}
#endif

}  // namespace

CEngineInstance::CEngineInstance(const char16_t* dataFile, const char16_t* logFile, FactoryFunction factory)
    : log_(new (std::nothrow) CNoEngineLog()), dataFile_(dataFile ? dataFile : u"") {
  constructed_ = LoadDataFile(dataFile, &data_, &dataSize_);
  if (FAILED(constructed_)) return;
  if (!log_ || heap_Open2(&heap_) != 0) {
    constructed_ = E_OUTOFMEMORY;
    return;
  }
  factory_ = factory ? factory(heap_, data_->data, dataSize_, data_) : nullptr;
  if (!factory_) {
    constructed_ = E_OUTOFMEMORY;
    return;
  }
  if (logFile) StartLog(logFile);
}

void CEngineInstance::StartLog(const char16_t* logFile) {
  void* logObject = nullptr;
  if (Methods().StartLog(FactoryObject(), logFile, 0, kLogBytes, &logObject) != 0 || !logObject) return;
  CRefPtr log(new (std::nothrow) CEngineLog(logObject));
  if (log && SUCCEEDED(log->Open())) log_ = log;
}

CEngineInstance::~CEngineInstance() {
  if (factory_) srv::DeleteObject(FactoryObject());
  if (heap_) heap_Close(heap_);
  FreeDataFile(data_);
}

HRESULT CEngineInstance::Open() {
  CEngineObject::Open();
  return constructed_;
}

HRESULT CEngineInstance::Close() {
  if (factory_) {
    if (log_ && !log_->IsNullLog()) log_.Reset(new (std::nothrow) CNoEngineLog());
    const HRESULT hr = DeleteEngineObject(FactoryObject());
    if (FAILED(hr)) return hr;
    factory_ = nullptr;
  }
  if (heap_) {
    heap_Close(heap_);
    heap_ = nullptr;
  }
  FreeDataFile(data_);
  data_ = nullptr;
  return CEngineObject::Close();
}

HRESULT CEngineInstance::LoadDictionary(const char16_t* path, bool readOnly, CDictionary** dictionary) {
  *dictionary = nullptr;
  if (!path) return E_INVALIDARG;
  if (!factory_) return E_FAIL;
  DataFileRecord* data = nullptr;
  uint32_t size = 0;
  HRESULT hr = LoadDataFile(path, &data, &size);
  if (FAILED(hr)) return hr;
  const void* dct = nullptr;
  hr = HResultFromEngine(Methods().CreateDictionaryEx(FactoryObject(), 0, data->data, &size, readOnly ? 1 : 0, &dct));
  if (FAILED(hr)) {
    FreeDataFile(data);
    return hr;
  }
  auto* wrapper = new (std::nothrow) CDictionary(dct, data);
  if (!wrapper) {
    srv::DeleteObject(ooc::interfaceObject<DctIface>(dct));
    FreeDataFile(data);
  }
  return opened(wrapper, dictionary);
}

#if QX_EDITION_CE5
HRESULT CEngineInstance::CreateDictionary(CDictionary** dictionary) {
  *dictionary = nullptr;
  if (!factory_) return E_FAIL;
  const void* dct = nullptr;
  const HRESULT hr = HResultFromEngine(
      Methods().CreateDictionary(FactoryObject(), Methods().GetLanguageCode(FactoryObject()), &dct));
  if (FAILED(hr)) return hr;
  auto* wrapper = new (std::nothrow) CDictionary(dct, nullptr);
  if (!wrapper) srv::DeleteObject(ooc::interfaceObject<DctIface>(dct));
  return opened(wrapper, dictionary);
}
#endif

HRESULT CEngineInstance::LoadCache(const char16_t* cacheFile, uint32_t capacity, const void** cache) {
  *cache = nullptr;
  if (cacheFile && *cacheFile) {
    DataFileRecord* image = nullptr;
    uint32_t size = 0;
#if QX_EDITION_CE5
    // The CE 5 image is the cache's bare packing, read whole. Its first word
    // is its total size, which bounds what the cache reads of it: an image
    // that claims more than the file holds is not handed over, and a new
    // cache is made instead.
    if (SUCCEEDED(LoadDataFile(cacheFile, &image, &size))) {
      uint32_t total = 0;
      if (size >= sizeof total) std::memcpy(&total, image->data, sizeof total);
      void* object = nullptr;
      if (size >= sizeof total && total <= size &&
          Methods().LoadLexCache(FactoryObject(), image->data, capacity, &object) != 0 && object) {
        // The factory hands out the object also when it could not build it.
        srv::DeleteObject(object);
        object = nullptr;
      }
      *cache = object;
      FreeDataFile(image);
    }
  }
  if (!*cache && capacity != 0) {
    void* object = nullptr;
    const QxResult word = Methods().CreateLexCache(FactoryObject(), capacity, &object);
    if (word != 0 && object) srv::DeleteObject(object);
    else *cache = object;
    return HResultFromEngine(word);
  }
  return S_OK;
#else
    if (SUCCEEDED(MapDataFile(cacheFile, true, false, &image, &size))) {
      QxResult word = 0;
      if (!holdsItsSize(image->data, size)) {
        plat::debugPrintf(u"KestErr: Detected corruption in the cache-file '%s', started with new empty cache.\n",
                          cacheFile);
      } else {
        word = Methods().LoadLexCache(FactoryObject(), image->data, size, capacity, cache);
      }
      FreeDataFile(image);
      if (word != 0) return HResultFromEngine(word);
    }
  }
  if (!*cache && capacity != 0) return HResultFromEngine(Methods().CreateLexCache(FactoryObject(), capacity, cache));
  return S_OK;
#endif
}

HRESULT CEngineInstance::MakeLexicon(const char16_t* baseDirectory, const char16_t* cacheFile, uint32_t cacheCapacity,
                                     CDictionary* dictionary, CLexicon** lexicon) {
  *lexicon = nullptr;
  const void* g2p = nullptr;
  const void* lex = nullptr;
  const void* cache = nullptr;
  HRESULT hr = factory_ ? S_OK : E_FAIL;
  if (SUCCEEDED(hr)) hr = HResultFromEngine(Methods().CreateG2P(FactoryObject(), baseDirectory, &g2p));
  if (SUCCEEDED(hr)) hr = HResultFromEngine(Methods().GetLexicon(FactoryObject(), &lex));
  if (SUCCEEDED(hr)) hr = LoadCache(cacheFile, cacheCapacity, &cache);
  CLexicon* wrapper = nullptr;
  if (SUCCEEDED(hr) && !(wrapper = new (std::nothrow) CLexicon(lex, g2p, cache, dictionary))) hr = E_OUTOFMEMORY;
  if (FAILED(hr)) {
    // Nothing made on the way stays behind.
#if QX_EDITION_CE5
    if (cache) srv::DeleteObject(const_cast<void*>(cache));  // the cache object itself
#else
    if (cache) srv::DeleteObject(ooc::interfaceObject<LexCacheIface>(cache));
#endif
    if (lex) srv::DeleteObject(ooc::interfaceObject<LexIface>(lex));
    if (g2p) srv::DeleteObject(ooc::interfaceObject<G2pIface>(g2p));
    CloseAndDelete(dictionary);
    return hr;
  }
  return opened(wrapper, lexicon);
}

HRESULT CEngineInstance::CreateLexicon(const char16_t* baseDirectory, const char16_t* cacheFile,
                                       uint32_t cacheCapacity, const char16_t* dictionaryFile, CLexicon** lexicon) {
  *lexicon = nullptr;
  CDictionary* dictionary = nullptr;
  const HRESULT hr = LoadDictionary(dictionaryFile, true, &dictionary);
  if (FAILED(hr)) return dictionaryFile ? hr : E_FAIL;
  return MakeLexicon(baseDirectory, cacheFile, cacheCapacity, dictionary, lexicon);
}

HRESULT CEngineInstance::CreateLexicon(const char16_t* baseDirectory, const char16_t* cacheFile,
                                       uint32_t cacheCapacity, CLexicon** lexicon) {
  return MakeLexicon(baseDirectory, cacheFile, cacheCapacity, nullptr, lexicon);
}

HRESULT CEngineInstance::CreateGrammar(CLexicon* lexicon, CEngineGrammar** grammar) {
  *grammar = nullptr;
  if (!factory_ || !lexicon) return E_FAIL;
  char16_t name[32];
  if (qx::kCe5) plat::wideCopy(name, 32, u"SAPI Grammar");
  else plat::formatWideInto(name, 32, u"SAPI Grammar %04lu", static_cast<unsigned long>(grammarCounter++));
  const Sapi5GrammarHeader header{kSapi5DescKind, name};
  const void* grm = nullptr;
  const HRESULT hr = HResultFromEngine(
      Methods().CreateGrammar(FactoryObject(), lexicon->Lex(), &header, GrammarCompileErrorCallback, this, &grm));
  if (FAILED(hr)) return hr;
  auto* wrapper = new (std::nothrow) CEngineGrammar(grm);
  if (!wrapper) srv::DeleteObject(ooc::interfaceObject<GrmIface>(grm));
  return opened(wrapper, grammar);
}

HRESULT CEngineInstance::CreateContext(CEngineGrammar* const* grammars, size_t count, CEngineContext** context) {
  *context = nullptr;
  if (!factory_) return E_FAIL;
  const void** interfaces = grammarSlots_;
  if (count > kGrammarSlots && !(interfaces = new (std::nothrow) const void*[count])) return E_OUTOFMEMORY;
  uint32_t enabled = 0;
  for (size_t i = 0; i < count; ++i)
    if (qx::kCe5 || grammars[i]->State() == SPGS_ENABLED) interfaces[enabled++] = grammars[i]->Grm();
  const void* ctx = nullptr;
  const HRESULT hr = HResultFromEngine(Methods().CreateContextWithResults(FactoryObject(), interfaces, enabled, 0,
                                                                          ContextErrorCallback, this, &ctx));
  if (interfaces != grammarSlots_) delete[] interfaces;
  if (FAILED(hr)) return hr;
  auto* wrapper = new (std::nothrow) CEngineContext(ctx);
  if (!wrapper) srv::DeleteObject(ooc::interfaceObject<CtxIface>(ctx));
  return opened(wrapper, context);
}

HRESULT CEngineInstance::CreateRecognizer(CRecognizer** recognizer) {
  *recognizer = nullptr;
  if (!factory_) return E_FAIL;
  const void* rec = nullptr;
  const HRESULT hr = HResultFromEngine(Methods().CreateRecognizer(FactoryObject(), &rec));
  if (FAILED(hr)) return hr;
  auto* wrapper = new (std::nothrow) CRecognizer(rec, log_);
  if (!wrapper) srv::DeleteObject(ooc::interfaceObject<RecIface>(rec));
  return opened(wrapper, recognizer);
}

HRESULT CEngineInstance::CreateFrontEnd(CFrontEnd** frontEnd) {
  *frontEnd = nullptr;
  if (!factory_) return E_FAIL;
  void* object = nullptr;
  const HRESULT hr = HResultFromEngine(Methods().CreateFrontEnd(FactoryObject(), &object));
  if (FAILED(hr)) return hr;
  auto* wrapper = new (std::nothrow) CFrontEnd(object, log_);
  if (!wrapper) srv::DeleteObject(object);
  return opened(wrapper, frontEnd);
}

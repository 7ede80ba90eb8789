/*
 * Joins a lexicon object to the grapheme-to-phoneme object, cache and dictionary it works with,
 * and takes them apart again. Library calls go through small helpers that hide how each edition
 * reaches the cache: exported functions on the object itself, or an interface table plus the
 * object behind it. HResultFromEngine turns the library's answers into HRESULTs. Close is the
 * orderly way out and can report a failure; the destructor deletes whatever is still held.
 */
#include "sapi/recognizer/wrappers/lexicon.h"

#include "recognizer/lexicon/cache/lex_cache.h"
#include "recognizer/lexicon/g2p/g2p.h"
#include "recognizer/lexicon/lexobject/lex_object.h"
#include "sapi/recognizer/wrappers/engine_result.h"
#include "sapi/recognizer/wrappers/heap_object.h"

namespace {

const LexIface& lexTable(const void* lex) { return *ooc::interfaceTable<LexIface>(lex); }
#if QX_EDITION_CE5
// The CE 5 edition's cache is the object itself, packed through the
// library's exported functions.
void* cacheObject(const void* cache) { return const_cast<void*>(cache); }
QxResult packCache(const void* cache, void** buffer, uint32_t* size) {
  return LexCache_GetBinaryBuffer(cacheObject(cache), buffer, size);
}
QxResult freePacking(const void* cache, void* buffer) { return LexCache_FreeBinaryBuffer(cacheObject(cache), buffer); }
QxResult clearCache(const void* cache) { return LexCache_Clear(cacheObject(cache)); }
// The count and the update-position flag are read and set in the record.
uint16_t cacheItems(const void* cache) { return static_cast<const LexCache*>(cache)->count; }
void setUpdatePosition(const void* cache, uint32_t flag) { static_cast<LexCache*>(cacheObject(cache))->updatePosition = flag; }
#else
const LexCacheIface& cacheTable(const void* cache) { return *ooc::interfaceTable<LexCacheIface>(cache); }
// Null gives null, because Close passes cache_ here without testing it.
void* cacheObject(const void* cache) { return cache ? ooc::interfaceObject<LexCacheIface>(cache) : nullptr; }
QxResult packCache(const void* cache, void** buffer, uint32_t* size) {
  return cacheTable(cache).GetBinaryBuffer(cacheObject(cache), buffer, size);
}
QxResult freePacking(const void* cache, void* buffer) {
  return cacheTable(cache).FreeBinaryBuffer(cacheObject(cache), buffer);
}
QxResult clearCache(const void* cache) { return cacheTable(cache).Clear(cacheObject(cache)); }
uint16_t cacheItems(const void* cache) { return cacheTable(cache).GetNbrOfItems(cacheObject(cache)); }
void setUpdatePosition(const void* cache, uint32_t flag) {
  cacheTable(cache).SetUpdatePosition(cacheObject(cache), flag);
}
#endif
void* g2pObject(const void* g2p) { return g2p ? ooc::interfaceObject<G2pIface>(g2p) : nullptr; }

}  // namespace

// A constructor cannot return a failure, so the first one is kept in constructed_ for Open. If
// handing over the grapheme-to-phoneme object fails, the dictionary step is skipped. lex must not
// be null when either g2p or dictionary is given.
CLexicon::CLexicon(const void* lex, const void* g2p, const void* cache, CDictionary* dictionary)
    : lex_(lex), g2p_(g2p), cache_(cache), dictionary_(dictionary) {
  QxResult word = 0;
  if (g2p_) word = cache_ ? lexTable(lex_).SetG2PWithCache(LexObject(), g2p_, cache_) : lexTable(lex_).SetG2P(LexObject(), g2p_);
  if (word == 0 && dictionary_) word = lexTable(lex_).AddDictionaryFirst(LexObject(), dictionary_->Object());
  constructed_ = HResultFromEngine(word);
}

// Drops the library's answers and does not save the cache; only Close and SaveCache write the
// file.
CLexicon::~CLexicon() {
  if (lex_) lexTable(lex_).RemoveG2P(LexObject());
  if (cache_) srv::DeleteObject(cacheObject(cache_));
  if (lex_) srv::DeleteObject(LexObject());
  if (g2p_) srv::DeleteObject(g2pObject(g2p_));
  delete dictionary_;
}

void* CLexicon::LexObject() const { return ooc::interfaceObject<LexIface>(lex_); }

HRESULT CLexicon::Open() {
  CEngineObject::Open();
  return constructed_;
}

HRESULT CLexicon::ClearCache() { return cache_ ? HResultFromEngine(clearCache(cache_)) : S_OK; }

uint32_t CLexicon::CacheItems() const { return cache_ ? cacheItems(cache_) : 0; }

#if QX_EDITION_CE5
uint32_t CLexicon::CacheCapacity() const { return cache_ ? static_cast<const LexCache*>(cache_)->capacity : 0; }
#endif

void CLexicon::SetCacheUpdatePosition(bool atFront) {
  if (cache_) setUpdatePosition(cache_, atFront ? 1 : 0);
}

HRESULT CLexicon::SaveCache() {
  if (!cache_ || cacheFile_.empty()) return S_OK;
  void* buffer = nullptr;
  uint32_t size = 0;
  const HRESULT hr = HResultFromEngine(packCache(cache_, &buffer, &size));
  if (FAILED(hr)) return hr;
  // Success without a buffer leaves the cache file as it was.
  if (!buffer) return hr;
  WriteDataFile(cacheFile_.c_str(), buffer, size);
  // The buffer came from the library's packing call, so it goes back through the matching call,
  // not through a heap of the server's.
  return HResultFromEngine(freePacking(cache_, buffer));
}

HRESULT CLexicon::Close() {
  // A failed save ends Close before anything is detached or deleted.
  HRESULT hr = SaveCache();
  if (SUCCEEDED(hr) && lex_) hr = HResultFromEngine(lexTable(lex_).RemoveG2P(LexObject()));
  if (FAILED(hr)) return hr;
  if (FAILED(hr = DeleteHeld(cache_, cacheObject(cache_)))) return hr;
  // LexObject has no null test of its own, unlike the two helpers used for the cache and the
  // grapheme-to-phoneme object.
  if (FAILED(hr = DeleteHeld(lex_, lex_ ? LexObject() : nullptr))) return hr;
  if (FAILED(hr = DeleteHeld(g2p_, g2pObject(g2p_)))) return hr;
  hr = CloseAndDelete(dictionary_);
  // Cleared before the failure test, so the destructor cannot delete the dictionary a second time.
  dictionary_ = nullptr;
  if (FAILED(hr)) return hr;
  return CEngineObject::Close();
}

HRESULT CLexicon::AttachDictionary(CDictionary* dictionary) {
  // Set before the library is asked, so the wrapper owns the dictionary even when the call fails.
  dictionary_ = dictionary;
  return HResultFromEngine(lexTable(lex_).AddDictionaryFirst(LexObject(), dictionary->Object()));
}

HRESULT CLexicon::DetachDictionary() {
  const HRESULT hr = HResultFromEngine(lexTable(lex_).RemoveDictionaries(LexObject()));
  // The dictionary stays held when removal fails, since the lexicon may still refer to it.
  if (FAILED(hr)) return hr;
  // The wrapper is gone whatever its close answered: keeping it would leave
  // a dangling pointer.
  const HRESULT closed = CloseAndDelete(dictionary_);
  dictionary_ = nullptr;
  return closed;
}

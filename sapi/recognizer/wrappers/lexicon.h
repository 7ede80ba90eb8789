#pragma once
// CLexicon: the recognizer library's lexicon object (its Lex interface)
// with the grapheme-to-phoneme object it transcribes unknown words with,
// the cache of those transcriptions (or none) and the user dictionary it
// looks in first (or none). Construction hands the grapheme-to-phoneme
// object (with the cache, when there is one) and the dictionary to the
// lexicon; Open answers how that went. The wrapper owns all four.
//
// When a cache file is named, every Close writes the cache to it first.
#include <string>

#include "sapi/recognizer/wrappers/dictionary.h"

class CLexicon : public virtual CEngineObject {
 public:
  // The Lex, G2P and cache interfaces (the cache may be null).
  CLexicon(const void* lex, const void* g2p, const void* cache, CDictionary* dictionary);
  ~CLexicon() override;

  HRESULT Open() override;
  // Saves the cache, takes the grapheme-to-phoneme object off the lexicon,
  // deletes cache, lexicon and grapheme-to-phoneme object, then closes and
  // deletes the dictionary. The first failure ends it; what it did not
  // delete goes with the wrapper.
  HRESULT Close() override;

  // Puts the dictionary first in the lexicon and keeps it.
  HRESULT AttachDictionary(CDictionary* dictionary);
  // Takes the user dictionaries off the lexicon, then closes and deletes the
  // dictionary and forgets it (also when its close failed).
  HRESULT DetachDictionary();
  // Writes the cache to the cache file, when both are there.
  HRESULT SaveCache();
  // Empties the cache, when there is one.
  HRESULT ClearCache();
  // The items the cache holds; 0 without a cache.
  uint32_t CacheItems() const;
#if QX_EDITION_CE5
  // The items the cache can hold, read in the cache record; 0 without a cache.
  uint32_t CacheCapacity() const;
#endif
  // Sets the cache's update-position flag, when there is a cache.
  void SetCacheUpdatePosition(bool flag);

  void SetCacheFile(const std::u16string& path) { cacheFile_ = path; }
  const void* Lex() const { return lex_; }
  const void* Cache() const { return cache_; }
  CDictionary* Dictionary() const { return dictionary_; }

 private:
  void* LexObject() const;

  const void* lex_;
  const void* g2p_;
  const void* cache_;
  CDictionary* dictionary_;
  std::u16string cacheFile_;
  HRESULT constructed_ = S_OK;
};

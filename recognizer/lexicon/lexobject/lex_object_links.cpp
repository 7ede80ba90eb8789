// LexObject: adding and removing user dictionaries and the
// grapheme-to-phoneme object.
#include "recognizer/lexicon/cache/lex_cache.h"
#include "recognizer/lexicon/lexobject/lex_object_parts.h"

using lexobject::self;

namespace {

// A link for a user dictionary, checked against the language and engine.
QxResult makeUserLink(LexObject* s, void* dictionary, LexDct** out) {
  // An object with no inner object, or one without the dictionary interface, is refused with
  // 0x85F02007 before anything is allocated.
  void* inner = reinterpret_cast<void*>(ooc::reserved1(dictionary));
  void* dct = inner ? ooc::interfaceOf(inner, kDctInterfaceId) : nullptr;
  if (!dct) return qx::result(0x85F02007);
  LexDct* link = lexobject::allocate<LexDct>(s);
  if (!link) return qx::result(lexobject::kOutOfMemory);
  const QxResult r = LexDct_Con(link, s->heap, s->dataVersion, &s->language->lngIface, nullptr, dct);
  if (r != 0) {
    HeapObject__Delete(link);
    return r;
  }
  ooc::reserved2(dictionary);
  *out = link;
  return 0;
}

// The recursive link, made the chain head, when it does not exist yet.
QxResult ensureRecursive(LexObject* s) {
  if (s->recursive) return 0;
  LexRec* rec = lexobject::allocate<LexRec>(s);
  if (!rec) return qx::result(lexobject::kOutOfMemory);
  const QxResult r = LexRec_Con(rec, s->heap, s->builtIn, nullptr);
  if (r != 0) {
    HeapObject__Delete(rec);
    return r;
  }
  // Both fields are set only after construction succeeds, so a failure leaves the old chain head
  // in use and a later call tries again.
  s->recursive = rec;
  s->head = rec;
  return 0;
}

// The user links form a list of their own, from firstUser to lastUser, hung on the recursive
// link's source. Adding A and B last and then C first gives C, A, B. A dictionary that is refused
// changes neither the list nor the chain.
QxResult addDictionary(LexObject* s, void* dictionary, bool first) {
  LexDct* link = nullptr;
  QxResult r = makeUserLink(s, dictionary, &link);
  if (r != 0) return r;
  r = ensureRecursive(s);
  if (r != 0) {
    HeapObject__Delete(link);
    return r;
  }
  if (first) {
    link->chain.next = s->firstUser;
    s->firstUser = link;
    // In an empty list the new link is also the last one, and later appends start from lastUser.
    if (!s->lastUser) s->lastUser = link;
  } else {
    if (s->lastUser) s->lastUser->chain.next = link;
    else s->firstUser = link;
    s->lastUser = link;
  }
  s->recursive->source = s->firstUser;
  return 0;
}

QxResult makeG2P(LexObject* s, const void* g2p, void* next, LexG2P** out) {
  LexG2P* link = lexobject::allocate<LexG2P>(s);
  if (!link) return qx::result(lexobject::kOutOfMemory);
  const QxResult r = LexG2P_Con(link, s->heap, next, g2p);
  if (r != 0) {
    HeapObject__Delete(link);
    return r;
  }
  *out = link;
  return 0;
}

}  // namespace

namespace lexobject {

// Clears the pointers between the cache and the lexicon's links but deletes nothing. It must run
// before the G2P link is deleted, because the cache's source is that link.
void releaseCache(LexObject* s) {
  if (!s->cache) return;
  LexCache_SetSource(s->cache, nullptr);
  s->cache->next = nullptr;
  s->cache = nullptr;
}

}  // namespace lexobject

extern "C" {

QxResult LexObject_AddDictionaryLast(void* object, void* dictionary) {
  return addDictionary(self(object), dictionary, false);
}

QxResult LexObject_AddDictionaryFirst(void* object, void* dictionary) {
  return addDictionary(self(object), dictionary, true);
}

QxResult LexObject_RemoveDictionaries(void* object) {
  LexObject* s = self(object);
  while (s->firstUser) {
    // The next link is read before the deletion frees the memory that holds it. If a deletion
    // fails, the list still begins at the link that was kept, so another call can resume there.
    LexDct* next = static_cast<LexDct*>(s->firstUser->chain.next);
    const QxResult r = HeapObject__Delete(s->firstUser);
    if (r != 0) return r;
    s->firstUser = next;
    if (s->recursive) s->recursive->source = next;
  }
  s->lastUser = nullptr;
  return 0;
}

// The new link is made before the old one is removed, so running out of memory leaves the current
// G2P in place. The chain then runs from builtIn to the G2P link to speechUnits.
QxResult LexObject_SetG2P(void* object, const void* g2p) {
  LexObject* s = self(object);
  LexG2P* link = nullptr;
  QxResult r = makeG2P(s, g2p, s->speechUnits, &link);
  if (r == 0) r = LexObject_RemoveG2P(object);
  if (r != 0) {
    if (link) HeapObject__Delete(link);
    return r;
  }
  s->g2p = link;
  s->builtIn->chain.next = link;
  return 0;
}

// Here the G2P link gets no next link, as it serves as the cache's source instead of standing in
// the chain, which runs from builtIn to the cache to speechUnits.
QxResult LexObject_SetG2PWithCache(void* object, const void* g2p, const void* cache) {
  LexObject* s = self(object);
  LexG2P* link = nullptr;
  QxResult r = makeG2P(s, g2p, nullptr, &link);
  if (r == 0) r = LexObject_RemoveG2P(object);
  if (r != 0) {
    if (link) HeapObject__Delete(link);
    return r;
  }
#if QX_EDITION_CE5
  // The cache object itself.
  void* cacheObject = const_cast<void*>(cache);
  s->g2p = link;
  s->cache = static_cast<LexChain*>(LexCache_GetLink(cacheObject));
  LexCache_SetSource(cacheObject, link);
#else
  const LexCacheIface* table = ooc::interfaceTable<LexCacheIface>(cache);
  void* cacheObject = ooc::interfaceObject<LexCacheIface>(cache);
  s->g2p = link;
  s->cache = static_cast<LexChain*>(table->GetLink(cacheObject));
  table->SetSource(cacheObject, link);
#endif
  s->builtIn->chain.next = s->cache;
  s->cache->next = s->speechUnits;
  return 0;
}

QxResult LexObject_RemoveG2P(void* object) {
  LexObject* s = self(object);
  lexobject::releaseCache(s);
  if (s->g2p) {
    const QxResult r = lexobject::drop(s->g2p);
    if (r != 0) return r;
  }
  // This takes both the G2P link and the cache out of the chain; with neither set it stores the
  // plain order again.
  if (s->builtIn) s->builtIn->chain.next = s->speechUnits;
  return 0;
}

}  // extern "C"

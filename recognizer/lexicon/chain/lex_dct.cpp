// LexDct: a dictionary as a link of the lexicon chain.
#include "recognizer/api/lng_object.h"
#include "recognizer/lexicon/chain/lex_links.h"
#include "recognizer/lexicon/dctobject/dct_object.h"
#include "runtime/qx_heap.h"

namespace {

// Makes a dictionary a link of the chain that answers text requests. LexDct_Con keeps the
// dictionary only once check has passed its sub-dictionaries for the language and data version.
// LexDct_DoLookup then asks it for the request's word and queues a copy of each non-empty entry.
// The dictionary is borrowed: the link ends with LexChain_Term, which does not touch it.
LexDct* self(void* object) { return static_cast<LexDct*>(object); }

QxResult checkOne(const DctSubDctDesc& d, const char* dataVersion, const void* language) {
  if (!dct::sameText(d.language, lng::languageCode(language))) return qx::result(0x8020345B);
  // Types other than 8 and 2 need only the language to match. Type 8 needs the model name as well,
  // type 2 both the model and engine names.
  if (d.type != 8 && d.type != 2) return 0;
  if (!dct::sameText(d.modelName, lng::languageName(language))) return qx::result(0x80203481);
  if (d.type == 2 && !dct::sameText(d.engineName, dataVersion)) return qx::result(0x80203480);
  return 0;
}

QxResult check(const char* dataVersion, const void* language, const void* dct) {
  void* object = dct::objectOf(dct);
  DctSubDctDesc* descs = nullptr;
  uint32_t count = 0;
#if QX_EDITION_CE5
  // This edition's Dct interface has no sub-dictionary descriptions; its
  // dictionaries are DctObjects (it has no decorators).
  QxResult r = DctObject_GetSubDctInfo(object, &descs, &count);
#else
  const DctIface& m = dct::methods(dct);
  QxResult r = m.GetSubDctInfo(object, &descs, &count);
#endif
  if (r != 0) return r;
  // Stops at the first mismatch, whose code outranks that of freeing the descriptions; they are
  // freed either way.
  for (uint32_t i = 0; r == 0 && i < count; ++i) r = checkOne(descs[i], dataVersion, language);
#if QX_EDITION_CE5
  const QxResult freed = DctObject_FreeSubDctInfo(object, descs, count);
#else
  const QxResult freed = m.FreeSubDctInfo(object, descs, count);
#endif
  return r != 0 ? r : freed;
}

}  // namespace

extern "C" {

LEX_LINK_CLASS(LexDct, LexChain_Term, LexDct_DoLookup, LexDct_Accepts)

QxResult LexDct_Con(void* object, HeapHandle heap, const char* dataVersion, const void* language, void* next,
                    const void* dct) {
  QxResult r = LexChain_Con(object, heap, next);
  if (r != 0) return r;
  LEX_INSTALL_LINK(object, LexDct, LexChain_Term, LexDct_DoLookup, LexDct_Accepts);
  // Null until the check passes, so after a failed one LexDct_DoLookup answers nothing.
  self(object)->dct = nullptr;
  r = check(dataVersion, language, dct);
  if (r == 0) self(object)->dct = dct;
  return r;
}

int LexDct_Accepts(void*, uint32_t kind) { return kind == kTrecText; }

QxResult LexDct_DoLookup(void* object, TranscriptionRecord* request, void* queue) {
  const void* dct = self(object)->dct;
  if (!dct) return 0;
  void* dictionary = dct::objectOf(dct);
  const DctIface& m = dct::methods(dct);
  char16_t* copy = nullptr;
  const char16_t* word = lex::requestText(ooc::heapOf(object), request, &copy);
  if (!word) return qx::result(0x8760200A);
  PublicTranscription* entries = nullptr;
  uint32_t count = 0;
  QxResult r = m.Lookup(dictionary, word, nullptr, &entries, &count);
  heap_Free(ooc::heapOf(object), copy);
  // This error number counts as no answers rather than a failure, so LexChain_Lookup hands the
  // request to the next link.
  if ((r & 0x80000000u) && qx::resultNumber(r) == 0x404) return 0;
  if (r != 0) return r;
  if (count == 0 || !entries) return 0;
  for (uint32_t i = 0; r == 0 && i < count; ++i) {
    const PublicTranscription& e = entries[i];
    if (e.size) r = lex::queueCopy(queue, e.data, e.size, trec_KindFromPublic(e.type), kTrecFromDictionary);
  }
  // Freed even when a copy failed; the queued records own their bytes and do not depend on the
  // entries.
  const QxResult freed = m.FreeEntries(dictionary, entries);
  return r != 0 ? r : freed;
}

}  // extern "C"

// LexG2P: a grapheme-to-phoneme object as a link of the lexicon chain.
#include "recognizer/lexicon/chain/lex_links.h"
#include "recognizer/lexicon/g2p/g2p.h"
#include "runtime/qx_heap.h"

namespace {

// Answers a text request by handing its word to the G2P interface and queueing a copy of each
// result as a phoneme record. The constructor only stores the interface pointer; a lookup splits
// it into the object and its method table, and needs the word NUL-terminated before the
// transcription starts.
LexG2P* self(void* object) { return static_cast<LexG2P*>(object); }

}  // namespace

extern "C" {

LEX_LINK_CLASS(LexG2P, LexChain_Term, LexG2P_DoLookup, LexG2P_Accepts)

QxResult LexG2P_Con(void* object, HeapHandle heap, void* next, const void* g2p) {
  QxResult r = LexChain_Con(object, heap, next);
  if (r != 0) return r;
  LEX_INSTALL_LINK(object, LexG2P, LexChain_Term, LexG2P_DoLookup, LexG2P_Accepts);
  self(object)->g2p = g2p;
  return 0;
}

int LexG2P_Accepts(void*, uint32_t kind) { return kind == kTrecText; }

QxResult LexG2P_DoLookup(void* object, TranscriptionRecord* request, void* queue) {
  const void* iface = self(object)->g2p;
  void* g2p = ooc::interfaceObject<G2pIface>(iface);
  const G2pIface& m = *ooc::interfaceTable<G2pIface>(iface);
  char16_t* copy = nullptr;
  const char16_t* word = lex::requestText(ooc::heapOf(object), request, &copy);
  // requestText gives null only when the terminated copy cannot be allocated.
  if (!word) return qx::result(0x8760200A);
  QxResult r = m.Transcribe(g2p, word);
  heap_Free(ooc::heapOf(object), copy);
  // r is tested before the count, so results are not asked for after a failed Transcribe.
  for (uint32_t i = 0; r == 0 && i < m.GetResultCount(g2p); ++i) {
    r = lex::queueCopy(queue, m.GetResult(g2p, i), m.GetResultLength(g2p, i), kTrecPhonemes, kTrecFromG2P);
  }
  return r != 0 ? r : m.ReleaseResult(g2p);
}

}  // extern "C"

// LexRec: recursive resolution through the user-dictionary links.
#include "recognizer/lexicon/chain/lex_links.h"

namespace {

LexRec* self(void* object) { return static_cast<LexRec*>(object); }

constexpr uint32_t kQueueSize = 5;
constexpr uint32_t kVisitedGrowth = 10;
constexpr QxResult kBadEntry = 0x80203457;  // a circular or unbounded resolution

// The walk's limits. An entry that is a word leads to that word's entries;
// a user dictionary can make such chains as long, and (through words with
// several entries that lead to the same word) their answers as many, as it
// likes. Past these limits the request fails as a circular one does, with
// the recursion, the visited check and the answers all bounded: at most
// kMaxAnswers x kMaxHops lookups.
constexpr uint32_t kMaxHops = 64;      // levels of entries below the request, the answer's included
constexpr uint32_t kMaxAnswers = 256;  // answers of one request

int sameRecord(const void* entry, const void* key) {
  return trec_Compare(static_cast<const TranscriptionRecord*>(entry), static_cast<const TranscriptionRecord*>(key));
}

struct Walk {
  void* source;
  PtrStack visited;  // the answers being resolved above the current one
  uint32_t depth;    // their number
  uint32_t answers;  // final answers so far
};

// The source's answers to the request, each resolved in turn: an answer
// that resolves to nothing is final, one that resolves is replaced by what
// it resolves to.
QxResult resolve(Walk& w, TranscriptionRecord* request, void* out) {
  PtrQueue answers, resolved;
  ooc::placeOn(&answers, ooc::heapOf(out));
  ooc::placeOn(&resolved, ooc::heapOf(out));
  QxResult r = PtrQueue_Con(&answers, kQueueSize, kQueueSize);
  if (r != 0) return r;
  if ((r = PtrQueue_Con(&resolved, kQueueSize, kQueueSize)) != 0) {
    PtrQueue_Term(&answers);
    return r;
  }
  r = lex::lookup(w.source, request, kLexAnyKind, &answers);
  while (r == 0 && !PtrQueue_IsEmpty(&answers)) {
    auto* x = static_cast<TranscriptionRecord*>(PtrQueue_Front(&answers));
    if (w.depth >= kMaxHops || PtrStack_Contains(&w.visited, x, sameRecord)) {
      r = qx::result(kBadEntry);
      break;
    }
    if ((r = PtrStack_Push(&w.visited, x)) != 0) break;
    ++w.depth;
    r = resolve(w, x, &resolved);
    --w.depth;
    PtrStack_Pop(&w.visited);
    if (r != 0) break;
    if (PtrQueue_IsEmpty(&resolved)) {
      if (++w.answers > kMaxAnswers) {
        r = qx::result(kBadEntry);
        break;
      }
      if ((r = PtrQueue_Push(out, x)) != 0) break;
      PtrQueue_Pop(&answers);
    } else {
      if ((r = lex::moveRecords(&resolved, out)) != 0) break;
      PtrQueue_Pop(&answers);
      trec_Free(x, ooc::heapOf(out));
    }
  }
  lex::freeRecords(&resolved);
  lex::freeRecords(&answers);
  PtrQueue_Term(&resolved);
  PtrQueue_Term(&answers);
  return r;
}

}  // namespace

extern "C" {

LEX_LINK_CLASS(LexRec, LexChain_Term, LexRec_DoLookup, LexRec_Accepts)

QxResult LexRec_Con(void* object, HeapHandle heap, void* next, void* source) {
  QxResult r = LexChain_Con(object, heap, next);
  if (r != 0) return r;
  LEX_INSTALL_LINK(object, LexRec, LexChain_Term, LexRec_DoLookup, LexRec_Accepts);
  self(object)->source = source;
  return 0;
}

int LexRec_Accepts(void* object, uint32_t) { return self(object)->source != nullptr; }

QxResult LexRec_DoLookup(void* object, TranscriptionRecord* request, void* queue) {
  Walk w{self(object)->source, {}, 0, 0};
  ooc::placeOn(&w.visited, ooc::heapOf(object));
  QxResult r = PtrStack_Con(&w.visited, kVisitedGrowth);
  if (r != 0) return r;
  r = resolve(w, request, queue);
  const QxResult deleted = PtrStack_Term(&w.visited);
  return r != 0 ? r : deleted;
}

}  // extern "C"

// LexRec: recursive resolution through the user-dictionary links.
#include "recognizer/lexicon/chain/lex_links.h"

namespace {

LexRec* self(void* object) { return static_cast<LexRec*>(object); }

constexpr uint32_t kQueueSize = 5;
constexpr uint32_t kVisitedGrowth = 10;

int sameRecord(const void* entry, const void* key) {
  return trec_Compare(static_cast<const TranscriptionRecord*>(entry), static_cast<const TranscriptionRecord*>(key));
}

// The source's answers to the request, each resolved in turn: an answer
// that resolves to nothing is final, one that resolves is replaced by what
// it resolves to. `visited` holds the answers being resolved above this one.
QxResult resolve(void* source, TranscriptionRecord* request, PtrStack* visited, void* out) {
  PtrQueue answers, resolved;
  QxResult r = PtrQueue_Con(&answers, kQueueSize, kQueueSize);
  if (r != 0) return r;
  if ((r = PtrQueue_Con(&resolved, kQueueSize, kQueueSize)) != 0) {
    PtrQueue_Term(&answers);
    return r;
  }
  r = lex::lookup(source, request, kLexAnyKind, &answers);
  while (r == 0 && !PtrQueue_IsEmpty(&answers)) {
    auto* x = static_cast<TranscriptionRecord*>(PtrQueue_Front(&answers));
    if (PtrStack_Contains(visited, x, sameRecord)) {
      r = qx::result(0x80203457);
      break;
    }
    if ((r = PtrStack_Push(visited, x)) != 0) break;
    r = resolve(source, x, visited, &resolved);
    PtrStack_Pop(visited);
    if (r != 0) break;
    if (PtrQueue_IsEmpty(&resolved)) {
      if ((r = PtrQueue_Push(out, x)) != 0) break;
      PtrQueue_Pop(&answers);
    } else {
      if ((r = lex::moveRecords(&resolved, out)) != 0) break;
      PtrQueue_Pop(&answers);
      trec_Free(x, OOC_GetHeap());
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

constexpr LexChainClass LexRec_Class = {
    {sizeof(LexRec), &LexChain_Class.desc, "LexRec"},
    ooc::heapSlotsWithTerm(LexChain_Term),
    {LexChain_Lookup, LexChain_AddTransform, LexChain_Unsupported, LexChain_Unsupported, LexRec_DoLookup,
     LexRec_Accepts, LexChain_Transform}};

const ClassDescriptor* LexRec_GetClass(void) { return &LexRec_Class.desc; }

QxResult LexRec_Con(void* object, HeapHandle heap, void* next, void* source) {
  QxResult r = LexChain_Con(object, heap, next);
  if (r != 0) return r;
  ooc::setClass(object, &LexRec_Class);
  self(object)->source = source;
  return 0;
}

int LexRec_Accepts(void* object, uint32_t) { return self(object)->source != nullptr; }

QxResult LexRec_DoLookup(void* object, TranscriptionRecord* request, void* queue) {
  PtrStack visited;
  QxResult r = PtrStack_Con(&visited, kVisitedGrowth);
  if (r != 0) return r;
  r = resolve(self(object)->source, request, &visited, queue);
  const QxResult deleted = PtrStack_Term(&visited);
  return r != 0 ? r : deleted;
}

}  // extern "C"

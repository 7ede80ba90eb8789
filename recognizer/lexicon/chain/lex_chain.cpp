// LexChain: the chain step shared by every link.
#include "recognizer/lexicon/chain/lex_chain.h"

#include "runtime/qx_heap.h"

namespace {

// Runs one step of the lexicon chain for a link and holds the queue helpers that links share.
// LexChain_Lookup gathers the link's own answers in a local queue; sortAnswers passes them to the
// caller's queue or through the next link, and runTransforms then has the added transform links
// rewrite that queue. The next link runs the same step, so the recursion ends at the link without
// a next.
LexChain* self(void* object) { return static_cast<LexChain*>(object); }

constexpr uint32_t kLocalQueueSize = 5;
constexpr uint32_t kTransformListSize = 4;

// kLexAnyKind is compared as a whole because a kind with no bit in the low 16 would fail the bit
// test: 0xFFFF & 0x10000 is 0.
bool wanted(uint32_t mask, uint32_t kind) { return mask == kLexAnyKind || (mask & kind) != 0; }

QxResult lookupNext(LexChain* link, TranscriptionRecord* request, uint32_t mask, void* queue) {
  return link->next ? lex::lookup(link->next, request, mask, queue) : 0;
}

// Moves the local answers: wanted ones to the queue, the others through the
// next link.
QxResult sortAnswers(LexChain* link, void* local, uint32_t mask, void* queue) {
  while (!PtrQueue_IsEmpty(local)) {
    auto* record = static_cast<TranscriptionRecord*>(PtrQueue_Front(local));
    if (wanted(mask, record->kind)) {
      // Pushed before it is popped: if the push fails, the record is still in local, where
      // LexChain_Lookup frees it.
      QxResult r = PtrQueue_Push(queue, record);
      if (r != 0) return r;
      PtrQueue_Pop(local);
      continue;
    }
    // With mask 2 an answer of kind 4 comes here: it becomes a request to the next link, whose
    // answers take its place. Without a next link it is just freed.
    QxResult r = lookupNext(link, record, mask, queue);
    if (r != 0) return r;
    PtrQueue_Pop(local);
    trec_Free(record, ooc::heapOf(queue));
  }
  return 0;
}

QxResult runTransforms(LexChain* link, TranscriptionRecord* request, uint32_t mask, void* queue) {
  if (!link->transforms) return 0;
  for (uint32_t i = 0; i < PtrList_GetCount(link->transforms); ++i) {
    void* t = PtrList_GetAt(link->transforms, i);
    // Called directly because the CE5 slots have no Transform entry. Each transform reworks the
    // whole queue, records from before this lookup included.
    QxResult r = LexChain_Transform(t, request, mask, queue);
    if (r != 0) return r;
  }
  return 0;
}

}  // namespace

namespace lex {

void freeRecords(void* queue) {
  while (!PtrQueue_IsEmpty(queue)) {
    trec_Free(static_cast<TranscriptionRecord*>(PtrQueue_Front(queue)), ooc::heapOf(queue));
    PtrQueue_Pop(queue);
  }
}

QxResult moveRecords(void* from, void* to) {
  while (!PtrQueue_IsEmpty(from)) {
    QxResult r = PtrQueue_Push(to, PtrQueue_Front(from));
    if (r != 0) return r;
    PtrQueue_Pop(from);
  }
  return 0;
}

QxResult queueCopy(void* queue, const void* data, uint32_t size, uint32_t kind, uint32_t tag) {
  const HeapHandle heap = ooc::heapOf(queue);
  auto* record = static_cast<TranscriptionRecord*>(heap_Alloc(heap, sizeof(TranscriptionRecord)));
  if (!record) return qx::result(0x8760200A);
  // A failed copy leaves only the bare record to give back; once the copy is made, trec_Free has
  // to release its bytes too.
  if (trec_Copy(record, heap, data, size, kind, tag) != 0) {
    heap_Free(heap, record);
    return qx::result(0x8760200A);
  }
  if (PtrQueue_Push(queue, record) != 0) {
    trec_Free(record, heap);
    return qx::result(0x8760200A);
  }
  return 0;
}

#if QX_EDITION_CE5
void installLink(void* object, LexLinkClass* descriptor, uint32_t instanceSize, const char* name,
                 QxResult (*term)(void*), QxResult (*doLookup)(void*, TranscriptionRecord*, void*),
                 int (*accepts)(void*, uint32_t)) {
  // A zero instance size marks a descriptor not yet filled, so the slots are written for the first
  // object only.
  if (descriptor->chain.object.instanceSize == 0) {
    ooc5::beginSetup(descriptor, sizeof *descriptor, object, sizeof(LexChainClass), instanceSize, name, term);
    descriptor->chain.chain.DoLookup = doLookup;
    descriptor->chain.chain.Accepts = accepts;
  }
  ooc::setClass(object, descriptor);
}
#endif

}  // namespace lex

extern "C" {

#if QX_EDITION_CE5
LexChainClass LexChain_Class;

const ClassDescriptor* LexChain_GetClass(void) { return &LexChain_Class.object; }

static void LexChain_InitClass(void* object) {
  ooc5::beginSetup(&LexChain_Class, sizeof LexChain_Class, object, sizeof(ClassDescriptor), sizeof(LexChain),
                   "LexChain", LexChain_Term);
  LexChain_Class.chain.Lookup = LexChain_Lookup;
  LexChain_Class.chain.DoLookup = ooc::abstractSlot<QxResult, TranscriptionRecord*, void*>;
  LexChain_Class.chain.Accepts = ooc::abstractSlot<int, uint32_t>;
}
#else
constexpr LexChainClass LexChain_Class = {
    {sizeof(LexChain), &HeapObject_Class.desc, "LexChain"},
    ooc::heapSlotsWithTerm(LexChain_Term),
    {LexChain_Lookup, LexChain_AddTransform, LexChain_Unsupported, LexChain_Unsupported,
     ooc::abstractSlot<QxResult, TranscriptionRecord*, void*>, ooc::abstractSlot<int, uint32_t>,
     LexChain_Transform}};

const ClassDescriptor* LexChain_GetClass(void) { return &LexChain_Class.desc; }
#endif

QxResult LexChain_Con(void* object, HeapHandle heap, void* next) {
  QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  LexChain* s = self(object);
  s->next = next;
  s->heap = heap;
  s->transforms = nullptr;
#if QX_EDITION_CE5
  ooc5::installClass(object, &LexChain_Class, LexChain_InitClass);
#else
  ooc::setClass(object, &LexChain_Class);
#endif
  return 0;
}

QxResult LexChain_Term(void* object) {
  LexChain* s = self(object);
  if (s->transforms) {
    // A failed delete returns with the list still set and HeapObject_Term not run, so the call can
    // be repeated.
    QxResult r = HeapObject__Delete(s->transforms);
    if (r != 0) return r;
    s->transforms = nullptr;
  }
  return HeapObject_Term(object);
}

QxResult LexChain_Lookup(void* object, TranscriptionRecord* request, uint32_t mask, void* queue) {
  LexChain* link = self(object);
  const LexChainSlots& slots = lex::chainSlots(object);
  if (!slots.Accepts(object, request->kind)) return lookupNext(link, request, mask, queue);
  PtrQueue local;
  // The queue is on the stack and is given the link's heap here, since freeRecords and queueCopy
  // ask the queue itself for the heap of its records.
  ooc::placeOn(&local, ooc::heapOf(object));
  QxResult r = PtrQueue_Con(&local, kLocalQueueSize, kLocalQueueSize);
  if (r != 0) return r;
  r = slots.DoLookup(object, request, &local);
  // What the next link answers goes straight to the caller's queue, so local stays empty and
  // sortAnswers has nothing to do.
  if (r == 0 && PtrQueue_IsEmpty(&local)) r = lookupNext(link, request, mask, queue);
  if (r == 0) r = sortAnswers(link, &local, mask, queue);
  if (r == 0) r = runTransforms(link, request, mask, queue);
  lex::freeRecords(&local);
  const QxResult deleted = PtrQueue_Term(&local);
  return r != 0 ? r : deleted;
}

QxResult LexChain_AddTransform(void* object, void* transform) {
  LexChain* s = self(object);
  if (!s->transforms) {
    void* list = ooc::alloc(object, sizeof(PtrList));
    if (!list) return qx::result(0x8760200A);
    if (PtrList_Con(list, kTransformListSize, kTransformListSize) != 0) {
      heap_Free(ooc::heapOf(object), list);
      return qx::result(0x8760200A);
    }
    s->transforms = static_cast<PtrList*>(list);
  }
  return PtrList_Append(s->transforms, transform) == 0 ? 0 : qx::result(0x8760200A);
}

QxResult LexChain_Unsupported(void*) { return qx::result(0x80202012); }

QxResult LexChain_Transform(void* object, TranscriptionRecord*, uint32_t mask, void* queue) {
  // Counted before the loop, so each pass takes one of the original records and none of the
  // results put at the back. If only B is accepted and gives X and Y, the queue goes from A B C to
  // B C A, then C A X Y, then A X Y C, which keeps the order.
  const uint32_t n = PtrQueue_GetCount(queue);
  QxResult failure = 0;
  for (uint32_t i = 0; i < n; ++i) {
    auto* x = static_cast<TranscriptionRecord*>(PtrQueue_Front(queue));
    PtrQueue_Pop(queue);
    if (!lex::chainSlots(object).Accepts(object, x->kind)) {
      PtrQueue_Push(queue, x);
      continue;
    }
    PtrQueue local;
    ooc::placeOn(&local, ooc::heapOf(object));
    QxResult r = PtrQueue_Con(&local, kLocalQueueSize, kLocalQueueSize);
    if (r == 0) r = LexChain_Lookup(object, x, mask, &local);
    if (r == 0) r = lex::moveRecords(&local, queue);
    if (r == 0) {
      // The record's answers replace it; with no answers it simply disappears.
      trec_Free(x, ooc::heapOf(queue));
    } else {
      // The record itself goes back on the queue and the loop goes on with the others; the last
      // failure is the one returned.
      PtrQueue_Push(queue, x);
      failure = r;
    }
    lex::freeRecords(&local);
    PtrQueue_Term(&local);
  }
  return failure;
}

}  // extern "C"

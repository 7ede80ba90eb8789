// TransMgr: collecting the transcriptions of the entries a buffer context
// adds, given or looked up.
#include "recognizer/api/context/trans_mgr.h"

#include <cstring>
#include <string>

#include "recognizer/api/context/ctx_buf_object.h"
#include "recognizer/lexicon/lexobject/lex_object.h"
#include "runtime/qx_heap.h"

namespace {

// Gathers each entry's transcriptions into a linked list whose links come from the pool and whose
// records come from the heap. TransMgr_Collect builds the list in the slot behind the last counted
// entry and raises the counters only once the whole entry has succeeded. Lookups share one answer
// queue, which is emptied before lookUp returns. TransMgr_Mark copies the counters, and
// TransMgr_Rollback frees the records of later entries and puts the counters back.
TransMgr* self(void* object) { return static_cast<TransMgr*>(object); }

// What a lookup asks for: speech units and user-word data.
constexpr uint32_t kLookupKinds = kTrecSpeechUnits | kTrecUserWords;
// Rounded up to whole 4-byte words: a link of two 8-byte pointers takes (16 + 3) / 4 = 4.
constexpr uint32_t kLinkWords = (sizeof(TransMgrLink) + 3) / 4;

// The records live on the manager's heap.
void freeRecords(HeapHandle heap, TransMgrLink* link) {
  // Only the records go; the links stay in the pool until Term, so link->next can still be read
  // here.
  for (; link; link = link->next) trec_Free(link->record, heap);
}

// Takes the record into the entry being collected; the record is freed
// when it cannot be kept.
QxResult keep(TransMgr* m, TransMgrEntry* e, TransMgrLink** last, TranscriptionRecord* record) {
  auto* link = static_cast<TransMgrLink*>(fastallo_Alloc(&m->links, kLinkWords));
  // The count has 16 bits: an entry holding 65535 records refuses the next one instead of wrapping
  // to 0.
  if (!link || e->count == UINT16_MAX) {
    trec_Free(record, ooc::heapOf(m));
    return ctxbuf::kNoMemory;
  }
  link->record = record;
  // With *last null the link becomes the entry's first, otherwise it goes behind *last, so the
  // list keeps the order of collection.
  link->next = nullptr;
  (*last ? (*last)->next : e->first) = link;
  *last = link;
  ++e->count;
  return 0;
}

TranscriptionRecord* newRecord(HeapHandle heap) {
  return static_cast<TranscriptionRecord*>(heap_Calloc(heap, 1, sizeof(TranscriptionRecord)));
}

// A given transcription copied as its record kind.
QxResult copy(TransMgr* m, TransMgrEntry* e, TransMgrLink** last, const PublicTranscription& t) {
  TranscriptionRecord* record = newRecord(ooc::heapOf(m));
  if (!record) return ctxbuf::kNoMemory;
  // Whatever the copy's failure, the answer is kNoMemory. Once keep is called the record is its
  // own to free, so no cleanup follows there.
  if (trec_CopyFromPublic(record, ooc::heapOf(m), &t, kTrecLexiconRequest) != 0) {
    heap_Free(ooc::heapOf(m), record);
    return ctxbuf::kNoMemory;
  }
  return keep(m, e, last, record);
}

// The lexicon's answers of the kinds an image takes.
QxResult lookUp(TransMgr* m, TransMgrEntry* e, TransMgrLink** last, TranscriptionRecord* request) {
  if (!m->lexicon) return ctxbuf::kNoLexicon;
  QxResult r = ooc::interfaceTable<LexIface>(m->lexicon)
                   ->Lookup(ooc::interfaceObject<LexIface>(m->lexicon), request, kLookupKinds, &m->answers);
  uint32_t kept = 0;
  // Drained to the end even after a failure, since an answer left behind would be taken for one of
  // the next lookup's. Once r is nonzero the remaining answers are freed.
  while (!PtrQueue_IsEmpty(&m->answers)) {
    auto* a = static_cast<TranscriptionRecord*>(PtrQueue_Front(&m->answers));
    PtrQueue_Pop(&m->answers);
    if (r != 0 || (a->kind != kTrecSpeechUnits && a->kind != kTrecUserWords)) {
      trec_Free(a, ooc::heapOf(m));
      continue;
    }
    r = keep(m, e, last, a);
    ++kept;
  }
  // Answers of other kinds only count as no answer.
  if (r == 0 && kept == 0) r = ctxbuf::kNoTranscription;
  return r;
}

QxResult lookUpText(TransMgr* m, TransMgrEntry* e, TransMgrLink** last, const char16_t* text) {
  if (!m->lexicon) return ctxbuf::kNoLexicon;
  if (!text) return ctxbuf::kNoTranscription;
  TranscriptionRecord request;
  // Without the terminator: a text of 3 units gives 6 bytes.
  const uint32_t bytes = uint32_t(std::char_traits<char16_t>::length(text)) * 2;
  if (trec_Copy(&request, ooc::heapOf(m), text, bytes, kTrecText, kTrecLexiconRequest) != 0) return ctxbuf::kNoMemory;
  const QxResult r = lookUp(m, e, last, &request);
  trec_Clear(&request, ooc::heapOf(m));
  return r;
}

QxResult collect(TransMgr* m, TransMgrEntry* e, const CtxBufEntry* entry) {
  TransMgrLink* last = nullptr;
  if (entry->transcriptionCount == 0) return lookUpText(m, e, &last, entry->text);
  if (!entry->transcriptions) return ctxbuf::kBadRecord;
  for (uint32_t i = 0; i < entry->transcriptionCount; ++i) {
    const PublicTranscription& t = entry->transcriptions[i];
    QxResult r = 0;
    if (t.type == kCtxBufUserWords || t.type == kCtxBufSpeechUnits) {
      r = copy(m, e, &last, t);
    } else if (t.type == kCtxBufLookUp) {
      TranscriptionRecord request;
      r = trec_RefFromPublic(&request, ooc::heapOf(m), &t, kTrecLexiconRequest);
      if (r == 0) r = lookUp(m, e, &last, &request);
    } else {
      r = ctxbuf::kBadType;
    }
    // Records kept before the failure stay linked in the entry, for TransMgr_Collect to free.
    if (r != 0) return r;
  }
  return 0;
}

QxResult grow(TransMgr* m) {
  if (m->entryCount < m->entryCapacity) return 0;
  // Capacities run 16, 32, 64 and so on. A failed realloc leaves the old array and capacity in
  // force.
  const uint32_t capacity = m->entryCapacity ? 2 * m->entryCapacity : 16;
  void* grown = heap_Realloc(ooc::heapOf(m), m->entries, size_t(capacity) * sizeof(TransMgrEntry));
  if (!grown) return ctxbuf::kNoMemory;
  m->entries = static_cast<TransMgrEntry*>(grown);
  m->entryCapacity = capacity;
  return 0;
}

}  // namespace

extern "C" {

OOC_PLAIN_CLASS(TransMgr, TransMgr_Term)

QxResult TransMgr_Con(void* object, const void* lexicon) {
  QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  TransMgr* m = self(object);
  // Clears all behind the base, which HeapObject_Con has already set up, so Term finds null where
  // nothing was made.
  std::memset(reinterpret_cast<char*>(m) + sizeof(HeapObject), 0, sizeof(TransMgr) - sizeof(HeapObject));
  OOC_INSTALL_PLAIN_CLASS(object, TransMgr, TransMgr_Term);
  m->lexicon = lexicon;
  fastallo_Init(&m->links, ooc::heapOf(m), kTransMgrPoolBytes);
  ooc::placeOn(&m->answers, ooc::heapOf(m));
  if (PtrQueue_Con(&m->answers, kTransMgrQueueSize, kTransMgrQueueSize) != 0) return ctxbuf::kNoMemory;
  return 0;
}

QxResult TransMgr_Term(void* object) {
  TransMgr* m = self(object);
  TransMgr_Rollback(m, TransMgrMark{0, 0, 0, 0});
  heap_Free(ooc::heapOf(m), m->entries);
  m->entries = nullptr;
  m->entryCapacity = 0;
  if (m->answers.list) PtrQueue_Term(&m->answers);
  // After the rollback, which still walks the links in this pool.
  fastallo_FreeAll(&m->links);
  return HeapObject_Term(object);
}

QxResult TransMgr_Collect(TransMgr* m, const CtxBufEntry* entry) {
  QxResult r = grow(m);
  if (r != 0) return r;
  TransMgrEntry* e = &m->entries[m->entryCount];
  *e = TransMgrEntry{0, nullptr};
  // The slot is not counted yet, so a rollback would miss its records; they are freed here.
  if ((r = collect(m, e, entry)) != 0) {
    freeRecords(ooc::heapOf(m), e->first);
    return r;
  }
  for (const TransMgrLink* l = e->first; l; l = l->next) {
    ++m->collected;
    m->units += trec::byteCount(l->record) / 2;
    // Goes by the record's kind, so user-word data found by lookup sets it too.
    if (l->record->kind == kTrecUserWords) m->userWords = 1;
  }
  ++m->entryCount;
  return 0;
}

TransMgrMark TransMgr_Mark(const TransMgr* m) { return {m->collected, m->units, m->userWords, m->entryCount}; }

void TransMgr_Rollback(TransMgr* m, TransMgrMark mark) {
  // With 5 entries held and a mark at 3, entries 3 and 4 are freed and the count becomes 3.
  for (uint32_t i = mark.entryCount; i < m->entryCount; ++i) freeRecords(ooc::heapOf(m), m->entries[i].first);
  if (mark.entryCount < m->entryCount) m->entryCount = mark.entryCount;
  m->collected = mark.collected;
  m->units = mark.units;
  m->userWords = mark.userWords;
}

}  // extern "C"

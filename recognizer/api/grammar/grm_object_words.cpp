// GrmObject: a word's pronunciations as public transcriptions, read and
// replaced.
#include "recognizer/api/grammar/grm_object_parts.h"
#include "recognizer/framework/ptr_containers.h"
#include "recognizer/lexicon/chain/lex_chain.h"
#include "recognizer/lexicon/transcription/qxs_transcription.h"

using grmobject::self;

namespace {

constexpr uint32_t kQueueSize = 5;  // and its growth

// Heap copies of the word's distinct records of the kinds in the mask,
// queued in the store's order.
QxResult queueRecords(GrmHandle* g, GrmWordKey word, uint32_t kinds, void* queue) {
  uint32_t count = 0;
  QxResult r = GrmGetWordPronunciations(g, word.text, word.value, nullptr, &count);
  // A word without pronunciations leaves the queue empty and returns the store's word, so no array
  // of size 0 is allocated.
  if (grm::failed(r) || count == 0) return r;
  // The copies come from the queue's heap because lex::freeRecords later gets nothing but the
  // queue.
  HeapHandle heap = ooc::heapOf(queue);
  auto* records = static_cast<GrmPronRecord*>(heap_Alloc(heap, size_t(count) * sizeof(GrmPronRecord)));
  if (!records) return grmobject::kNoMemory;
  // The count is passed again and the loop uses what this call leaves in it. If the call fails,
  // the loop condition keeps the records from being read.
  r = GrmGetWordPronunciations(g, word.text, word.value, records, &count);
  for (uint32_t i = 0; i < count && !grm::failed(r); ++i) {
    // Kinds are bits: a record of kind 4 passes mask 6 (4 & 6 = 4) and is skipped by mask 3 (4 & 3
    // = 0).
    if (!(records[i].kind & kinds)) continue;
    auto* copy = static_cast<TranscriptionRecord*>(heap_Alloc(heap, sizeof(TranscriptionRecord)));
    if (!copy || trec_Copy(copy, heap, records[i].data, records[i].size, records[i].kind, records[i].tag) != 0) {
      // The copy failed, so only the record's own storage goes back; trec_Free is for records that
      // were completed.
      heap_Free(heap, copy);
      r = grmobject::kNoMemory;
    } else if (PtrQueue_Push(queue, copy) != 0) {
      // The queue did not take the record, so it is freed here with its contents; lex::freeRecords
      // would not find it.
      trec_Free(copy, heap);
      r = grmobject::kNoMemory;
    }
  }
  // Errors in the loop set r instead of returning, so the array is freed on those paths too.
  heap_Free(heap, records);
  return r;
}

}  // namespace

extern "C" {

// The array belongs to a transcription object behind it and has to be given back through
// FreeWordTranscriptions, not freed as a plain block.
QxResult GrmObject_GetWordTranscriptions(void* object, GrmWordKey word, uint32_t typeMask,
                                         PublicTranscription** array, uint32_t* count) {
  *array = nullptr;
  *count = 0;
  GrmObject* s = self(object);
  PtrQueue queue;
  // The queue itself is on the stack but is given the object's heap, which queueRecords reads back
  // from it.
  ooc::placeOn(&queue, ooc::heapOf(object));
  QxResult r = PtrQueue_Con(&queue, kQueueSize, kQueueSize);
  if (r != 0) return r;
  r = queueRecords(s->grammar, word, QxsTranscription_KindMask(typeMask), &queue);
  if (!grm::failed(r)) {
    const LngObject* language = s->language;
    r = qxs::answer(&queue, language ? language->languageCode : nullptr, GrmObject_GetLanguageName(object),
                    GrmObject_GetDataVersion(object), grmobject::kTranscriptionNoMemory, array, count);
  }
  // This runs after a failure as well, since copies queued before the failing record are still
  // held. The records go before the queue that lists them.
  lex::freeRecords(&queue);
  PtrQueue_Term(&queue);
  return r;
}

// The array leads back to its owner, and deleting the owner is what releases it. Without an owner
// nothing is done and 0 is returned.
QxResult GrmObject_FreeWordTranscriptions(void*, PublicTranscription* array) {
  QxsTranscription* owner = QxsTranscription_FromArray(array);
  return owner ? HeapObject__Delete(owner) : 0;
}

// The word's old pronunciations are cleared first, so a count of 0 simply leaves it with none. A
// failure after that does not bring the old ones back.
QxResult GrmObject_SetWordTranscriptions(void* object, GrmWordKey word, const PublicTranscription* transcriptions,
                                         uint32_t count) {
  GrmHandle* g = self(object)->grammar;
  QxResult r = GrmClearWordPronunciations(g, word.text, word.value);
  if (grm::failed(r)) return r;
  PtrQueue queue;
  ooc::placeOn(&queue, ooc::heapOf(object));
  r = PtrQueue_Con(&queue, kQueueSize, kQueueSize);
  if (r != 0) return r;
  HeapHandle heap = ooc::heapOf(object);
  for (uint32_t i = 0; i < count && !grm::failed(r); ++i) {
    auto* record = static_cast<TranscriptionRecord*>(heap_Alloc(heap, sizeof(TranscriptionRecord)));
    if (!record) {
      r = grmobject::kNoMemory;
      break;
    }
    r = trec_RefFromPublic(record, heap, &transcriptions[i], kTrecLexiconRequest);
    // The record was not completed, so its bare storage is freed, as in queueRecords.
    if (r != 0) {
      heap_Free(heap, record);
      break;
    }
    if (PtrQueue_Push(&queue, record) != 0) {
      trec_Free(record, heap);
      r = grmobject::kNoMemory;
      break;
    }
    r = GrmAddWordPronunciation(g, word.text, word.value, &queue);
  }
  // The loop leaves by break, not return, so that the queued records are freed on success and
  // failure alike.
  lex::freeRecords(&queue);
  PtrQueue_Term(&queue);
  return r;
}

}  // extern "C"

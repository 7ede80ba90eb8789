// Lexicon requests of the phonetic completion.
#include "recognizer/grammar/words/grm_lexicon.h"

#include "recognizer/framework/ptr_containers.h"
#include "recognizer/grammar/words/grm_vocab_order.h"
#include "recognizer/grammar/words/grm_words.h"
#include "recognizer/lexicon/chain/lex_chain.h"
#include "recognizer/lexicon/lexobject/lex_object.h"

namespace grm {

// Sends one request record to the grammar's lexicon and moves the answers from a temporary queue
// into the caller's record array. The array and both counters are added to, not reset, so several
// requests can build up one list. After a failure, the answers already moved remain in the array
// and are the caller's to free.
QxResult askLexicon(GrmHandle* g, const void* data, uint32_t size, uint32_t kind, uint32_t mask,
                    GrmPronRecord** records, uint32_t* count, uint32_t* answered) {
  if (!g->lexicon) return 0;
  TranscriptionRecord request;
  QxResult r = trec_Init(&request, const_cast<void*>(data), size, kind, kLexiconRequestTag, 0);
  if (r != 0) return r;
  PtrQueue answers;
  ooc::placeOn(&answers, grm::heapOf(g));
  if ((r = PtrQueue_Con(&answers, 4, 4)) != 0) return r;
  r = ooc::interfaceTable<LexIface>(g->lexicon)
          ->Lookup(ooc::interfaceObject<LexIface>(g->lexicon), &request, mask, &answers);
  while (r == 0 && !PtrQueue_IsEmpty(&answers)) {
    auto* a = static_cast<TranscriptionRecord*>(PtrQueue_Front(&answers));
    // An answer leaves the queue only after it has been kept, so if keeping it fails it is still
    // queued and is freed below with the rest.
    if (!pushRecord(g, records, count, a->kind, a->tag, a->data, trec::byteCount(a))) {
      r = kGrmPronNoMemory;
      break;
    }
    ++*answered;
    PtrQueue_Pop(&answers);
    trec_Free(a, ooc::heapOf(&answers));
  }
  // The queue holds only pointers to its records, so those left after a failure are freed before
  // the queue is closed.
  lex::freeRecords(&answers);
  PtrQueue_Term(&answers);
  return r;
}

}  // namespace grm

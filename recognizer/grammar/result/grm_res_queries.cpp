// Reading a result grammar's utterances, and releasing it.
#include "recognizer/grammar/context/grm_ctx_rules.h"
#include "recognizer/grammar/result/grm_res_free.h"
#include "recognizer/grammar/result/grm_result.h"
#include "runtime/qx_heap.h"

namespace grm {

// Hands out a finished result's utterance count, kind and single utterances, and frees the whole
// structure. The getters lend pointers into the result, so an utterance is valid only until
// GrmResDestroy, which releases each one through freeUtterance.
void freeUtterance(HeapHandle heap, GrmUtterance* utterance) {
  if (!utterance) return;
  // itemCount covers only items whose entries were allocated, so a half-built utterance can be
  // freed here too.
  for (uint32_t i = 0; i < utterance->itemCount; ++i) heap_Free(heap, utterance->items[i].entries);
  heap_Free(heap, utterance->items);
  heap_Free(heap, utterance);
}

}  // namespace grm

extern "C" {

QxResult GrmResGetNbrOfUtterances(const GrmResHandle* result, uint32_t* count) {
  if (!result || !count) return grm::kResNullPointer;
  *count = result->utteranceCount;
  return 0;
}

QxResult GrmResGetType(const GrmResHandle* result, uint32_t* kind) {
  if (!result || !kind) return grm::kResNullPointer;
  *kind = result->record->kind;
  // Read from the borrowed record, which must therefore still exist when this is called.
  return 0;
}

QxResult GrmResGetUtterance(const GrmResHandle* result, uint32_t index, const GrmUtterance** utterance) {
  if (!result || !utterance) return grm::kResNullPointer;
  if (index >= result->utteranceCount) return grm::kResBadIndex;
  *utterance = result->utterances[index];
  return 0;
}

QxResult GrmResDestroy(GrmResHandle** result) {
  if (!result || !*result) return grm::kResNullPointer;
  GrmResHandle* res = *result;
  // The heap is reached through the context, so the context must outlive the result; it is fetched
  // before the result itself is freed.
  HeapHandle heap = grm::heapOf(res->context);
  for (uint32_t i = 0; i < res->utteranceCount; ++i) grm::freeUtterance(heap, res->utterances[i]);
  heap_Free(heap, res->utterances);
  heap_Free(heap, res);
  *result = nullptr;
  return 0;
}

QxResult GrmResGetVersion(uint32_t* version) {
  if (!version) return grm::kResVersionNull;
  *version = grm::kResVersion;
  return 0;
}

}  // extern "C"

// The scorer as a module of the recognizer's graph: its record, its init
// function, its messages and its destruction.
#include "recognizer/engine/scorer/scorer_arith.h"
#include "recognizer/engine/scorer/scorer_internal.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "runtime/qx_heap.h"

namespace {

using namespace scorer;

constexpr uint32_t kInitialThresholds[kThresholdCount] = {7000, 3000, 7000, 3000};
// The batch threshold while message 8 holds it lowered.
constexpr uint32_t kLoweredBatchThreshold = 3000;
// Init's answer when the log-add table cannot be made.
constexpr int kInitOutOfMemory = 2;

// The scorer does its work when the decoders call it, never in the run loop.
void reinstallSelf(TosModule* module, void**, unsigned);
// Running the module only stores this same function as its next step, so a scheduled scorer stays
// idle.
void reinstallSelf(TosModule* module, void**, unsigned) { module->process = &reinstallSelf; }

// Returns 0 on success. Running it again keeps an existing log-add table but puts thresholds,
// penalties and the replay flag back to their starting values.
int init(TosModule* module) {
  AsrScorer* s = of(module);
  if (!s->logAdd) {
    s->logAdd = static_cast<uint8_t*>(heap_Alloc(heapOf(s), kLogAddEntries));
    if (!s->logAdd) {
      setOutOfMemory(s);
      return kInitOutOfMemory;
    }
    for (unsigned g = 0; g < kLogAddEntries; ++g) s->logAdd[g] = logAddEntry(g);
  }
  for (unsigned i = 0; i < kThresholdCount; ++i) s->thresholds[i] = kInitialThresholds[i];
  s->garbagePenalty = s->secondPenalty = 0;
  s->replay = false;
  return 0;
}

// Both scoring entries get the same routine, since it picks the full or cached pass itself. The
// model kind is copied here, so an interface filled before set-up does not follow the kind that
// set-up reads.
void fillInterface(const AsrScorer* s, ScoringInterface* out) {
  out->scorer = const_cast<AsrScorer*>(s);
  out->scoreState = &asrspill_ScoreState;
  out->scoreStateAgain = &asrspill_ScoreState;
  out->batchFrameStart = &asrspill_ScoreBatch;
  out->lazyFrameStart = &asrspill_ScorerSetFrame;
  out->modelKind = s->kind;
}

// freeTables leaves the log-add table, score cache and records alone because they outlive a
// detach, so they are freed here. The module goes last: it is part of the record that the earlier
// steps still read.
void destroy(AsrScorer* s) {
  freeTables(s);
  HeapHandle heap = heapOf(s);
  if (s->logAdd) heap_Free(heap, s->logAdd);
  if (s->scoreCache) heap_Free(heap, s->scoreCache);
  if (s->records) heap_Free(heap, s->records);
  tos_ModuleDestroy(&s->module);
}

}  // namespace

TosModule* asrspill_ScorerCreate(TosSystem* system, uint8_t id) {
  return tos_ModuleCreate(system, id, 0, 0, &reinstallSelf, &init, &asrspill_ScorerMessage, sizeof(AsrScorer));
}

// Depending on the message, data is a pointer or a plain number. Unknown messages and a null
// parameter or interface block answer 0.
int asrspill_ScorerMessage(TosModule* module, uint8_t message, TosArg data, TosArg arg) {
  AsrScorer* s = of(module);
  uint16_t* block = reinterpret_cast<uint16_t*>(data);
  switch (message) {
    case kScorerMsgLoadGarbage:
      return loadGarbageState(s, reinterpret_cast<const uint8_t*>(data), reinterpret_cast<uint32_t*>(arg));
    case kScorerMsgSaveGarbage:
      return saveGarbageState(s, reinterpret_cast<uint8_t*>(data), reinterpret_cast<uint32_t*>(arg));
    case kScorerMsgGetParams:
      if (!block) return 0;
      block[0] = s->garbagePenalty;
      block[1] = s->secondPenalty;
      block[2] = uint16_t(s->thresholds[kBatchThreshold]);
      return 1;
    case kScorerMsgSetParams:
      if (!block) return 0;
      s->garbagePenalty = block[0];
      s->secondPenalty = block[1];
      s->thresholds[kBatchThreshold] = block[2];
      // Entry offsets have the penalties added in, so new penalties need a recompute: flags 7 with
      // garbage penalty 10 and second penalty 5 give 1 + 5 + 10 = 16. Before set-up there is no
      // offset array, and set-up computes it itself.
      if (s->ready) computeEntryOffsets(s);
      return 1;
    case kScorerMsgSetUp:
      return setUp(s, reinterpret_cast<const LangData*>(data));
    case kScorerMsgDetach:
      freeTables(s);
      return 1;
    case kScorerMsgInterface:
      if (!data) return 0;
      fillInterface(s, reinterpret_cast<ScoringInterface*>(data));
      return 1;
    case kScorerMsgLowerBatch:
      // The live value must be saved before it is overwritten: 5000 goes to the saved slot and
      // 3000 takes effect until a restore.
      s->thresholds[kSavedBatchThreshold] = s->thresholds[kBatchThreshold];
      s->thresholds[kBatchThreshold] = kLoweredBatchThreshold;
      return 1;
    case kScorerMsgRestoreBatch:
      s->thresholds[kBatchThreshold] = s->thresholds[kSavedBatchThreshold];
      return 1;
    case kScorerMsgRestoreBoth:
      s->thresholds[kBatchThreshold] = s->thresholds[kSavedBatchThreshold];
      s->thresholds[kLazyThreshold] = s->thresholds[kSavedLazyThreshold];
      return 1;
    case kScorerMsgZeroThresholds:
      // This shares the saved batch slot with the lowering message, so the two cannot be nested.
      s->thresholds[kSavedBatchThreshold] = s->thresholds[kBatchThreshold];
      s->thresholds[kSavedLazyThreshold] = s->thresholds[kLazyThreshold];
      s->thresholds[kBatchThreshold] = s->thresholds[kLazyThreshold] = 0;
      return 1;
    case kScorerMsgRecordTable:
      // The size is in bytes, stored as 16-bit units; 0 frees the table and still succeeds.
      return sizeRecordTable(s, uint32_t(data));
    case kScorerMsgReplay:
      // The number is the frame offset added when looking up records; 0xFFFFFFFF turns replay off.
      // Either way reading restarts at the first record.
      setReplay(s, uint32_t(data));
      return 1;
    case kTosMsgDestroy:
      destroy(s);
      return 1;
    default:
      return 0;
  }
}

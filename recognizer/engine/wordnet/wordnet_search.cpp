// The word-network decoder's search: start and release, the beam
// controller, the end-of-speech test and the frame step.
#include <cstring>

#include "recognizer/engine/asrspill/decoder_messages.h"
#include "recognizer/engine/tos/tos_state_table.h"
#include "recognizer/engine/wordnet/wordnet_internal.h"
#include "runtime/qx_heap.h"

namespace wordnet {

namespace {

void freeNodes(Decoder* d, EntryRecord* r) {
  for (StartNode* n = r->nodes; n;) {
    StartNode* next = n->next;
    give(d, n, kNodeWords);
    n = next;
  }
  r->nodes = nullptr;
}

// Each track has one element more than the capacity, because frame f writes element f + 1 and
// reads element f. Element 0 is the sum before the first frame, set only on the first growth. The
// capacity changes last, so after a failure it still holds for all three tracks.
bool growTracks(Decoder* d) {
  Decoder2Result& r = d->result;
  const uint32_t capacity = r.trackCapacity + kTrackGrowth;
  for (int32_t*& t : r.tracks) {
    void* grown = heap_Realloc(systemOf(d)->heap, t, (size_t(capacity) + 1) * sizeof(int32_t));
    if (!grown) return outOfMemory(d);
    t = static_cast<int32_t*>(grown);
    if (r.trackCapacity == 0) t[0] = 0;
  }
  r.trackCapacity = capacity;
  return true;
}

int16_t stateScore(Decoder* d, uint32_t state) {
  if (state >= d->cacheStates) return 0;
  int16_t& cached = d->cache[state];
  if (cached == kScoreNotComputed) cached = (d->variantA ? d->scoreStateAgain : d->scoreState)(d->scorer, state);
  return cached;
}

}  // namespace

void idleStep(TosModule*, void**, unsigned) {}

// Does not unlink the token or clear pointers to it; that is up to the caller.
void releaseToken(Decoder* d, SearchToken* t) {
  release(d, t->history);
  give(d, t, kTokenWords);
}

void freeEntryRecord(Decoder* d, EntryRecord* r) {
  release(d, r->history);
  freeNodes(d, r);
  give(d, r, kRecordWords);
}

void releaseSearchState(Decoder* d) {
  FastAllocPool& pool = systemOf(d)->framePool;
  // The list heads are noted before anything is given back, so that orderFreedRecords sorts just
  // the records freed below, which lie in front of these marks.
  void* const smallMark = pool.freeLists[kSmallWords];
  void* const recordMark = pool.freeLists[kRecordWords];
  for (SearchToken* t = d->tokens; t;) {
    SearchToken* next = t->next;
    releaseToken(d, t);
    t = next;
  }
  for (ExitRecord* x = d->exits; x;) {
    ExitRecord* next = x->next;
    release(d, x->history);
    give(d, x, kRecordWords);
    x = next;
  }
  for (EntryRecord* r = d->entries; r;) {
    EntryRecord* next = r->next;
    freeEntryRecord(d, r);
    r = next;
  }
  d->tokens = nullptr;
  d->exits = nullptr;
  d->entries = nullptr;
  d->best = nullptr;
  d->activeCount = 0;
  // The slots point at records and tokens that have just gone back to the pool, so they must not
  // outlive them.
  if (d->entrySlots) std::memset(d->entrySlots, 0, (size_t(d->entryCount) + 1) * sizeof(EntryRecord*));
  if (d->recombination)
    std::memset(d->recombination, 0, (size_t(d->startCount) + d->linkCount) * sizeof(void*));
  orderFreedRecords(d, kSmallWords, smallMark);
  orderFreedRecords(d, kRecordWords, recordMark);
}

void releaseSearch(Decoder* d) {
  releaseSearchState(d);
  releasePaths(d);
  for (int32_t*& t : d->result.tracks) {
    if (t) heap_Free(systemOf(d)->heap, t);
    t = nullptr;
  }
  d->result.trackCapacity = 0;
}

bool startSearch(Decoder* d) {
  if (!d->anchor) {
    d->anchor = static_cast<StackBlock*>(take(d, kSmallWords));
    if (!d->anchor) return outOfMemory(d);
    *d->anchor = {nullptr, nullptr, nullptr};
    d->top = d->anchor;
  }
  releaseSearch(d);
  d->frame = kNoFrame;
  d->bestScore = 0;
  d->offsetTotal = 0;
  d->trailingCounter = 0;
  d->trailingEntry = 0;
  wordnet_BeamReset(&d->beam);
  if (!d->network) return true;
  const WordNetwork& n = *d->network;
  // All start tokens share this root. Its null element ends the walk in extract, so it never
  // becomes a path item.
  auto* root = static_cast<HistoryRecord*>(take(d, kRecordWords));
  if (!root) return outOfMemory(d);
  *root = {nullptr, nullptr, 0, 0, kNoFrame, nullptr};
  uint32_t made = 0;
  for (uint32_t k = 0; k < d->startCount; ++k) {
    const uint32_t e = d->startEntries[k];
    if (!wordnet_IsActive(n.activation, e)) continue;
    for (uint32_t p = n.pronunciations[e]; p < n.pronunciations[e + 1]; ++p) {
      if (made + 1 > kCountLimit) {
        // The count is written once, after the loop, so an early exit must first record how many
        // tokens hold the root; releasing them later depends on it.
        root->count = uint16_t(made);
        return outOfMemory(d);
      }
      auto* t = static_cast<SearchToken*>(take(d, kTokenWords));
      if (!t) {
        root->count = uint16_t(made);
        if (!made) give(d, root, kRecordWords);
        return outOfMemory(d);
      }
      *t = {};
      t->next = d->tokens;
      t->element = n.elements + n.pronunciations[p];
      t->history = root;
      // A start token sits in no entry's node, so its parent slot is the decoder's scratch field,
      // which keeps the pointer valid.
      t->parent.nodeSlot = &d->scratch;
      t->linkFlag = 1;
      t->slot = &d->recombination[k];
      d->tokens = t;
      ++made;
    }
  }
  root->count = uint16_t(made);
  if (!made) give(d, root, kRecordWords);
  d->activeCount = made;
  return true;
}

int32_t beamController(Decoder* d, uint32_t target) {
  wordnet_BeamControl(&d->beam, d->frame, d->activeCount, target);
  // Added in 64 bits and then clamped: 2000000000 + 500000000 gives 2147483647 instead of
  // overflowing.
  return int32_t(std::clamp<int64_t>(int64_t(d->pruningOffset) + d->beam.beam, INT32_MIN, INT32_MAX));
}

// Counts how long the best token has stayed in the same end entry. The frame that enters it sets
// the counter to 0, so with trailingFrames at 2 and the entry reached from another at frame 10,
// the counter reads 0, 1, 2, 3 and the test holds at frame 13.
bool endOfSpeech(Decoder* d) {
  if (!d->best) return false;
  const uint32_t e = entryOf(d->best->element);
  if (isEndEntry(d, e) && e == d->trailingEntry) ++d->trailingCounter;
  else d->trailingCounter = 0;
  d->trailingEntry = e;
  return d->trailingCounter > d->trailingFrames;
}

}  // namespace wordnet

using namespace wordnet;

namespace {

// A step that cannot go on records its error, stops the decoder's steps and
// tells the state machine; no state takes the event, so the step's own error
// stays the one recorded.
void failStep(TosModule* module) {
  tos_SetError(&module->context, kDecoderErrorStepFailed);
  // Stopped before the event is posted, so a step that a handler installs is not overwritten
  // afterwards.
  module->process = &idleStep;
  tos_PostEvent(&module->context, kDecoderEventStepFailed, 0, 0);
}

}  // namespace

extern "C" void asrspill_Decoder2Process(TosModule* module, void** inputs, unsigned inputCount) {
  Decoder* d = of(module);
  if (inputCount <= kDecoderInputFeatures || !inputs[kDecoderInputFeatures] || !d->scorer) return;
  d->cache = d->scoreCacheOf(d->scorer, &d->cacheStates);
  if (!d->cache) return;
  d->frame = uint16_t(d->frame + 1);
  const uint32_t flag = inputs[kDecoderInputFlags] ? *static_cast<const uint8_t*>(inputs[kDecoderInputFlags]) : 1;
  // Read before the search runs, so that the frame start, offsetTotal and the tracks all use the
  // same value.
  const int16_t offset = d->bestScore;
  const auto* features = static_cast<const uint8_t*>(inputs[kDecoderInputFeatures]);
  (d->variantA ? d->lazyFrameStart : d->batchFrameStart)(d->scorer, d->cache, features, flag, offset, d->frame);
  const bool searchable = d->network && d->highestState < d->cacheStates;
  if (searchable && !(d->variantA ? loopA(d) : loopB(d))) {
    failStep(module);
    // After a failure other than lack of memory, the tracks still get this frame's entries.
    if (systemOf(d)->outOfMemory) return;
  }
  d->offsetTotal += offset;
  if (d->frame >= d->result.trackCapacity && !growTracks(d)) {
    // A frame without its track entries would leave a gap that the next
    // frame's sum reads: the search stops here, as after a failed loop.
    if (module->process != &idleStep) failStep(module);
    return;
  }
  for (int i = 0; i < 3; ++i) {
    int32_t* t = d->result.tracks[i];
    // The tracks are running sums: with 100 at element 4, a state score of 7 and an offset of 5,
    // frame 4 writes 112 to element 5. The sum over frames a to b is thus element b + 1 minus
    // element a. Unsigned addition makes an overflow wrap, where signed addition would be
    // undefined.
    t[d->frame + 1] = int32_t(uint32_t(t[d->frame]) + uint32_t(int32_t(stateScore(d, d->referenceStates[i]))) +
                              uint32_t(int32_t(offset)));
  }
  if (d->trailingMode && endOfSpeech(d)) {
    module->process = &idleStep;
    tos_PostEvent(&module->context, kDecoderEventEndOfSpeech, d->frame, 0);
  }
}

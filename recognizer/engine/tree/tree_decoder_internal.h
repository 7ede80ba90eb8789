#pragma once
// The tree decoder's records and state, shared by its files.
//
// A reached node has one instance: a block of the system's frame pool (the
// free list of its size in 32-bit words, shared with frames of that size)
// holding the node's saved link word, the highest active state, the last
// state index, the node's best score and one score per state. The instance
// is attached to its node through prefixtree_Attach (a side table for
// image-backed trees), so the tree's own bytes tell which nodes are active.
//
// The active list is a ring of node pointers. Within a frame the decoder
// enters a node's children before it appends the node itself, so a node's
// descendants always stand before it in the list: a child entered from its
// parent has always been updated in the same frame already.
#include <cstddef>
#include <cstdint>

#include "recognizer/engine/asrspill/decoder_protocol.h"
#include "recognizer/engine/networks/tree_network.h"
#include "recognizer/engine/scorer/scorer.h"
#include "recognizer/engine/search/histogram_prune.h"
#include "recognizer/engine/tos/ringbuf32.h"
#include "recognizer/engine/tree/tree_decoder.h"

namespace treedec {

constexpr int16_t kInactive = 31743;  // the score of a state that is not active

struct TreeInstance {
  uintptr_t link;   // the node's link word while attached
  uint8_t highest;  // highest active state
  uint8_t last;     // state count - 1
  int16_t best;     // lowest live score
  int16_t score[1];  // one per state
};
constexpr size_t kInstanceHead = offsetof(TreeInstance, score);
constexpr uint32_t instanceWords(uint32_t states) { return uint32_t((kInstanceHead + 2 * size_t(states) + 3) / 4); }
// The most states a node may have: its instance must come from the pool.
constexpr uint32_t kMaxNodeStates = (4 * kFastAllocMaxWords - kInstanceHead) / 2;
static_assert(instanceWords(kMaxNodeStates) <= kFastAllocMaxWords, "the largest instance fits the pool");

struct Decoder {
  TosModule module;  // first: the decoder is its module
  // scorer hook-up
  void* scorer;
  AsrScoreStateFn scoreState;
  AsrFrameStartFn batchFrameStart;
  AsrScoreCacheFn scoreCacheOf;
  int16_t* cache;
  uint32_t cacheStates;
  // network
  const TreeNetwork* network;
  PrefixTree* tree;
  const UnitSeqTable* table;
  const void* root;
  TosArg networkArg;  // the argument handed with the network, kept unread
  uint32_t highestState;  // of the table's sequences
  uint32_t smallWidth;    // nodes within three levels of the root, at least 100
  // active list: the ring's head is the read position, its tail the write position
  RingBuf32 ring;
  uint32_t listed;  // entries on the list
  // pruning
  ScoreHistogram histogram;
  int32_t offsetParam;     // parameter 14
  int32_t range;           // parameter 11, then DecoderConfig word 6
  int32_t window;
  int32_t windowMax;
  uint32_t configuredWidth;  // parameter 9, then DecoderConfig word 0
  uint32_t width;
  uint8_t narrowed;  // the width is the small one
  // search
  uint32_t frame;  // 0xFFFFFFFF after a reset
  int16_t offset;  // the previous frame's best score
  int64_t offsetTotal;
  const void* bestNode;
  uint32_t endCounter;
  uint8_t failed;  // a step ran out of memory: the search is gone
  // end of speech
  uint8_t trailingMode;
  uint32_t trailingMs;
  uint32_t trailingFrames;
  uint32_t sampleRate;
  uint32_t frameShift;
  // language data
  uint32_t languageMark;  // the language data's first accessor's answer
  uint32_t referenceStates[3];
  // results
  uint32_t maxNBest;
  uint32_t resultCapacity;  // 3 x maxNBest entries
  Decoder4Result result;
};

inline Decoder* of(TosModule* module) { return reinterpret_cast<Decoder*>(module); }
inline TosSystem* systemOf(Decoder* d) { return d->module.context.system; }
inline TreeInstance* instanceOf(const Decoder* d, const void* node) {
  return static_cast<TreeInstance*>(prefixtree_Instance(d->tree, node));
}
// The states of a node's label.
inline const uint16_t* statesOf(const Decoder* d, const void* node, uint32_t* count) {
  const uint8_t* record = d->table->entries[prefixtree_Label(d->tree, node)];
  *count = record[0];
  return reinterpret_cast<const uint16_t*>(record + 2);
}
inline int16_t stateScore(Decoder* d, uint32_t state) {
  int16_t& cached = d->cache[state];
  if (cached == kScoreNotComputed) cached = d->scoreState(d->scorer, state);
  return cached;
}

// Records the out-of-memory error; answers false for a one-line return.
bool outOfMemory(Decoder* d);
// The null process function.
void idleStep(TosModule* module, void** inputs, unsigned inputCount);

// Search (tree_decoder_search.cpp).
// Releases every instance and empties the active list.
void releaseInstances(Decoder* d);
// Reset: the root alone on the list. False on out of memory.
bool resetSearch(Decoder* d);
// Visits the nodes on the active list, oldest first.
template <class F>
void forEachListed(Decoder* d, F f) {
  RingEntry* at = d->ring.head;
  for (uint32_t i = 0; i < d->listed; ++i) {
    f(reinterpret_cast<const void*>(*at));
    at = at == d->ring.last ? d->ring.start : at + 1;
  }
}

// End of search (tree_decoder_stop.cpp): 1 success, 0 failure.
int finishSearch(Decoder* d, bool discard);

}  // namespace treedec

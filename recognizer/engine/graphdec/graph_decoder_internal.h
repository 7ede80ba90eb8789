#pragma once
// The graph decoder's records and state, shared by its files.
//
// An active tree node has one node record (from the decoder's pool) that
// holds the node's own pointer word while the node points to the record,
// and an array of copies, one per word history. A copy holds its states'
// scores and back-pointers (backtrace-ring indices of the word end the copy
// continues from). Each frame the decoder moves the live records from the
// current active list to the next; a parity bit per record and per copy
// tells whether it has been updated in the frame, so an entry that reaches a
// copy later in the frame is kept as the copy's pending entry instead.
#include <cstddef>
#include <cstdint>

#include "recognizer/engine/asrspill/decoder_protocol.h"
#include "recognizer/engine/graph/graph_network.h"
#include "recognizer/engine/graphdec/graph_decoder.h"
#include "recognizer/engine/scorer/scorer.h"
#include "recognizer/engine/search/histogram_prune.h"
#include "recognizer/framework/fastallo.h"

namespace graphdec {

constexpr int16_t kInactive = 31743;  // the score of a state that is not active
constexpr uint32_t kMaxCopies = 200;
constexpr uint32_t kMaxDepth = 30;
constexpr uint32_t kMaxNodeStates = 255;

constexpr uint32_t kPartialDepth = 20;  // nodes above this depth keep child bitmaps

// Copy flags.
enum : uint16_t {
  kCopyParity = 1,
  kCopyMayEnd = 2,
  kCopyHasBitmap = 4,   // the child bitmap holds the children the history permits
  kCopyExpanded = 8,    // the children have been expanded once
  kCopyPartial = 0x10,  // the copy's node expands through a child bitmap
  kCopyPending = 0x20,
};

struct Copy {
  uint8_t highest;  // highest active state
  uint16_t flags;
  uintptr_t history;  // grammar node of the word before, 0 for none
  uint32_t pendingBack;
  int16_t best;
  int16_t pendingScore;
};
constexpr size_t kCopyHead = sizeof(Copy);
constexpr size_t copyBytes(uint32_t states) { return kCopyHead + ((2 * size_t(states) + 3) & ~size_t(3)) + 4 * size_t(states); }
inline int16_t* scoresOf(Copy* c) { return reinterpret_cast<int16_t*>(reinterpret_cast<uint8_t*>(c) + kCopyHead); }
inline uint32_t* backsOf(Copy* c, uint32_t states) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(c) + kCopyHead + ((2 * size_t(states) + 3) & ~size_t(3)));
}

struct NodeRecord {
  const uint16_t* states;  // the label's acoustic states
  uint8_t last;            // state count - 1
  uint8_t copies;
  uint8_t capacity;
  uint8_t depthParity;  // depth << 2 | parity of the frame that last listed the record
  Copy** copy;
  void* saved;  // the node's pointer word
  UnitNode* node;
  GrammarNode* entry;  // the word a word-end node ends, or null
  uint16_t bitmapWords;  // of each copy's child bitmap; 0 when every child is entered
};
static_assert(offsetof(NodeRecord, saved) == kGraphAttachedChildren * sizeof(void*),
              "the child array sits where graph readers look for it");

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
  Decoder6Network* network;
  UnitGraph* units;
  GrammarGraph* grammar;
  BacktraceRing* ring;
  WordHistoryStore* history;
  UnitNode* root;
  int32_t penalty;        // the word penalty
  uint32_t highestState;  // of the graph's labels
  uint32_t smallWidth;    // nodes within three levels of the root, at least 100
  // word-end nodes by grammar index: ends[endStart[i] .. endStart[i + 1])
  uint32_t* endStart;
  UnitNode** ends;
  uint32_t entryCount;
  // records and copies
  FastAllocPool pool;
  // active lists: the records of this frame and those kept for the next
  NodeRecord** list;
  uint32_t listed;
  NodeRecord** next;
  uint32_t nextCount;
  uint32_t listCapacity;  // of both
  uint8_t parity;
  // pruning
  ScoreHistogram histogram;
  int32_t offsetParam;  // parameter 14
  int32_t range;        // parameter 11, then DecoderConfig word 6
  int32_t window;
  int32_t windowMax;
  uint32_t configuredWidth;  // parameter 9, then DecoderConfig word 0
  uint32_t width;
  uint8_t narrowed;
  uint32_t minCopies;     // per-search copy minimum
  uint32_t minExpansion;  // per-search word-end expansion minimum
  // search
  uint32_t frame;  // 0xFFFFFFFF after a reset
  int16_t offset;  // the previous frame's best score
  int64_t offsetTotal;
  const UnitNode* bestNode;
  uint32_t endCounter;
  uint8_t failed;
  // end of speech
  uint8_t trailingMode;
  uint32_t trailingMs;
  uint32_t trailingFrames;
  uint32_t sampleRate;
  uint32_t frameShift;
  uint32_t referenceStates[3];
  // results
  uint32_t maxNBest;
  NBestPathList* paths;  // of the last stop; the result shows a copy
  Decoder6Result result;
};

inline Decoder* of(TosModule* module) { return reinterpret_cast<Decoder*>(module); }
inline TosSystem* systemOf(Decoder* d) { return d->module.context.system; }
inline HeapHandle heapOf(Decoder* d) { return systemOf(d)->heap; }
inline uint32_t childCount(const UnitNode* n) { return n->count & kUgChildMask; }
inline bool attached(const UnitNode* n) { return (n->label & kGraphLabelAttached) != 0; }
inline NodeRecord* recordOf(const UnitNode* n) { return attached(n) ? static_cast<NodeRecord*>(n->pointer) : nullptr; }
// A copy's child bitmap follows its back-pointers.
inline size_t copyBytesOf(const NodeRecord* r) { return copyBytes(uint32_t(r->last) + 1) + 4 * size_t(r->bitmapWords); }
inline uint32_t* bitmapOf(Copy* c, const NodeRecord* r) {
  return reinterpret_cast<uint32_t*>(reinterpret_cast<uint8_t*>(c) + copyBytes(uint32_t(r->last) + 1));
}
inline int16_t stateScore(Decoder* d, uint32_t state) {
  int16_t& cached = d->cache[state];
  if (cached == kScoreNotComputed) cached = d->scoreState(d->scorer, state);
  return cached;
}

// Records the out-of-memory error; answers false for a one-line return.
bool outOfMemory(Decoder* d);
void idleStep(TosModule* module, void** inputs, unsigned inputCount);

// Search (graph_decoder_search.cpp).
// Releases every node record (restoring the nodes) and the word histories.
void releaseSearch(Decoder* d);
// Frees the path list of the last stop.
void releasePaths(Decoder* d);
// Reset: the root alone on the list with one copy. False on out of memory.
bool resetSearch(Decoder* d);
// One frame of the search; false on out of memory.
bool searchFrame(Decoder* d, uint32_t flag);
// A record's histories appended to the ring as one run, best first; its
// first element comes back. False on out of memory.
bool appendRun(Decoder* d, const WordHistRecord* record, uint32_t* first);
// The grammar permits the entry after the history (no history: the start entry only).
bool permits(const Decoder* d, uintptr_t history, const GrammarNode* entry);

// End of search (graph_decoder_stop.cpp): 1 success, 0 failure.
int finishSearch(Decoder* d, bool discard);
// The word-history store's collect step: the word-end copies of a record's entry.
void collectWordEnds(WordHistoryStore* store, WordHistRecord* record, void* decoder);

}  // namespace graphdec

#pragma once
// The word-network decoder's records and state, shared by its files.
//
// Search records come from the system's frame pool through its free lists
// indexed by size in 32-bit words; a released record goes back on the list
// of its size, so frames of the same size share them. Records that share a
// list (histories, exit, entry, path and path-item records; alternatives and
// release-stack blocks) are padded to one size, taken from the records
// themselves.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "recognizer/engine/asrspill/decoder_protocol.h"
#include "recognizer/engine/networks/word_network.h"
#include "recognizer/engine/scorer/scorer.h"
#include "recognizer/engine/wordnet/wordnet_beam.h"
#include "recognizer/engine/wordnet/wordnet_decoder.h"

namespace wordnet {

struct HistoryRecord;
struct StartNode;

// The fields the frame loop reads of every token, and of its parent, come
// first, so that they mostly share one cache line.
struct SearchToken {
  SearchToken* next;
  const uint16_t* element;
  union {
    SearchToken* token;       // link flag 0: the token at the preceding element
    SearchToken** nodeSlot;   // link flag 1: the start-node field that points to this token
  } parent;
  union {
    SearchToken* token;           // the token spawned at the next element
    struct ExitRecord* exit;      // a shared final token's exit record
  } child;
  int16_t score;
  uint8_t linkFlag;
  uint16_t updated;  // a shared final token: the frame it was last brought up to date
  HistoryRecord* history;  // counted
  void** slot;  // recombination slot
  SearchToken* secondChild;  // spawned two elements ahead (skip transition)
};

struct AltHistory {
  HistoryRecord* predecessor;  // counted
  AltHistory* next;
  int32_t absScore;
};

struct HistoryRecord {
  HistoryRecord* predecessor;  // counted; null at the root
  AltHistory* alternatives;
  int32_t absScore;
  uint16_t count;
  uint16_t endFrame;        // 65535 at the root
  const uint16_t* element;  // null at the root
};

struct ExitRecord {
  ExitRecord* next;
  const uint16_t* element;
  HistoryRecord* history;  // counted
  void* owner;             // A: the recombination slot; B: the shared final token
  int16_t score;
};

struct StartNode {
  StartNode* next;
  SearchToken* token;
};

struct EntryRecord {
  EntryRecord* next;
  int16_t score;            // kConsumed once its arrivals went on
  HistoryRecord* history;   // counted; null once consumed
  uint32_t entry;
  StartNode* nodes;
};

// A block of the release stack.
struct StackBlock {
  StackBlock* back;
  StackBlock* forward;
  void* item;
};

constexpr uint32_t wordsOf(size_t bytes) { return uint32_t((bytes + 3) / 4); }
constexpr uint32_t kTokenWords = wordsOf(sizeof(SearchToken));
constexpr uint32_t kNodeWords = wordsOf(sizeof(StartNode));
constexpr uint32_t kSmallWords = wordsOf(std::max(sizeof(AltHistory), sizeof(StackBlock)));
constexpr uint32_t kRecordWords =
    wordsOf(std::max({sizeof(HistoryRecord), sizeof(ExitRecord), sizeof(EntryRecord), sizeof(PathRecord),
                      sizeof(PathItem)}));
static_assert(kTokenWords <= kFastAllocMaxWords && kRecordWords <= kFastAllocMaxWords, "records fit the pool");

constexpr int16_t kConsumed = 32767;
constexpr int16_t kKeptLimit = 30719;  // a pruned token kept for its child
constexpr uint32_t kCountLimit = 64000;
constexpr uint32_t kTrackGrowth = 150;
constexpr uint16_t kNoFrame = 65535;

// One active successor link: the successor and its position in the network's
// successor list (recombination slot S + position).
struct ActiveLink {
  uint32_t successor;
  uint32_t position;
};

struct Decoder {
  TosModule module;  // first: the decoder is its module
  // scorer hook-up
  void* scorer;
  AsrScoreStateFn scoreState;
  AsrScoreStateFn scoreStateAgain;
  AsrFrameStartFn batchFrameStart;
  AsrFrameStartFn lazyFrameStart;
  AsrScoreCacheFn scoreCacheOf;
  int16_t* cache;
  uint32_t cacheStates;
  // network
  const WordNetwork* network;
  uint8_t variantA;
  uint32_t entryCount;
  uint32_t bitmapBytes;
  uint32_t highestState;  // of the network's elements
  uint32_t* startEntries;   // S
  uint32_t startCount;
  ActiveLink** activeBounds;  // N + 1
  ActiveLink* activeLinks;    // L + 1
  uint32_t linkCount;         // L
  EntryRecord** entrySlots;   // N + 1
  void** recombination;       // S + L
  // search
  SearchToken* tokens;  // newest first
  ExitRecord* exits;
  EntryRecord* entries;
  SearchToken* best;
  int16_t bestScore;
  uint16_t frame;
  int64_t offsetTotal;
  uint32_t activeCount;
  SearchToken* scratch;  // the parent slot of the tokens made at the start
  WordNetBeam beam;
  uint32_t target;
  uint32_t oneStepTarget;
  int32_t pruningOffset;
  uint32_t shift;
  // end of speech
  uint8_t trailingMode;
  uint32_t trailingMs;
  uint32_t trailingFrames;
  uint32_t trailingCounter;
  uint32_t trailingEntry;
  uint32_t sampleRate;
  uint32_t frameShift;
  // language data
  uint32_t languageMark;  // the language data's first accessor's answer
  uint16_t skip;
  uint32_t referenceStates[3];
  uint32_t maxNBest;
  Decoder2Result result;
  // release stack
  StackBlock* anchor;
  StackBlock* top;  // the block the next push fills
};

inline Decoder* of(TosModule* module) { return reinterpret_cast<Decoder*>(module); }
inline TosSystem* systemOf(Decoder* d) { return d->module.context.system; }

// Records the out-of-memory error; answers false for a one-line return.
bool outOfMemory(Decoder* d);
// A record from a new pool block (its free list is empty); null on out of
// memory (the flag is set).
void* takeFromBlock(Decoder* d, uint32_t words);

// Pool records, from the free list of their size while it holds one. Null on
// out of memory (the flag is set). The search takes and gives records on
// every frame, so both stay inline.
inline void* take(Decoder* d, uint32_t words) {
  void*& head = systemOf(d)->framePool.freeLists[words];
  void* record = head;
  if (!record) return takeFromBlock(d, words);
  head = *static_cast<void**>(record);
  return record;
}
inline void give(Decoder* d, void* record, uint32_t words) {
  void*& head = systemOf(d)->framePool.freeLists[words];
  *static_cast<void**>(record) = head;
  head = record;
}

// Re-links the records of `words` given back since the free list's head was
// `mark` in address order, lowest first. Records are freed in the order of
// the search's lists and histories, all over the pool; taken again in that
// order by the next search, every one is a cache miss. Taken in address
// order they follow each other through memory. Needs no memory; the order
// is only a matter of speed.
void orderFreedRecords(Decoder* d, uint32_t words, void* mark);

// Histories: a new record holding a count on its predecessor; null on out of
// memory or a predecessor count beyond the limit (both end the step).
HistoryRecord* newHistory(Decoder* d, HistoryRecord* predecessor, const uint16_t* element, int32_t absScore);
// Raises a count; false (out-of-memory flag set) beyond the limit.
inline bool retain(Decoder* d, HistoryRecord* h) {
  if (!h) return true;
  if (uint32_t(h->count) + 1 > kCountLimit) return outOfMemory(d);
  h->count = uint16_t(h->count + 1);
  return true;
}
// Frees a record whose count reached 0 and, without recursion, the records
// whose counts reach 0 with it.
void freeHistory(Decoder* d, HistoryRecord* h);
// Drops a count and frees the records whose count reaches 0.
inline void release(Decoder* d, HistoryRecord* h) {
  if (h && --h->count == 0) freeHistory(d, h);
}
bool pushStack(Decoder* d, void* item);
void* popStack(Decoder* d);
bool stackEmpty(const Decoder* d);

// Score of a state element in the current frame, through the cache. The
// passes over many tokens or links keep a copy of the decoder's fields, since
// their stores through record pointers would otherwise make the compiler read
// the fields again for every one.
struct FrameScores {
  int16_t* cache;
  AsrScoreStateFn score;
  void* scorer;
  int16_t operator()(const uint16_t* element) const {
    const uint32_t state = uint32_t(*element) >> kWordNetStateShift;
    int16_t& cached = cache[state];
    if (cached == kScoreNotComputed) cached = score(scorer, state);
    return cached;
  }
};
inline FrameScores frameScores(const Decoder* d) {
  return {d->cache, d->variantA ? d->scoreStateAgain : d->scoreState, d->scorer};
}
inline int16_t elementScore(Decoder* d, const uint16_t* element) { return frameScores(d)(element); }
inline bool isLast(const uint16_t* element) { return (*element & kWordNetEndBit) != 0; }
inline bool isHistoryPoint(const uint16_t* element) { return (*element & kWordNetHistoryBit) != 0; }
inline uint32_t entryAfter(const uint16_t* last) { return uint32_t(last[1]) | (uint32_t(last[2]) << 16); }
// The entry of the pronunciation an element lies in.
inline uint32_t entryOf(const uint16_t* element) {
  while (!isLast(element)) ++element;
  return entryAfter(element);
}
inline bool isEndEntry(const Decoder* d, uint32_t entry) { return (d->network->entryFlags[entry] & 2) != 0; }
inline int16_t toScore(int64_t v) { return int16_t(std::clamp<int64_t>(v, INT16_MIN, INT16_MAX)); }
inline int32_t absolute(const Decoder* d, int32_t score) {
  return int32_t(std::clamp<int64_t>(d->offsetTotal + score, INT32_MIN, INT32_MAX));
}

// Best tracking: a lower score wins; an equal one only inside an end entry.
inline void track(Decoder* d, SearchToken* t) {
  if (t->score < d->bestScore || (t->score == d->bestScore && isEndEntry(d, entryOf(t->element)))) {
    d->bestScore = t->score;
    d->best = t;
  }
}

// Search start and release (wordnet_search.cpp).
bool startSearch(Decoder* d);
// Tokens, exit and entry records (and the slots that point to them).
void releaseSearchState(Decoder* d);
// The search state, the paths of the last result and the reference tracks.
void releaseSearch(Decoder* d);
void releaseToken(Decoder* d, SearchToken* t);
void freeEntryRecord(Decoder* d, EntryRecord* r);
// Runs the beam controller; answers the frame's threshold.
int32_t beamController(Decoder* d, uint32_t target);
bool endOfSpeech(Decoder* d);
// The frame loops; false on failure.
bool loopA(Decoder* d);
bool loopB(Decoder* d);
// The null process function.
void idleStep(TosModule* module, void** inputs, unsigned inputCount);
// A token at `element` holding a count on `history`, not yet linked.
SearchToken* newToken(Decoder* d, const uint16_t* element, int32_t score, HistoryRecord* history);
// Frees a history record just made that nothing took.
void dropUnheld(Decoder* d, HistoryRecord* h);
// Points a counted history field at `h`. A field that already holds `h`
// keeps its count; only the limit check of the count it would take remains.
inline bool setHistory(Decoder* d, HistoryRecord** field, HistoryRecord* h) {
  if (*field == h) return !h || uint32_t(h->count) + 1 <= kCountLimit || outOfMemory(d);
  if (!retain(d, h)) return false;
  release(d, *field);
  *field = h;
  return true;
}
// The passes both loops share (wordnet_passes.cpp).
bool exitPass(Decoder* d, int32_t threshold);
bool entryPass(Decoder* d, int32_t threshold);
// End of search (wordnet_nbest.cpp): 1 success, 0 failure.
int finishSearch(Decoder* d, bool discard);
void releasePaths(Decoder* d);

}  // namespace wordnet

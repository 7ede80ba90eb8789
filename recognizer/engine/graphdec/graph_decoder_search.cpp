// The graph decoder's search: node records and copies, the word-end
// expansion, the copy update with its pruning, and the end of a frame.
#include <algorithm>
#include <cstring>

#include "recognizer/engine/asrspill/decoder_messages.h"
#include "recognizer/engine/graph/graph_blocks.h"
#include "recognizer/engine/graphdec/graph_decoder_internal.h"
#include "recognizer/engine/search/decoder_module.h"
#include "runtime/qx_heap.h"

namespace graphdec {

namespace {

// Word-end expansion: percentages of the window and counts, even and odd frames.
constexpr int32_t kExpandPercentEven = 90, kExpandPercentOdd = 60;
constexpr uint32_t kExpandCountEven = 30, kExpandCountOdd = 150;
// Copy capacity by depth below the word start.
constexpr uint8_t kCapacityByDepth[] = {0, 30, 20, 10, 10, 10};
// The active lists: first room and growth, in records.
constexpr uint32_t kListFirst = 256, kListGrowth = 200;

uint32_t statesOf(const NodeRecord* r) { return uint32_t(r->last) + 1; }
bool listedIn(const NodeRecord* r, uint8_t parity) { return (r->depthParity & 1) == parity; }
bool updatedIn(const Copy* c, uint8_t parity) { return (c->flags & kCopyParity) == parity; }
void markUpdated(Copy* c, uint8_t parity) { c->flags = uint16_t((c->flags & ~kCopyParity) | parity); }

uint32_t capacityFor(const Decoder* d, uint32_t depth, uint32_t present) {
  uint32_t c = depth < sizeof(kCapacityByDepth) ? kCapacityByDepth[depth] : d->minCopies;
  c = std::max({c, d->minCopies, present});
  return std::min(c, kMaxCopies);
}

// Levels up to the nearest word start (the node itself when it is one).
uint32_t depthBelowWordStart(const UnitNode* node) {
  uint32_t depth = 0;
  for (const UnitNode* n = node; n && !(n->count & kUgWordStart) && depth < kMaxDepth; n = n->parent) ++depth;
  return depth;
}

GrammarNode* entryOf(const Decoder* d, const UnitNode* node) {
  if (!(node->count & kUgWordEnd)) return nullptr;
  const uintptr_t payload = ugraph_Payload(node);
  const auto* g = reinterpret_cast<GrammarNode*>(payload);
  // Only a node of the grammar counts as a word.
  return g && grgraph_NodeAt(d->grammar, g->word & kGrIndexMask) == g ? const_cast<GrammarNode*>(g) : nullptr;
}

const uint16_t* firstStates(const Decoder* d, const UnitNode* node) {
  if (const NodeRecord* r = recordOf(node)) return r->states;
  uint32_t length = 0;
  return seqtab_States(d->units->table, uint16_t(node->label & kUgLabelMask), &length);
}

bool growLists(Decoder* d) {
  const uint32_t capacity = d->listCapacity ? d->listCapacity + kListGrowth : kListFirst;
  for (NodeRecord*** l : {&d->list, &d->next}) {
    void* grown = heap_Realloc(heapOf(d), *l, capacity * sizeof(NodeRecord*));
    if (!grown) return outOfMemory(d);
    *l = static_cast<NodeRecord**>(grown);
  }
  d->listCapacity = capacity;
  return true;
}

bool keep(Decoder* d, NodeRecord* r) {
  if (d->nextCount == d->listCapacity && !growLists(d)) return false;
  d->next[d->nextCount++] = r;
  r->depthParity = uint8_t((r->depthParity & ~1) | d->parity);
  return true;
}

void freeCopy(Decoder* d, NodeRecord* r, Copy* c) { graphblock::give(&d->pool, c, copyBytesOf(r)); }

// Child bitmaps go to nodes with at least two children near the word start.
uint16_t bitmapWordsFor(const UnitNode* node, uint32_t depth) {
  const uint32_t n = childCount(node);
  return uint16_t(n >= 2 && depth < kPartialDepth ? (n + 31) / 32 : 0);
}

bool bitSet(const uint32_t* bits, uint32_t k) { return (bits[k / 32] >> (k % 32) & 1) != 0; }

// Sets the bit of the child of `parent` at or below which a word end of the
// entry lies.
void markEnds(const Decoder* d, const UnitNode* parent, const UnitNode* kids, uint32_t n, const GrammarNode* entry,
              uint32_t* bits) {
  const uint32_t i = entry ? entry->word & kGrIndexMask : d->entryCount;
  if (i >= d->entryCount || !(entry->word & kGrActiveBit)) return;
  for (uint32_t e = d->endStart[i]; e < d->endStart[i + 1]; ++e) {
    const UnitNode* below = d->ends[e];
    while (below && below->parent != parent) below = below->parent;
    if (!below) continue;
    const auto at = size_t(below - kids);
    if (at < n) bits[at / 32] |= 1u << (at % 32);
  }
}

// One bit per child of `parent`: set when a word the grammar permits after
// the history ends at or below that child. A child without one can never
// lead to a word end the copy may register. The successors are those of
// permits(): the history's successor set and those of the active class
// nodes at its front, each class followed once.
void markPermitted(const Decoder* d, const UnitNode* parent, uintptr_t history, uint32_t* bits, uint32_t words) {
  std::fill_n(bits, words, 0u);
  const UnitNode* kids = asrspill_GraphChildren(parent);
  const uint32_t n = kids ? childCount(parent) : 0;
  if (!history) {
    markEnds(d, parent, kids, n, d->grammar->start, bits);
    return;
  }
  const GrammarNode* pending[kGrMaxClassVisits];
  const GrammarNode* seen[kGrMaxClassVisits];
  uint32_t pendingCount = 0, seenCount = 0;
  pending[pendingCount++] = seen[seenCount++] = reinterpret_cast<const GrammarNode*>(history);
  while (pendingCount) {
    const NodeSet* set = pending[--pendingCount]->successors;
    const uint32_t count = set ? set->header & kGrSetCountMask : 0;
    uint32_t k = 0;
    for (; k < count && set->items[k] && (set->items[k]->word & kGrClassBit); ++k) {
      const GrammarNode* c = set->items[k];
      if (!(c->word & kGrActiveBit) || seenCount == kGrMaxClassVisits) continue;
      if (std::find(seen, seen + seenCount, c) != seen + seenCount) continue;
      pending[pendingCount++] = seen[seenCount++] = c;
    }
    for (; k < count; ++k) markEnds(d, parent, kids, n, set->items[k], bits);
  }
}

void detach(Decoder* d, NodeRecord* r) {
  for (uint32_t i = 0; i < r->copies; ++i) freeCopy(d, r, r->copy[i]);
  graphblock::give(&d->pool, r->copy, r->capacity * sizeof(Copy*));
  UnitNode* node = r->node;
  node->pointer = r->saved;
  node->label = uint16_t(node->label & ~kGraphLabelAttached);
  graphblock::give(&d->pool, r, sizeof(NodeRecord));
}

Copy* newCopy(Decoder* d, NodeRecord* r, uintptr_t history, int32_t score, uint32_t back) {
  const uint32_t n = statesOf(r);
  auto* c = static_cast<Copy*>(graphblock::take(&d->pool, copyBytesOf(r)));
  if (!c) return nullptr;
  const uint16_t partial = r->bitmapWords ? kCopyPartial : 0;
  *c = Copy{0, uint16_t(kCopyMayEnd | partial | d->parity), history, 0, int16_t(score), 0};
  int16_t* s = scoresOf(c);
  uint32_t* b = backsOf(c, n);
  s[0] = int16_t(score);
  b[0] = back;
  std::fill_n(s + 1, n - 1, kInactive);
  std::fill_n(b + 1, n - 1, 0u);
  return c;
}

// A record for an inactive node; null on out of memory.
NodeRecord* attach(Decoder* d, UnitNode* node) {
  uint32_t n = 0;
  const uint16_t* states = seqtab_States(d->units->table, uint16_t(node->label & kUgLabelMask), &n);
  auto* r = static_cast<NodeRecord*>(graphblock::take(&d->pool, sizeof(NodeRecord)));
  if (!r) return nullptr;
  const uint32_t depth = depthBelowWordStart(node);
  const uint32_t capacity = capacityFor(d, depth, 1);
  auto** copies = static_cast<Copy**>(graphblock::take(&d->pool, capacity * sizeof(Copy*)));
  if (!copies) {
    graphblock::give(&d->pool, r, sizeof(NodeRecord));
    return nullptr;
  }
  *r = NodeRecord{states, uint8_t(n - 1), 0, uint8_t(capacity), uint8_t(depth << 2 | (d->parity ^ 1)), copies,
                  node->pointer, node, entryOf(d, node), bitmapWordsFor(node, depth)};
  node->pointer = r;
  node->label = uint16_t(node->label | kGraphLabelAttached);
  return r;
}

bool growCapacity(Decoder* d, NodeRecord* r) {
  const uint32_t capacity = r->capacity + 1u;
  auto** grown = static_cast<Copy**>(graphblock::take(&d->pool, capacity * sizeof(Copy*)));
  if (!grown) return false;
  std::memcpy(grown, r->copy, r->copies * sizeof(Copy*));
  graphblock::give(&d->pool, r->copy, r->capacity * sizeof(Copy*));
  r->copy = grown;
  r->capacity = uint8_t(capacity);
  return true;
}

// The frame in progress.
struct Frame {
  Decoder* d;
  int32_t best = INT32_MAX;
  const UnitNode* bestNode = nullptr;
  // The best of the copies that went on searching in this frame: those the
  // word-end expansion entered only continue a word end and do not count.
  int32_t searchBest = INT32_MAX;
  bool expanding = false;
  uint32_t live = 0;  // live copies kept for the next frame
  bool failed = false;

  void track(const UnitNode* node, int32_t score) {
    if (score < best) {
      best = score;
      bestNode = node;
    }
    if (!expanding) searchBest = std::min(searchBest, score);
  }
};

// A new copy of the history in a record, or a better one in place of its
// worst; false when the entry is dropped or memory ran out (f.failed).
bool addCopy(Frame& f, NodeRecord* r, uintptr_t history, int32_t v, uint32_t back) {
  Decoder* d = f.d;
  int32_t at = -1;
  if (r->copies < r->capacity) {
    at = r->copies;
  } else {
    uint32_t worst = 0;
    bool allTie = true;
    for (uint32_t i = 0; i < r->copies; ++i) {
      if (r->copy[i]->best > r->copy[worst]->best) worst = i;
      allTie = allTie && r->copy[i]->best == v;
    }
    if (v < r->copy[worst]->best) {
      freeCopy(d, r, r->copy[worst]);
      r->copy[worst] = nullptr;
      at = int32_t(worst);
    } else if (allTie && r->capacity < kMaxCopies) {
      if (!growCapacity(d, r)) return !(f.failed = outOfMemory(d), true);
      at = r->copies;
    } else {
      return false;
    }
  }
  Copy* c = newCopy(d, r, history, v, back);
  if (!c) {
    if (r->copy[at] == nullptr) {  // the replaced copy is gone: close the gap
      r->copy[at] = r->copy[r->copies - 1];
      --r->copies;
    }
    f.failed = true;
    return outOfMemory(d);
  }
  if (uint32_t(at) == r->copies) ++r->copies;
  r->copy[at] = c;
  return true;
}

// Enters a node with a score (its first state's included) and a history.
void enter(Frame& f, UnitNode* node, int32_t v, uintptr_t history, uint32_t back) {
  Decoder* d = f.d;
  if (v >= d->window) return;
  NodeRecord* r = recordOf(node);
  if (!r) {
    r = attach(d, node);
    if (!r || !keep(d, r)) {
      if (r) detach(d, r);
      f.failed = true;
      outOfMemory(d);
      return;
    }
    if (!addCopy(f, r, history, v, back)) return;
    ++f.live;
    f.track(node, v);
    return;
  }
  for (uint32_t i = 0; i < r->copies; ++i) {
    Copy* c = r->copy[i];
    if (c->history != history) continue;
    int16_t* s = scoresOf(c);
    if (updatedIn(c, d->parity)) {
      if (v < s[0]) {
        s[0] = int16_t(v);
        backsOf(c, statesOf(r))[0] = back;
        c->best = std::min(c->best, int16_t(v));
        f.track(node, v);
      }
    } else {
      const int32_t previous = s[0] < kInactive ? s[0] + stateScore(d, r->states[0]) : INT32_MAX;
      const bool pending = (c->flags & kCopyPending) != 0;
      if (pending ? v < c->pendingScore : v < previous) {
        c->pendingScore = int16_t(v);
        c->pendingBack = back;
        c->flags |= kCopyPending;
      }
    }
    return;
  }
  const uint8_t before = r->copies;
  if (!addCopy(f, r, history, v, back)) return;
  // A record already kept for the next frame counts its new copy now; one
  // still waiting on this frame's list counts it when it is updated.
  if (listedIn(r, d->parity) && r->copies > before) ++f.live;
  f.track(node, v);
}

// The children of a copy's node; a copy with a child bitmap asks the grammar
// once which children its history permits and enters only those after.
void enterChildren(Frame& f, NodeRecord* r, Copy* c, int32_t from) {
  Decoder* d = f.d;
  UnitNode* kids = asrspill_GraphChildren(r->node);
  const uint32_t n = kids ? childCount(r->node) : 0;
  const uint32_t back = backsOf(c, statesOf(r))[r->last];
  const uint32_t* bits = nullptr;
  if (c->flags & kCopyPartial) {
    uint32_t* own = bitmapOf(c, r);
    if (!(c->flags & kCopyExpanded)) {
      markPermitted(d, r->node, c->history, own, r->bitmapWords);
      c->flags |= kCopyHasBitmap | kCopyExpanded;
    }
    bits = own;
  }
  for (uint32_t k = 0; k < n && !f.failed; ++k) {
    if (bits && !bitSet(bits, k)) continue;
    enter(f, kids + k, from + stateScore(d, firstStates(d, kids + k)[0]), c->history, back);
  }
}

// Kills the states at or above the window; false when none stays alive.
bool cut(Copy* c, uint32_t states, int32_t window) {
  int16_t* s = scoresOf(c);
  uint32_t* b = backsOf(c, states);
  int32_t best = kInactive;
  int highest = -1;
  for (uint32_t i = 0; i < states; ++i) {
    if (s[i] >= window) {
      s[i] = kInactive;
      b[i] = 0;
    }
    if (s[i] < kInactive) {
      highest = int(i);
      best = std::min<int32_t>(best, s[i]);
    }
  }
  c->best = int16_t(best);
  if (highest < 0) return false;
  c->highest = uint8_t(highest);
  return true;
}

// One copy's frame: children, states, state 0.
void updateCopy(Frame& f, NodeRecord* r, Copy* c) {
  Decoder* d = f.d;
  const uint32_t n = statesOf(r), last = r->last;
  const int32_t window = d->window;
  int16_t* s = scoresOf(c);
  uint32_t* b = backsOf(c, n);
  const uint32_t h = c->highest;
  if (h == last) {
    if (childCount(r->node) && s[last] < kInactive) enterChildren(f, r, c, s[last]);
  } else {
    const int32_t v = int32_t(s[h]) + stateScore(d, r->states[h + 1]);
    if (v < window) {
      s[h + 1] = int16_t(v);
      b[h + 1] = b[h];
    }
  }
  for (uint32_t i = h; i >= 1; --i) {
    const bool fromBefore = s[i - 1] < s[i];
    const int32_t previous = fromBefore ? s[i - 1] : s[i];
    const int32_t v = previous >= kInactive ? kInactive : previous + stateScore(d, r->states[i]);
    if (v < window) {
      s[i] = int16_t(v);
      if (fromBefore) b[i] = b[i - 1];
    } else {
      s[i] = kInactive;
      b[i] = 0;
    }
  }
  int32_t v0 = s[0] < kInactive ? s[0] + stateScore(d, r->states[0]) : int32_t(kInactive);
  if (c->flags & kCopyPending) {
    if (c->pendingScore < v0) {
      v0 = c->pendingScore;
      b[0] = c->pendingBack;
    }
    c->flags &= uint16_t(~kCopyPending);
  }
  s[0] = v0 < window ? int16_t(v0) : kInactive;
  markUpdated(c, d->parity);
}

// A word end the copy may register: false when the grammar does not permit
// it after the copy's history (the copy then can no longer end a word).
bool registerWordEnd(Frame& f, NodeRecord* r, Copy* c) {
  GrammarNode* e = r->entry;
  if (!permits(f.d, c->history, e)) {
    c->flags &= uint16_t(~kCopyMayEnd);
    return false;
  }
  if (!(e->word & kGrRegisteredBit) && wordhist_Register(f.d->history, e) != 0) {
    f.failed = true;
    outOfMemory(f.d);
  }
  return true;
}

void removeCopy(Decoder* d, NodeRecord* r, uint32_t i) {
  freeCopy(d, r, r->copy[i]);
  r->copy[i] = r->copy[--r->copies];
}

// One record of the list: every copy not yet updated in this frame, then the
// record kept for the next frame while a copy lives.
void step(Frame& f, NodeRecord* r) {
  Decoder* d = f.d;
  const bool leaf = childCount(r->node) == 0;
  for (uint32_t i = 0; i < r->copies && !f.failed; ++i) {
    Copy* c = r->copy[i];
    if (updatedIn(c, d->parity)) continue;
    updateCopy(f, r, c);
    if (f.failed) break;
    const bool alive = cut(c, statesOf(r), d->window);
    if (alive && r->entry && c->highest == r->last && (c->flags & kCopyMayEnd) && !registerWordEnd(f, r, c) &&
        leaf) {
      c->best = kInactive;
    }
    if (c->best < kInactive) f.searchBest = std::min<int32_t>(f.searchBest, c->best);
  }
  f.expanding = true;  // the copies seen again here were counted when they searched
  for (uint32_t i = 0; i < r->copies;) {
    if (r->copy[i]->best >= kInactive) {
      removeCopy(d, r, i);
      continue;
    }
    f.track(r->node, r->copy[i]->best);
    ++i;
  }
  f.expanding = false;
  if (f.failed || r->copies == 0) {
    detach(d, r);
    return;
  }
  if (!listedIn(r, d->parity)) {
    if (!keep(d, r)) {
      detach(d, r);
      f.failed = true;
      return;
    }
    f.live += r->copies;
  }
}

void walkKept(void* context, ScoreHistogram* h) {
  const Decoder* d = static_cast<const Decoder*>(context);
  for (uint32_t i = 0; i < d->nextCount; ++i) {
    const NodeRecord* r = d->next[i];
    for (uint32_t k = 0; k < r->copies; ++k) histprune_Count(h, r->copy[k]->best);
  }
}

// Lowers the window over the copies kept so far and drops those it kills.
void prune(Frame& f, uint32_t target) {
  Decoder* d = f.d;
  d->window = histprune_Window(&d->histogram, f.best, d->window, target, &walkKept, d);
  uint32_t kept = 0, live = 0;
  for (uint32_t i = 0; i < d->nextCount; ++i) {
    NodeRecord* r = d->next[i];
    for (uint32_t k = 0; k < r->copies;) {
      if (!cut(r->copy[k], statesOf(r), d->window)) {
        removeCopy(d, r, k);
        continue;
      }
      ++k;
    }
    if (r->copies == 0) {
      detach(d, r);
      continue;
    }
    live += r->copies;
    d->next[kept++] = r;
  }
  d->nextCount = kept;
  f.live = live;
}

// The best new word ends entered at the word starts below the root that lead
// to a grammar successor of their word.
void expandWordEnds(Frame& f) {
  Decoder* d = f.d;
  WordHistRecord** records = nullptr;
  uint32_t n = 0, total = 0;
  wordhist_SortForExpansion(d->history, &records, &n, &total);
  if (n == 0) return;
  const bool odd = (d->frame & 1) != 0;
  auto scoreOf = [&](uint32_t i) { return records[i]->countB ? int32_t(records[i]->b[0].score) : int32_t(kWordHistNone); };
  if (n > 1) {
    const int32_t p = odd ? kExpandPercentOdd : kExpandPercentEven;
    const int32_t base = odd ? d->offset : scoreOf(0);
    int32_t limit = base + int32_t(int64_t(d->window - base) * p / 100);
    limit = std::min(limit, d->window - d->penalty);
    const uint32_t cap = std::max(odd ? kExpandCountOdd : kExpandCountEven, d->minExpansion);
    if (n > cap && scoreOf(cap) < limit) {
      limit = scoreOf(cap);
      n = cap;
    }
    while (n > 0 && scoreOf(n - 1) > limit) --n;
  }
  UnitNode* starts = asrspill_GraphChildren(d->root);
  const uint32_t startCount = starts ? childCount(d->root) : 0;
  const uint32_t words = (startCount + 31) / 32;
  auto* successors = static_cast<uint32_t*>(words ? graphblock::take(&d->pool, 4 * size_t(words)) : nullptr);
  if (words && !successors) {
    f.failed = true;
    outOfMemory(d);
    return;
  }
  for (uint32_t i = 0; i < n && !f.failed; ++i) {
    const WordHistRecord* w = records[i];
    if (!w->countB) continue;
    uint32_t first = 0;
    if (!appendRun(d, w, &first)) {
      f.failed = true;
      break;
    }
    const int32_t v = int32_t(w->b[0].score) + d->penalty;
    markPermitted(d, d->root, reinterpret_cast<uintptr_t>(w->entry), successors, words);
    for (uint32_t k = 0; k < startCount && !f.failed; ++k) {
      if (!bitSet(successors, k)) continue;
      enter(f, starts + k, v + stateScore(d, firstStates(d, starts + k)[0]), reinterpret_cast<uintptr_t>(w->entry),
            first);
    }
  }
  if (successors) graphblock::give(&d->pool, successors, 4 * size_t(words));
}

void releaseList(Decoder* d, NodeRecord** list, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) detach(d, list[i]);
}

}  // namespace

bool appendRun(Decoder* d, const WordHistRecord* w, uint32_t* first) {
  btring_FlipHalf(d->ring);
  for (uint32_t i = 0; i < w->countB; ++i) {
    const BtWordEnd payload{w->entry, uint16_t(w->b[i].score)};
    uint32_t index = 0;
    if (btring_Append(d->ring, &payload, uint32_t(w->b[i].backPointer), &index) != 0) return outOfMemory(d);
    if (i == 0) *first = index;
  }
  return true;
}

bool outOfMemory(Decoder* d) {
  systemOf(d)->outOfMemory = 1;
  tos_SetError(&d->module.context, kDecoderErrorOutOfMemory);
  return false;
}

void idleStep(TosModule*, void**, unsigned) {}

bool permits(const Decoder* d, uintptr_t history, const GrammarNode* entry) {
  if (!entry || !(entry->word & kGrActiveBit)) return false;
  if (!history) return entry == d->grammar->start;
  return grgraph_IsSuccessor(reinterpret_cast<const GrammarNode*>(history), entry) != 0;
}

void collectWordEnds(WordHistoryStore* store, WordHistRecord* w, void* decoder) {
  Decoder* d = static_cast<Decoder*>(decoder);
  const uint32_t index = w->entry->word & kGrIndexMask;
  if (index >= d->entryCount) return;
  const bool result = (w->entry->word & kGrResultBit) != 0;
  for (uint32_t e = d->endStart[index]; e < d->endStart[index + 1]; ++e) {
    NodeRecord* r = recordOf(d->ends[e]);
    if (!r) continue;
    for (uint32_t k = 0; k < r->copies; ++k) {
      Copy* c = r->copy[k];
      int16_t* s = scoresOf(c);
      if (c->highest != r->last || s[r->last] >= kInactive) continue;
      if (!(c->flags & kCopyMayEnd) && !result) continue;
      if (!permits(d, c->history, w->entry)) continue;
      wordhist_Insert(store, w, c->history, s[r->last], backsOf(c, statesOf(r))[r->last]);
    }
  }
}

void releaseSearch(Decoder* d) {
  releaseList(d, d->list, d->listed);
  releaseList(d, d->next, d->nextCount);
  d->listed = d->nextCount = 0;
  d->bestNode = nullptr;
  fastallo_FreeAll(&d->pool);
  fastallo_Init(&d->pool, heapOf(d), uint16_t(graphblock::kPoolBlockBytes));
  if (d->history) wordhist_Clear(d->history);
}

void releasePaths(Decoder* d) {
  if (d->paths) pathlist_Destroy(d->paths);
  d->paths = nullptr;
  d->result.paths = NBestPathList{};
}

bool resetSearch(Decoder* d) {
  releaseSearch(d);
  releasePaths(d);
  decodermod::resetWindowSearch(d);
  d->parity = 0;
  const uint32_t n = std::clamp<uint32_t>(d->maxNBest, 1, kMaxCopies);
  d->minCopies = n;
  d->minExpansion = std::clamp<uint32_t>(d->maxNBest, 30, kMaxCopies);
  if (!d->root) return true;
  btring_Reset(d->ring);
  const BtWordEnd none{};
  uint32_t index = 0;
  if (btring_Append(d->ring, &none, kBtNoPredecessor, &index) != 0 || (!d->listCapacity && !growLists(d))) {
    d->failed = 1;
    return outOfMemory(d);
  }
  // The root's copy, of this reset's parity, waits for the first frame's update.
  Frame f{d};
  NodeRecord* r = attach(d, d->root);
  if (r && !keep(d, r)) detach(d, r);
  if (!r || !d->nextCount || !addCopy(f, r, 0, 0, index)) {
    releaseSearch(d);
    d->failed = 1;
    return outOfMemory(d);
  }
  std::swap(d->list, d->next);
  d->listed = d->nextCount;
  d->nextCount = 0;
  d->bestNode = d->root;
  return true;
}

bool searchFrame(Decoder* d, uint32_t flag) {
  d->parity ^= 1;
  decodermod::adaptWidthAndWindow(d, flag);
  if (btring_AddFrameMarker(d->ring) != 0) return outOfMemory(d);
  Frame f{d};
  f.expanding = true;
  expandWordEnds(f);
  f.expanding = false;
  if (f.failed) return false;
  const uint32_t listed = d->listed;
  uint32_t check = histprune_FirstCheck(d->width);
  bool pruned = false;
  for (uint32_t processed = 1; processed <= listed; ++processed) {
    step(f, d->list[processed - 1]);
    d->list[processed - 1] = nullptr;
    if (f.failed) {
      // The records not yet reached are still attached: let them go too.
      for (uint32_t i = processed; i < listed; ++i) detach(d, d->list[i]);
      d->listed = 0;
      return false;
    }
    if (f.live < check) continue;
    if (const uint32_t target = histprune_Target(f.live, processed, listed, d->width)) {
      prune(f, target);
      pruned = true;
    }
    check = histprune_NextCheck(f.live, d->width);
  }
  if (pruned) wordhist_Prune(d->history, d->window);
  std::swap(d->list, d->next);
  d->listed = d->nextCount;
  d->nextCount = 0;
  // Step 9: the word ends of the frame, carried on the third reference state.
  const uint32_t reference = d->referenceStates[2];
  const int32_t carry = reference < d->cacheStates ? stateScore(d, reference) : 0;
  wordhist_Step(d->history, carry, d->window, &collectWordEnds, d);
  WordHistStats stats{};
  wordhist_Stats(d->history, &stats);
  // The frame's best is the best word end when that beats every live copy;
  // the speech ends once it has also beaten every copy still searching long
  // enough (the copies the word-end expansion entered only continue it).
  const bool wordEndBest = stats.best < int16_t(kWordHistNone) && stats.best < f.best;
  const int32_t best = wordEndBest ? stats.best : f.best;
  d->endCounter = stats.best < int16_t(kWordHistNone) && stats.best < f.searchBest ? d->endCounter + 1 : 0;
  d->bestNode = f.bestNode;
  d->offset = best == INT32_MAX ? 0 : int16_t(std::clamp<int32_t>(best, INT16_MIN, INT16_MAX));
  return true;
}

}  // namespace graphdec

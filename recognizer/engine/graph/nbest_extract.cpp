// Spelling out the N best paths from the final and deviation queues.
#include <cstring>

#include "recognizer/engine/graph/graph_status.h"
#include "recognizer/engine/graph/history_node_store.h"
#include "recognizer/engine/graph/nbest_internal.h"
#include "recognizer/framework/ooc_algorithms.h"
#include "runtime/qx_heap.h"

namespace nbest {
namespace {

constexpr uint32_t kFirstWorkEntries = 100;

// Largest key first.
int compareFinals(const void* a, const void* b) {
  const uint16_t ka = static_cast<const FinalEntry*>(a)->key, kb = static_cast<const FinalEntry*>(b)->key;
  return ka > kb ? -1 : ka < kb ? 1 : 0;
}

// The collected path: element indices, last word first, and the queue of
// deviations offered on the way; a walker says how to walk back from an
// element and where a word ends.
struct Extraction {
  NBestBuilder* b;
  DeviationQueue deviations{};
  uint32_t* work = nullptr;  // element indices of the path being spelled, last word first
  uint32_t workCount = 0;
  uint32_t workCapacity = 0;
  uint16_t path = 0;  // index of the path being spelled

  bool append(uint32_t element) {
    if (workCount == workCapacity) {
      const uint32_t capacity = workCapacity ? 2 * workCapacity : kFirstWorkEntries;
      auto* grown = static_cast<uint32_t*>(heap_Realloc(b->heap, work, capacity * sizeof(uint32_t)));
      if (!grown) return false;
      work = grown;
      workCapacity = capacity;
    }
    work[workCount++] = element;
    return true;
  }

  void offer(uint16_t key, uint32_t element, uint16_t extra) {
    insertEvicting(deviations, Deviation{key, path, element, extra});
  }

  // The path record of the elements collected, in spoken order.
  template <class Walker>
  QxResult record(const Walker& walker, uint16_t key) {
    NBestPath* p = nullptr;
    const uint16_t words = uint16_t(workCount);
    if (int r = pathlist_NewPath(b->paths, words, &p)) return QxResult(r);
    uint32_t start = 0;
    for (uint32_t w = 0; w < words; ++w) {
      const uint32_t element = work[workCount - 1 - w];
      const uint32_t end = walker.endFrame(element);
      p->words[w] = NBestWord{element, 0, start, end};
      start = end;
    }
    p->score = int32_t(key);
    p->wordCount = words;
    return 0;
  }
};

// Paths over the backtrace ring: runs of elements hold a word end's
// alternatives, links lead back.
struct RingWalker {
  const NBestBuilder* b;

  uint16_t scoreOf(const void* element) const { return btring_PayloadU16(element, b->scoreOffset); }

  bool runContains(uint32_t element, uint32_t candidate) const {
    uint32_t first = 0, last = 0;
    return btring_Run(b->ring, element, &first, &last) == 0 && first <= candidate && candidate <= last;
  }

  // Walks back from x, offering the other members of every run met as
  // deviations; false when out of memory.
  bool spell(Extraction& out, uint32_t x, uint16_t key) const {
    while (x != 0) {
      uint32_t first = 0, last = 0;
      if (btring_Run(b->ring, x, &first, &last)) return true;
      if (b->mode == kNBestModeRuns) {
        x = first;
        void* e = nullptr;
        while (x <= last && (btring_Get(b->ring, x, &e), e == nullptr)) ++x;
        if (x == 0 || x > last) return true;
      }
      void* element = nullptr;
      btring_Get(b->ring, x, &element);
      if (!element) return true;
      const uint16_t s = scoreOf(element);
      for (uint32_t y = first; y <= last; ++y) {
        void* other = nullptr;
        if (y == x || (btring_Get(b->ring, y, &other), other == nullptr)) continue;
        const uint16_t sy = scoreOf(other);
        out.offer(b->mode == kNBestModeRuns ? uint16_t(key - s + sy) : uint16_t(sy + s + key), y, 0);
      }
      if (!out.append(x)) return false;
      if (btring_Predecessor(b->ring, x, &x)) return true;
    }
    return true;
  }

  // The words of `from` after the deviation, the deviation's element, then
  // the walk back from it.
  bool deviate(Extraction& out, const Deviation& d, const NBestPath* from) const {
    for (uint32_t w = from ? from->wordCount : 0; w-- > 0;) {
      const auto element = uint32_t(from->words[w].reference);
      if (runContains(element, d.element)) break;
      if (!out.append(element)) return false;
    }
    uint32_t before = 0;
    if (!out.append(d.element)) return false;
    return btring_Predecessor(b->ring, d.element, &before) != 0 || spell(out, before, d.key);
  }

  uint32_t endFrame(uint32_t element) const {
    uint32_t end = 0;
    btring_MarkerFrame(b->ring, element, &end);
    return end;
  }
};

// Paths over history nodes: a node's first predecessor continues the path,
// its others are the alternatives. Elements are the nodes' slot numbers.
struct NodeWalker {
  const HistoryNodeStore* store;

  const HistoryNode* node(uint32_t slot) const { return histstore_NodeAt(store, slot); }

  // At most one step per slot, so that predecessors that lead round in a
  // circle end the walk.
  bool spell(Extraction& out, const HistoryNode* n, uint16_t key) const {
    for (uint32_t steps = 0; n && steps < store->slots->used; ++steps) {
      uint16_t first = 0;
      HistoryNode* next = nullptr;
      histstore_GetPredecessor(n, 0, &first, &next);
      for (uint32_t i = 1; i < n->k; ++i) {
        uint16_t score = 0;
        HistoryNode* other = nullptr;
        histstore_GetPredecessor(n, i, &score, &other);
        if (other) out.offer(uint16_t(key + score - first), n->slot, uint16_t(i));
      }
      if (!out.append(n->slot)) return false;
      n = next;
    }
    return true;
  }
  bool spell(Extraction& out, uint32_t slot, uint16_t key) const { return spell(out, node(slot), key); }

  bool deviate(Extraction& out, const Deviation& d, const NBestPath* from) const {
    for (uint32_t w = from ? from->wordCount : 0; w-- > 0;) {
      const auto element = uint32_t(from->words[w].reference);
      if (element == d.element) break;
      if (!out.append(element)) return false;
    }
    const HistoryNode* n = node(d.element);
    if (!n) return true;  // no node in that slot any more: the path ends here
    if (!out.append(d.element)) return false;
    uint16_t score = 0;
    HistoryNode* taken = nullptr;
    histstore_GetPredecessor(n, d.extra, &score, &taken);
    return spell(out, taken, d.key);
  }

  uint32_t endFrame(uint32_t slot) const {
    const HistoryNode* n = node(slot);
    return n ? n->value32 : 0;
  }
};

template <class Walker>
QxResult extract(NBestBuilder* b, const Walker& walker) {
  if (!b->paths) return graphstatus::kInvalidArgument;
  FinalQueue& f = b->finals;
  ooc_QSort(f.entries, f.count, sizeof(FinalEntry), &compareFinals);
  f.sorted = 1;
  if (f.penalty)
    for (uint32_t i = 0; i + f.keepCount < f.count; ++i) f.entries[i].key = uint16_t(f.entries[i].key + f.penalty);
  Extraction x{b};
  if (!create(x.deviations, b->heap, b->n)) return graphstatus::kOutOfMemory;
  QxResult status = 0;
  while (x.path < b->n) {
    x.workCount = 0;
    uint16_t key = 0;
    bool fromFinal = f.count > 0;
    if (!empty(x.deviations) && fromFinal) fromFinal = f.entries[f.count - 1].key <= minimum(x.deviations).key;
    if (!fromFinal && empty(x.deviations)) break;
    bool ok = true;
    if (fromFinal) {
      // Finals win ties with deviations.
      const FinalEntry best = f.entries[--f.count];
      key = best.key;
      ok = walker.spell(x, best.element, key);
    } else {
      const Deviation d = minimum(x.deviations);
      removeMinimum(x.deviations);
      key = d.key;
      ok = walker.deviate(x, d, d.path < b->paths->count ? b->paths->paths[d.path] : nullptr);
    }
    if (!ok) {
      status = graphstatus::kOutOfMemory;
      break;
    }
    if ((status = x.record(walker, key))) break;
    ++x.path;
    shrink(x.deviations);
  }
  destroy(x.deviations, b->heap);
  heap_Free(b->heap, x.work);
  return status;
}

}  // namespace
}  // namespace nbest

extern "C" {

QxResult nbest_Extract(NBestBuilder* b) { return nbest::extract(b, nbest::RingWalker{b}); }

QxResult nbest_ExtractFromNodes(NBestBuilder* b, const HistoryNodeStore* store) {
  if (!store) return graphstatus::kInvalidArgument;
  return nbest::extract(b, nbest::NodeWalker{store});
}

}  // extern "C"

// The word-history store.
#include "recognizer/engine/graph/word_history.h"

#include <cstring>
#include <utility>

#include "recognizer/engine/graph/graph_blocks.h"
#include "recognizer/engine/graph/graph_status.h"
#include "recognizer/framework/ooc_algorithms.h"
#include "runtime/qx_heap.h"

namespace {

// Keeps up to K word histories, lowest score first, for each registered grammar entry and carries
// them from step to step. New histories go into a record's list A, list C holds those carried
// over, and merging the two gives B. A step first turns the merge into the new C and shifts its
// scores, then empties A for the collector to refill, then merges again to find the best score and
// drop records with nothing left. Dropped records wait on a spare list for reuse.
constexpr uint32_t kMaxRecords = 0xFFFF;

// One block holds the record and its three lists behind it; K = 4 gives room for 12 histories.
size_t recordBytes(uint32_t k) { return sizeof(WordHistRecord) + 3 * size_t(k) * sizeof(WordHistory); }

int16_t scoreAt(const WordHistory* list, uint16_t count, uint32_t i) {
  return i < count ? list[i].score : int16_t(kWordHistNone);
}

// B = the merge of A and C, at most K histories, each handle once; on equal
// scores C's history comes first.
void merge(WordHistRecord* r, uint16_t k) {
  uint32_t ia = 0, ic = 0;
  r->countB = 0;
  while (r->countB < k) {
    const int16_t sa = scoreAt(r->a, r->countA, ia), sc = scoreAt(r->c, r->countC, ic);
    if (sa == int16_t(kWordHistNone) && sc == int16_t(kWordHistNone)) break;
    // Both lists ascend, so a handle's first appearance has its best score and later ones are
    // skipped. With K = 3, A = x5 y8 and C = z5 x6, the picks are z5, x5, x6 (dropped, x is
    // present) and y8.
    const WordHistory& h = sc <= sa ? r->c[ic++] : r->a[ia++];
    bool present = false;
    for (uint32_t i = 0; i < r->countB && !present; ++i) present = r->b[i].handle == h.handle;
    if (!present) r->b[r->countB++] = h;
  }
}

void freeRecord(WordHistoryStore* s, WordHistRecord* r) {
  // The entry must be updated first, since its pointer field then becomes the link of the spare
  // list. The caller takes the record out of the store's array.
  r->entry->word &= ~kGrRegisteredBit;
  graphblock::give(&s->pool, r->extra, s->extraSize);
  r->entry = reinterpret_cast<GrammarNode*>(s->spare);
  s->spare = r;
}

void releaseSpares(WordHistoryStore* s) {
  while (WordHistRecord* r = s->spare) {
    s->spare = reinterpret_cast<WordHistRecord*>(r->entry);
    graphblock::give(&s->pool, r, recordBytes(s->k));
  }
}

WordHistRecord* takeRecord(WordHistoryStore* s) {
  WordHistRecord* r = s->spare;
  if (!r) return static_cast<WordHistRecord*>(graphblock::takeZeroed(&s->pool, recordBytes(s->k)));
  s->spare = reinterpret_cast<WordHistRecord*>(r->entry);
  // A spare still has its old counts, list pointers and link, so it is wiped to match a fresh
  // block.
  std::memset(r, 0, recordBytes(s->k));
  return r;
}

void sumCarried(WordHistoryStore* s) {
  uint32_t total = 0;
  for (uint32_t i = 0; i < s->count; ++i) total += s->records[i]->countC;
  s->total = uint16_t(total > 0xFFFF ? 0xFFFF : total);
}

// Reads B, so it means something only after a merge; Advance leaves B empty.
int16_t firstScore(const WordHistRecord* r) { return r->countB ? r->b[0].score : int16_t(kWordHistNone); }

// Records with successors first, then the lowest best score.
int compareForExpansion(const void* a, const void* b) {
  const auto* ra = *static_cast<WordHistRecord* const*>(a);
  const auto* rb = *static_cast<WordHistRecord* const*>(b);
  if (ra->hasSuccessors != rb->hasSuccessors) return ra->hasSuccessors ? -1 : 1;
  const int16_t sa = firstScore(ra), sb = firstScore(rb);
  return sa < sb ? -1 : sa > sb ? 1 : 0;
}

}  // namespace

extern "C" {

QxResult wordhist_Create(HeapHandle heap, void* context, WordHistoryStore** out) {
  *out = nullptr;
  auto* s = static_cast<WordHistoryStore*>(heap_Calloc(heap, 1, sizeof(WordHistoryStore)));
  if (!s) return graphstatus::kOutOfMemory;
  s->heap = heap;
  fastallo_Init(&s->pool, heap, graphblock::kPoolBlockBytes);
  s->context = context;
  s->k = kWordHistDefaultK;
  s->growStep = kWordHistGrowStep;
  s->best = int16_t(kWordHistNone);
  *out = s;
  return 0;
}

void wordhist_SetK(WordHistoryStore* store, uint16_t k) {
  if (k == store->k) return;
  // Records are sized by K: none may outlive it.
  wordhist_Clear(store);
  // Clear has just turned the live records into spares. They go back at the size they were taken
  // with, so K may change only after this.
  releaseSpares(store);
  heap_Free(store->heap, store->records);
  store->records = nullptr;
  store->capacity = 0;
  store->k = k;
}

void wordhist_SetExtraSize(WordHistoryStore* store, uint16_t bytes) {
  if (bytes == store->extraSize) return;
  // Extra blocks are sized by it: existing ones go back first.
  for (uint32_t i = 0; i < store->count; ++i) {
    graphblock::give(&store->pool, store->records[i]->extra, store->extraSize);
    store->records[i]->extra = nullptr;
  }
  store->extraSize = bytes;
}

QxResult wordhist_GetExtra(WordHistoryStore* store, WordHistRecord* record, void** out) {
  *out = nullptr;
  if (!record->extra && store->extraSize) {
    record->extra = graphblock::takeZeroed(&store->pool, store->extraSize);
    if (!record->extra) return graphstatus::kOutOfMemory;
  }
  *out = record->extra;
  return 0;
}

QxResult wordhist_Register(WordHistoryStore* store, GrammarNode* entry) {
  if (store->count == store->capacity) {
    if (store->capacity >= kMaxRecords) return graphstatus::kCountOverflow;
    uint32_t capacity = uint32_t(store->capacity) + store->growStep;
    if (capacity > kMaxRecords) capacity = kMaxRecords;
    void* grown = heap_Realloc(store->heap, store->records, capacity * sizeof(WordHistRecord*));
    // The old array stays in place when growing fails, so the store remains usable.
    if (!grown) return graphstatus::kOutOfMemory;
    store->records = static_cast<WordHistRecord**>(grown);
    store->capacity = uint16_t(capacity);
  }
  WordHistRecord* r = takeRecord(store);
  if (!r) return graphstatus::kOutOfMemory;
  auto* lists = reinterpret_cast<WordHistory*>(r + 1);
  r->entry = entry;
  // A new record has empty lists; unless a history is inserted, the next Update drops it.
  r->hasSuccessors = entry->successors ? 1 : 0;
  r->a = lists;
  r->b = lists + store->k;
  r->c = lists + 2 * store->k;
  entry->word |= kGrRegisteredBit;
  store->records[store->count++] = r;
  return 0;
}

// Answers 1 when list A changed, 0 when the history was no improvement: K better ones exist, or
// the handle is already there with a better score. On equal scores the newcomer goes first.
int wordhist_Insert(WordHistoryStore* store, WordHistRecord* r, uintptr_t handle, int16_t score,
                    uintptr_t backPointer) {
  const uint32_t k = store->k;
  WordHistory* a = r->a;
  // From the end over the histories scoring at least s, noting one with the handle.
  uint32_t at = r->countA;
  int32_t same = -1;
  while (at > 0 && a[at - 1].score >= score) {
    --at;
    if (a[at].handle == handle) same = int32_t(at);
  }
  if (at >= k) return 0;
  for (uint32_t i = 0; i < at; ++i)
    if (a[i].handle == handle) return 0;
  const bool full = r->countA >= k;
  // The slot to overwrite: the handle's older entry, else the worst of a full list, else the free
  // slot at the end. With K = 3 and x4 y6 z9, inserting z at 5 gives x4 z5 y6, while inserting w
  // at 5 gives x4 w5 y6 and z9 falls out.
  uint32_t top = same >= 0 ? uint32_t(same) : (full ? k - 1 : r->countA);
  for (uint32_t i = top; i > at; --i) a[i] = a[i - 1];
  a[at] = WordHistory{handle, backPointer, score};
  if (same < 0 && !full) ++r->countA;
  return 1;
}

void wordhist_Advance(WordHistoryStore* store, int32_t offset, int32_t window) {
  for (uint32_t i = 0; i < store->count; ++i) {
    WordHistRecord* r = store->records[i];
    merge(r, store->k);
    // The merged list becomes the carried one without copying, and the old C buffer serves the
    // next merge.
    std::swap(r->b, r->c);
    std::swap(r->countB, r->countC);
    if (offset) {
      for (uint32_t h = 0; h < r->countC; ++h) {
        int32_t moved = r->c[h].score + offset;
        // Scores ascend, so the first one beyond the window cuts off the rest. With offset -10 and
        // window 50, scores 10, 40, 90 become 0 and 30, and 80 is dropped. The sum is taken in 32
        // bits so that it cannot wrap before the test.
        if (moved > window) {
          r->countC = uint16_t(h);
          break;
        }
        if (moved < INT16_MIN) moved = INT16_MIN;
        r->c[h].score = int16_t(moved);
      }
    }
    r->countB = 0;
  }
  sumCarried(store);
}

void wordhist_Update(WordHistoryStore* store) {
  int16_t best = int16_t(kWordHistNone);
  for (uint32_t i = 0; i < store->count;) {
    WordHistRecord* r = store->records[i];
    merge(r, store->k);
    if (r->countB) {
      if (r->b[0].score < best) best = r->b[0].score;
      ++i;
      continue;
    }
    freeRecord(store, r);
    // The last record fills the gap and i stays put, so that the moved record is looked at too.
    // Record order is not kept.
    store->records[i] = store->records[--store->count];
  }
  store->best = best;
}

void wordhist_Step(WordHistoryStore* store, int32_t offset, int32_t window, WordHistCollect collect,
                   void* argument) {
  wordhist_Advance(store, offset, window);
  for (uint32_t i = 0; i < store->count; ++i) {
    // Advance has already folded A into C; left in place, its unshifted scores would be merged a
    // second time.
    store->records[i]->countA = 0;
    if (collect) collect(store, store->records[i], argument);
  }
  wordhist_Update(store);
}

void wordhist_Prune(WordHistoryStore* store, int32_t threshold) {
  for (uint32_t i = 0; i < store->count; ++i) {
    WordHistRecord* r = store->records[i];
    while (r->countC > 0 && r->c[r->countC - 1].score > threshold) --r->countC;
  }
  // The total counts the C lists, which have just been shortened.
  sumCarried(store);
}

void wordhist_SortForExpansion(WordHistoryStore* store, WordHistRecord*** outRecords, uint32_t* outExpandable,
                               uint32_t* outTotal) {
  // The order uses the best scores in B, so this belongs after Update. Records with successors end
  // up in front, which makes the index after the last of them their number.
  ooc_QSort(store->records, store->count, sizeof(WordHistRecord*), &compareForExpansion);
  uint32_t expandable = 0;
  for (uint32_t i = 0; i < store->count; ++i)
    if (store->records[i]->hasSuccessors) expandable = i + 1;
  *outRecords = store->records;
  *outExpandable = expandable;
  *outTotal = store->total;
}

// Hands out the store's own array: Register may move it, and Update and sorting reorder it.
void wordhist_List(WordHistoryStore* store, WordHistRecord*** outRecords, uint32_t* outCount) {
  *outRecords = store->records;
  *outCount = store->count;
}

void wordhist_Stats(const WordHistoryStore* store, WordHistStats* out) { *out = WordHistStats{store->best, store->total}; }

void wordhist_Clear(WordHistoryStore* store) {
  // Writes to each entry's word, so the grammar nodes must still exist here. The array and the
  // spares are kept for reuse.
  for (uint32_t i = 0; i < store->count; ++i) freeRecord(store, store->records[i]);
  store->count = 0;
  store->total = 0;
  store->best = int16_t(kWordHistNone);
}

void wordhist_Destroy(WordHistoryStore* store) {
  if (!store) return;
  wordhist_Clear(store);
  // Records go back while the pool still exists, and the store goes last because it holds the pool
  // and the heap handle.
  releaseSpares(store);
  heap_Free(store->heap, store->records);
  fastallo_FreeAll(&store->pool);
  heap_Free(store->heap, store);
}

}  // extern "C"

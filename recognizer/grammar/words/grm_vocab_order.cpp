// Searching and growing the sorted word lists, and copying records.
#include "recognizer/grammar/words/grm_vocab_order.h"
#include "recognizer/grammar/words/grm_words.h"

#include <cstring>

#include "runtime/qx_heap.h"

namespace grm {

namespace {

// A key of equal text sorts before any unique word, whatever the values. Among words 1, 4 and a
// unique 2, key 9 therefore belongs at position 2, ahead of the unique one.
int compareKey(const char16_t* text, uint32_t value, const GrmWord* w) {
  const int c = wideCompare(text, w->text);
  if (c != 0) return c;
  if (w->flags & kGrmWordUnique) return -1;
  return value < w->value ? -1 : value > w->value ? 1 : 0;
}

}  // namespace

// A binary search for the lower bound: on equality `hi` moves down, so of several words with equal
// keys the first is returned. An empty list gives 0. The list must already be in compareKey's
// order.
uint32_t searchPosition(GrmWord* const* words, uint32_t count, const char16_t* text, uint32_t value) {
  uint32_t lo = 0, hi = count;
  while (lo < hi) {
    const uint32_t mid = lo + (hi - lo) / 2;
    if (compareKey(text, value, words[mid]) > 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return lo;
}

uint32_t endOfText(GrmWord* const* words, uint32_t count, uint32_t from, const char16_t* text) {
  while (from < count && wideEqual(words[from]->text, text)) ++from;
  return from;
}

// The position is taken on trust: it must be at most the count and come from the same ordering, or
// later searches miss words.
bool insertWord(GrmHandle* g, GrmWord*** words, uint32_t* count, uint32_t* capacity, uint32_t at, GrmWord* word) {
  // Room is made before anything moves, since the shift below writes one entry past the current
  // end.
  if (!reserveOne(g, reinterpret_cast<void***>(words), *count, capacity, 10)) return false;
  std::memmove(*words + at + 1, *words + at, (*count - at) * sizeof(GrmWord*));
  (*words)[at] = word;
  ++*count;
  return true;
}

// The tag takes no part in the comparison. For size 0 the data pointers are not read.
bool sameRecord(const GrmPronRecord& a, const GrmPronRecord& b) {
  return a.kind == b.kind && a.size == b.size && (a.size == 0 || std::memcmp(a.data, b.data, a.size) == 0);
}

GrmPronRecord* copyRecords(GrmHandle* g, const GrmPronRecord* records, uint32_t count) {
  HeapHandle heap = heapOf(g);
  // At least one entry is allocated, so that null means failure even for zero records.
  auto* copy = static_cast<GrmPronRecord*>(heap_Calloc(heap, count ? count : 1, sizeof(GrmPronRecord)));
  if (!copy) return nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    // This also copies the caller's data pointer, which the next line replaces with the copy's own
    // block.
    copy[i] = records[i];
    copy[i].data = heap_Alloc(heap, records[i].size);
    if (!copy[i].data) {
      // Only the entries before i own data by now.
      for (uint32_t j = 0; j < i; ++j) heap_Free(heap, copy[j].data);
      heap_Free(heap, copy);
      return nullptr;
    }
    if (records[i].size) std::memcpy(copy[i].data, records[i].data, records[i].size);
  }
  // Counted after all copies have succeeded, so a failed copy leaves the revision as it was.
  for (uint32_t i = 0; i < count; ++i)
    if (records[i].kind == 4) ++g->revision;
  return copy;
}

// Leaves the revision alone; appendRecord adds that for words. The array may move, so pointers
// into it are stale after a success.
bool pushRecord(GrmHandle* g, GrmPronRecord** records, uint32_t* count, uint32_t kind, uint32_t tag,
                const void* data, uint32_t size) {
  HeapHandle heap = heapOf(g);
  // The data block is obtained before the array grows, so either failure leaves the count and the
  // existing records unchanged.
  void* bytes = heap_Alloc(heap, size);
  if (!bytes) return false;
  auto* grown = static_cast<GrmPronRecord*>(heap_Realloc(heap, *records, (*count + 1) * sizeof(GrmPronRecord)));
  if (!grown) {
    heap_Free(heap, bytes);
    return false;
  }
  if (size) std::memcpy(bytes, data, size);
  grown[(*count)++] = {kind, tag, size, bytes};
  *records = grown;
  return true;
}

bool appendRecord(GrmHandle* g, GrmWord* word, uint32_t kind, uint32_t tag, const void* data, uint32_t size) {
  if (!pushRecord(g, &word->records, &word->recordCount, kind, tag, data, size)) return false;
  if (kind == 4) ++g->revision;
  return true;
}

// The emptied record keeps its place in the array, and the count is not changed here.
void clearRecord(GrmHandle* g, GrmPronRecord* record) {
  heap_Free(heapOf(g), record->data);
  *record = {};
}

// Neither the word lists nor the nodes are touched, so the caller must first unlink the word from
// both.
void freeWord(GrmHandle* g, GrmWord* word) {
  if (!word) return;
  for (uint32_t i = 0; i < word->recordCount; ++i) heap_Free(heapOf(g), word->records[i].data);
  heap_Free(heapOf(g), word->records);
  heap_Free(heapOf(g), word->text);
  heap_Free(heapOf(g), word);
}

void pronunciationsChanged(GrmWord* word) { word->flags |= kGrmWordPending; }

}  // namespace grm

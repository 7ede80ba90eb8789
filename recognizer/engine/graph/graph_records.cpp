// Fixed arrays and counted records of the grammar graph's module.
#include "recognizer/engine/graph/graph_records.h"

#include <cstring>

#include "recognizer/engine/graph/graph_blocks.h"
#include "recognizer/engine/graph/graph_status.h"
#include "runtime/qx_heap.h"

namespace {

// Provides zeroed heap arrays, growable node lists from the graph's pool, and the flat form in
// which such lists are saved. A list's block is sized by its count, so growing allocates anew,
// copies and gives the old block back, and freeing relies on the count being unchanged. A null
// list is treated as empty throughout.
constexpr uint32_t kMaxItems = 0xFFFF;
constexpr uint32_t kEmptyItem = 0xFFFFFFFF;

size_t recordBytes(uint32_t n) { return sizeof(SeqRecord) + size_t(n) * sizeof(GrammarNode*); }

uint32_t countOf(const SeqRecord* r) { return r ? r->count : 0; }

}  // namespace

extern "C" {

QxResult fixarray_Init(FixArray* array, HeapHandle heap, uint32_t count, uint32_t itemBytes) {
  *array = FixArray{heap, 0, itemBytes, nullptr};
  // The product is taken in 64 bits, since 65536 items of 65536 bytes would come out as 0 in 32.
  const uint64_t bytes = uint64_t(count) * itemBytes;
  if (bytes > 0xFFFFFFFFu) return graphstatus::kOutOfMemory;
  if (bytes) {
    array->data = heap_Calloc(heap, 1, size_t(bytes));
    if (!array->data) return graphstatus::kOutOfMemory;
  }
  // The count is set only once the block exists, so a failed call leaves an empty array.
  array->count = count;
  return 0;
}

void fixarray_Free(FixArray* array) {
  heap_Free(array->heap, array->data);
  array->data = nullptr;
  array->count = 0;
}

QxResult seqrec_Grow(GrammarGraph* graph, SeqRecord** record, uint32_t n) {
  const uint32_t old = countOf(*record);
  // The count is a u16; the check comes before the allocation, so a refusal leaves the record
  // untouched.
  if (n > kMaxItems - old) return graphstatus::kCountOverflow;
  auto* grown = static_cast<SeqRecord*>(graphblock::takeZeroed(&graph->pool, recordBytes(old + n)));
  if (!grown) return graphstatus::kOutOfMemory;
  if (*record) {
    std::memcpy(grown->items, (*record)->items, old * sizeof(GrammarNode*));
    seqrec_Free(graph, *record);
  }
  grown->count = uint16_t(old + n);
  *record = grown;
  return 0;
}

QxResult seqrec_Append(GrammarGraph* graph, SeqRecord** record, GrammarNode* node) {
  if (QxResult r = seqrec_Grow(graph, record, 1)) return r;
  (*record)->items[(*record)->count - 1] = node;
  return 0;
}

void seqrec_Free(GrammarGraph* graph, SeqRecord* record) {
  if (record) graphblock::give(&graph->pool, record, recordBytes(record->count));
}

// Called once with a null buffer for the size and again to write. The buffer's length is not
// checked, so it must hold *outSize bytes. A record of 2 nodes followed by a null record takes (4
// + 8) + 4 = 16 bytes.
QxResult grgraph_WriteSequences(const SeqRecord* const* records, uint32_t count, void* buffer, uint32_t* outSize) {
  uint64_t size = 0;
  for (uint32_t i = 0; i < count; ++i) size += 4 + 4 * uint64_t(countOf(records[i]));
  if (size > 0xFFFFFFFFu) return graphstatus::kCountOverflow;
  *outSize = uint32_t(size);
  if (!buffer) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  for (uint32_t i = 0; i < count; ++i) {
    const uint16_t head[2] = {uint16_t(countOf(records[i])), 0};
    std::memcpy(out, head, 4);
    out += 4;
    for (uint32_t k = 0; k < countOf(records[i]); ++k, out += 4) {
      const GrammarNode* n = records[i]->items[k];
      const uint32_t index = n ? n->word & kGrIndexMask : kEmptyItem;
      std::memcpy(out, &index, 4);
    }
  }
  return 0;
}

}  // extern "C"

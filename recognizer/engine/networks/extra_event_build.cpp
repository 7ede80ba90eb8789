// The extra-event graph: the items of one list of the extra-event blob, each
// bracketed with the bracketing unit and expanded into a chain of model
// states, between the blob's boundary state at either end.
//
// Blob (kind 0x2001, docs/formats.md): the unit pool from byte 48 (word 7
// units), then a table of four words {list number L, boundary state, entry
// cost, initial score}, then the list table: u32 bounds; list L's items are
// the pool ranges between the consecutive bounds at list-table positions
// table[L] to table[L + 1].
#include <cstring>

#include "recognizer/engine/networks/net_build_internal.h"

namespace {

using netbuild::ItemUnits;
using netbuild::Language;

struct BlobList {
  uint32_t list;
  uint32_t boundary;
  int32_t entryCost;
  int32_t initialScore;
  const uint16_t* pool;
  const uint32_t* bounds;  // K + 1 pool positions
  uint32_t items;          // K
};

uint32_t word(const void* at, uint32_t w) {
  uint32_t v;
  std::memcpy(&v, static_cast<const uint8_t*>(at) + 4 * w, 4);
  return v;
}

// Reads the list the graph is built from, checking every bound against the
// blob's length and the pool.
bool readList(const BlobAccessor* blob, BlobList* out) {
  if (!blob || !blob->blob || !blob->address[0](blob)) return false;
  const auto* begin = static_cast<const uint8_t*>(blob->blob);
  const auto* head = static_cast<const uint8_t*>(blob->address[0](blob));
  const auto* table = static_cast<const uint8_t*>(blob->address[1](blob));
  const uint64_t tableWords = (blob->length - uint64_t(table - begin)) / 4;
  out->list = word(head, 0);
  out->boundary = word(head, 1);
  out->entryCost = int32_t(word(head, 2));
  out->initialScore = int32_t(word(head, 3));
  if (uint64_t(out->list) + 1 >= tableWords) return false;
  const uint32_t first = word(table, out->list), last = word(table, out->list + 1);
  if (first > last || last >= tableWords) return false;
  const auto* bounds = reinterpret_cast<const uint32_t*>(table) + first;
  const uint32_t poolLength = blob->word[5](blob);
  for (uint32_t i = 0; i <= last - first; ++i) {
    if (bounds[i] > poolLength || (i > 0 && bounds[i] < bounds[i - 1])) return false;
  }
  out->pool = static_cast<const uint16_t*>(blob->address[2](blob));
  out->bounds = bounds;
  out->items = last - first;
  return true;
}

ItemUnits unitsOf(const BlobList& l, uint32_t i) {
  return {l.pool + l.bounds[i], l.bounds[i + 1] - l.bounds[i], true};
}

bool stateFits(const Language& lang, uint32_t state) { return state <= 0xFFFF && state < lang.stateCount; }

bool build(RecognizerInstance* in, const BlobList& list, const Language& lang) {
  auto* g = static_cast<ExtraEventGraph*>(netbuild::allocateZeroed(in, 1, sizeof(ExtraEventGraph)));
  if (!g) return false;
  in->extraEventGraph = g;
  const uint32_t pad = netbuild::padUnit(in, lang);
  // The chains are sized by a counting expansion; node positions are u16.
  uint64_t total = 0;
  for (uint32_t i = 0; i < list.items; ++i) total += netbuild::expandItem(lang, unitsOf(list, i), pad, nullptr, 0);
  if (total + 2 > 0xFFFF) return false;
  g->bounds = static_cast<uint16_t*>(netbuild::allocate(in, (size_t(list.items) + 2) * sizeof(uint16_t)));
  g->states = static_cast<uint16_t*>(netbuild::allocate(in, size_t(total + 2) * sizeof(uint16_t)));
  if (!g->bounds || !g->states) return false;
  g->bounds[0] = 0;
  g->states[0] = uint16_t(list.boundary);
  uint32_t at = 1;
  for (uint32_t i = 0; i < list.items; ++i) {
    g->bounds[i + 1] = uint16_t(at);
    const uint32_t room = uint32_t(total + 1 - at);
    const uint32_t n = netbuild::expandItem(lang, unitsOf(list, i), pad, g->states + at, room);
    if (n > room) return false;  // the expansion must repeat its count
    at += n;
  }
  for (uint32_t s = 1; s < at; ++s) {
    if (!stateFits(lang, g->states[s])) return false;
  }
  g->states[at] = uint16_t(list.boundary);
  g->bounds[list.items + 1] = uint16_t(at);
  g->chainCount = list.items;
  g->entryCost = list.entryCost;
  g->initialScore = list.initialScore;
  g->nodeCount = uint32_t(total + 2);
  return true;
}

}  // namespace

extern "C" {

uint32_t asrspill_BuildExtraEventGraph(RecognizerInstance* in) {
  asrspill_FreeExtraEventGraph(in);
  BlobList list;
  Language lang;
  if (!readList(in->extraEventAccessor, &list) || !netbuild::readLanguage(in->langData, &lang)) return 1;
  if (!stateFits(lang, list.boundary)) return 1;
  if (build(in, list, lang)) return 0;
  asrspill_FreeExtraEventGraph(in);
  return 1;
}

void asrspill_FreeExtraEventGraph(RecognizerInstance* in) {
  ExtraEventGraph* g = in->extraEventGraph;
  if (!g) return;
  heap_Free(in->heap, g->states);
  heap_Free(in->heap, g->bounds);
  heap_Free(in->heap, g);
  in->extraEventGraph = nullptr;
}

}  // extern "C"

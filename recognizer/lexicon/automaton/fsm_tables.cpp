// The automaton's constants and its first-character table.
#include "recognizer/lexicon/automaton/fsm_internal.h"

namespace {

using fsm::fail;

constexpr uint32_t kVersionWideFirstField = 0x20100;  // 2.1.0
constexpr uint32_t kCounts32 = 1, kCounts16 = 2;
constexpr uint32_t kMaxShift = 16, kMaxAddressWidth = 24;

EHashTableFirstNode* firstNode(void* object) { return static_cast<EHashTableFirstNode*>(object); }

uint16_t character(const EHashTableFirstNode* s, uint32_t i) { return fsm::u16(s->characters + i * 2); }
uint32_t startOf(const EHashTableFirstNode* s, uint32_t i) { return fsm::u32(s->starts + i * 4); }
// The width code is not a byte count: 1 selects 32-bit counts and 2 selects 16-bit ones.
uint32_t countOf(const EHashTableFirstNode* s, uint32_t i) {
  return s->valueWidth == kCounts32 ? fsm::u32(s->counts + i * 4) : fsm::u16(s->counts + i * 2);
}

QxResult readTable(EHashTableFirstNode* s, BinBlockReader* reader) {
  const uint8_t *entries = nullptr, *starts = nullptr, *counts = nullptr;
  uint32_t entriesSize = 0, startsSize = 0, countsSize = 0;
  // The minimum sizes, 2 here and 4 for the counts, cover the leading count and width fields, so
  // the subtractions in the size check cannot wrap.
  QxResult r = fsm::chunk(reader, kFsmChunkEntries, 2, &entries, &entriesSize);
  if (r == 0) r = fsm::chunk(reader, kFsmChunkStarts, 0, &starts, &startsSize);
  if (r == 0) r = fsm::chunk(reader, kFsmChunkCounts, 4, &counts, &countsSize);
  if (r != 0) return r;
  const uint32_t n = fsm::u16(entries), width = fsm::u32(counts);
  const uint32_t countBytes = width == kCounts32 ? 4 : 2;
  // For 100 characters with 16-bit counts, the chunks must hold at least 202, 400 and 204 bytes.
  if ((width != kCounts32 && width != kCounts16) || uint64_t(n) * 2 > entriesSize - 2 ||
      uint64_t(n) * 4 > startsSize || uint64_t(n) * countBytes > countsSize - 4)
    return fail(fsm::kErrBadData);
  s->count = n;
  s->characters = entries + 2;
  s->starts = starts;
  s->valueWidth = width;
  s->counts = counts + 4;
  // Sorted, each character once: the search relies on it.
  for (uint32_t i = 1; i < n; ++i) {
    if (character(s, i - 1) >= character(s, i)) return fail(fsm::kErrBadData);
  }
  return 0;
}

}  // namespace

extern "C" {

constexpr HeapObjectClass FSMConstants_Class = {{sizeof(FSMConstants), &HeapObject_Class.desc, "FSMConstants"},
                                                ooc::kHeapObjectSlots};
constexpr HeapObjectClass EHashTable_Class = {{sizeof(EHashTable), &HeapObject_Class.desc, "EHashTable"},
                                              ooc::kHeapObjectSlots};
constexpr HeapObjectClass EHashTableFirstNode_Class = {
    {sizeof(EHashTableFirstNode), &EHashTable_Class.desc, "EHashTableFirstNode"}, ooc::kHeapObjectSlots};

QxResult FSMConstants_Con(void* object, const void* payload, uint32_t size, uint32_t version) {
  const QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  ooc::setClass(object, &FSMConstants_Class);
  auto* s = static_cast<FSMConstants*>(object);
  const auto* p = static_cast<const uint8_t*>(payload);
  const uint32_t firstBytes = version >= kVersionWideFirstField ? 2 : 1;
  // The shortest payload is 9 bytes, or 10 with the wide field: 3 for nodeCount, 1 or 2 for
  // firstCount, and 5 for the terminal, shift, address width and threshold.
  if (!p || size < 3 + firstBytes + 5) return fail(fsm::kErrBadData);
  // Stored high byte first, unlike the fields read through u16: bytes 1, 2, 3 give 66051.
  s->nodeCount = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  s->firstCount = firstBytes == 2 ? fsm::u16(p + 3) : p[3];
  p += 3 + firstBytes;
  s->terminal = fsm::u16(p);
  s->shift = p[2];
  s->addressWidth = p[3];
  s->threshold = p[4];
  // The shift limit keeps shifts by it below the 32-bit width. Since nodeCount has 24 bits, 24
  // address bits reach every node, and a width of zero would read no bits and give node 0 each
  // time.
  if (s->shift > kMaxShift || s->addressWidth == 0 || s->addressWidth > kMaxAddressWidth)
    return fail(fsm::kErrBadData);
  return 0;
}

// The constants are only referenced, not owned. EHashTableFSM_Con passes null and fills the
// pointer in once its block has been read.
QxResult EHashTable_Con(void* object, const FSMConstants* constants) {
  const QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  ooc::setClass(object, &EHashTable_Class);
  static_cast<EHashTable*>(object)->constants = constants;
  return 0;
}

QxResult EHashTableFirstNode_Con(void* object, const FSMConstants* constants, const void* block, uint32_t size) {
  QxResult r = EHashTable_Con(object, constants);
  if (r != 0) return r;
  ooc::setClass(object, &EHashTableFirstNode_Class);
  EHashTableFirstNode* s = firstNode(object);
  // An empty table is set up before anything can fail, so lookups on a table whose block was
  // refused find nothing.
  s->count = 0;
  s->characters = s->starts = s->counts = nullptr;
  s->valueWidth = kCounts32;
  BinBlockReader* reader = nullptr;
  if ((r = fsm::openBlock(block, size, kFsmFirstNodeBlockType, &reader)) != 0) return r;
  r = readTable(s, reader);
  HeapObject__Delete(reader);
  // readTable fills in the fields before it checks the order, so a badly sorted table must be
  // emptied again here.
  if (r != 0) s->count = 0;
  return r;
}

// Binary search for the first character not below c. The base is the sum of the counts before it:
// with counts 5, 3, 7, the third character has base 8.
int EHashTableFirstNode_Find(void* object, uint16_t c, uint32_t* base, uint32_t* start) {
  const EHashTableFirstNode* s = firstNode(object);
  uint32_t low = 0, high = s->count;
  while (low < high) {
    const uint32_t mid = low + (high - low) / 2;
    if (character(s, mid) < c) low = mid + 1;
    else high = mid;
  }
  // The end test must come first, since low equals count when c is above every character and there
  // is no entry to read.
  if (low == s->count || character(s, low) != c) return 0;
  uint32_t sum = 0;
  for (uint32_t i = 0; i < low; ++i) sum += countOf(s, i);
  *base = sum;
  *start = startOf(s, low);
  return 1;
}

// The reverse of Find: it takes counts off the index until the remainder fits. With counts 5, 3,
// 7, index 9 gives the third character and rest 1. Entries with a zero count are passed over.
int EHashTableFirstNode_FromIndex(void* object, uint32_t index, uint16_t* c, uint32_t* rest, uint32_t* start) {
  const EHashTableFirstNode* s = firstNode(object);
  for (uint32_t i = 0; i < s->count; ++i) {
    const uint32_t n = countOf(s, i);
    if (index < n) {
      *c = character(s, i);
      *rest = index;
      *start = startOf(s, i);
      return 1;
    }
    index -= n;
  }
  // The index is at or past the total of the counts; the outputs are left unwritten.
  return 0;
}

}  // extern "C"

// The Huffman decoders of the automaton: decoding trees of 8-bit or 16-bit
// entries, their packed leaf tables, and the decoder built from a Huffman
// block that reads its codes out of a bit map.
#include "recognizer/lexicon/automaton/fsm_internal.h"

namespace {

using fsm::fail;

// The entry taken on bit 1 is stored first in each node's pair, so the side index is the reverse
// of the bit.
enum : uint32_t { kOne = 0, kZero = 1 };

ETree* tree(void* object) { return static_cast<ETree*>(object); }
const ETree* tree(const void* object) { return static_cast<const ETree*>(object); }
const ETreeClass* treeClass(const void* object) { return ooc::classAs<ETreeClass>(object); }
uint32_t entry(const void* object, uint32_t node, uint32_t side) { return treeClass(object)->Entry(object, node, side); }
// A leaf holds the marker in its kOne entry, which leaves the kZero entry free for the leaf index.
bool isLeaf(const void* object, uint32_t node) { return entry(object, node, kOne) == treeClass(object)->leafMarker; }

uint32_t Entry08(const void* object, uint32_t node, uint32_t side) { return tree(object)->nodes[node * 2 + side]; }
// Entries are two bytes wide: node 3, side 1 is entry 7, at byte 14.
uint32_t Entry16(const void* object, uint32_t node, uint32_t side) {
  return fsm::u16(tree(object)->nodes + (node * 2 + side) * 2);
}

const ELeaf* leaf(const void* object) { return static_cast<const ELeaf*>(object); }

// Value `index` of a table packed in units of `unitBits` bits, least
// significant bit first inside each unit and units in order.
template <uint32_t UnitBits>
uint32_t packedValue(const void* object, uint32_t index) {
  // The index is not checked against count here. Decoding relies on ETree_Con having compared each
  // leaf index with the table's size.
  const ELeaf* s = leaf(object);
  uint32_t v = 0;
  // Widened before multiplying so that a large index cannot wrap. With 5 bits per value, value 3
  // covers bits 15 to 19; in 8-bit units that is bit 7 of byte 1, then bits 0 to 3 of byte 2.
  const uint64_t first = uint64_t(index) * s->bitsPerValue;
  for (uint32_t i = 0; i < s->bitsPerValue; ++i) {
    const uint64_t bit = first + i;
    // The division must come before the doubling to land on a unit's first byte: bit 35 lies in
    // unit 2, at byte 4.
    const uint32_t unit = UnitBits == 8 ? s->packed[bit / 8] : fsm::u16(s->packed + bit / 16 * 2);
    v |= (unit >> (bit % UnitBits) & 1u) << i;
  }
  return v;
}

EHuffman* huffman(void* object) { return static_cast<EHuffman*>(object); }

// The tree and the leaf table of a Huffman block, as sub-objects.
QxResult readDecoder(EHuffman* s, BinBlockReader* reader) {
  const uint8_t* nodes = nullptr;
  const uint8_t* values = nullptr;
  uint32_t nodesSize = 0, valuesSize = 0;
  // The minimum of 4 covers the count and width fields read below and keeps nodesSize - 4 from
  // wrapping; the 2 for the leaves does the same for the bits-per-value field.
  QxResult r = fsm::chunk(reader, kFsmChunkTree, 4, &nodes, &nodesSize);
  if (r == 0) r = fsm::chunk(reader, kFsmChunkLeaves, 2, &values, &valuesSize);
  if (r != 0) return r;
  const uint32_t count = fsm::u16(nodes), width = fsm::u16(nodes + 2);
  if (width != 8 && width != 16) return fail(fsm::kErrBadData);
  // Each node has two entries, so 10 nodes of width 16 need 40 bytes after the header.
  if (uint64_t(count) * 2 * (width / 8) > nodesSize - 4) return fail(fsm::kErrBadData);
  // Each sub-object is constructed as soon as it is allocated, so Term can
  // delete whatever is there.
  const bool narrow = width == 8;
  // The leaf table comes first because ETree_Con checks leaf indexes against its count.
  if (!(s->leaves = fsm::allocate<ELeaf>())) return fail(fsm::kErrOutOfMemory);
  if ((r = ELeaf_Con(s->leaves, narrow ? &ELeaf08_Class : &ELeaf16_Class, values + 2, valuesSize - 2,
                     fsm::u16(values))) != 0)
    return r;
  if (!(s->tree = fsm::allocate<ETree>())) return fail(fsm::kErrOutOfMemory);
  return ETree_Con(s->tree, narrow ? &ETree08_Class : &ETree16_Class, nodes + 4, count, s->leaves->count);
}

}  // namespace

extern "C" {

constexpr ETreeClass ETree08_Class = {{sizeof(ETree), &HeapObject_Class.desc, "ETree08"}, ooc::kHeapObjectSlots,
                                      Entry08, 255};
constexpr ETreeClass ETree16_Class = {{sizeof(ETree), &HeapObject_Class.desc, "ETree16"}, ooc::kHeapObjectSlots,
                                      Entry16, 65535};
constexpr ELeafClass ELeaf08_Class = {{sizeof(ELeaf), &HeapObject_Class.desc, "ELeaf08"}, ooc::kHeapObjectSlots,
                                      packedValue<8>};
constexpr ELeafClass ELeaf16_Class = {{sizeof(ELeaf), &HeapObject_Class.desc, "ELeaf16"}, ooc::kHeapObjectSlots,
                                      packedValue<16>};
constexpr HeapObjectClass EHuffman_Class = {{sizeof(EHuffman), &HeapObject_Class.desc, "EHuffman"},
                                            ooc::heapSlotsWithTerm(EHuffman_Term)};
constexpr HeapObjectClass EHuffmanBitmap_Class = {
    {sizeof(EHuffmanBitmap), &EHuffman_Class.desc, "EHuffmanBitmap"}, ooc::heapSlotsWithTerm(EHuffman_Term)};

// Keeps the nodes pointer without copying, so that memory must outlive the tree. The checks here
// let the stepping methods index nodes without testing bounds.
QxResult ETree_Con(void* object, const ETreeClass* cls, const void* nodes, uint32_t count, uint32_t leafCount) {
  const QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  ooc::setClass(object, cls);
  ETree* s = tree(object);
  s->nodes = static_cast<const uint8_t*>(nodes);
  s->current = 0;
  s->lastNode = count == 0 ? 0 : count - 1;
  // Node numbers must stay below the marker; every child a node, every
  // leaf index a value of the table.
  if (count == 0 || count > cls->leafMarker) return fail(fsm::kErrBadData);
  for (uint32_t n = 0; n < count; ++n) {
    const uint32_t one = entry(object, n, kOne), zero = entry(object, n, kZero);
    // This bounds the links but does not rule out a loop among nodes; EHuffmanBitmap_Decode limits
    // its steps for that reason.
    const bool ok = one == cls->leafMarker ? zero < leafCount : one < count && zero < count;
    if (!ok) return fail(fsm::kErrBadData);
  }
  return 0;
}

void ETree_Reset(void* object) { tree(object)->current = 0; }
int ETree_AtLeaf(const void* object) { return isLeaf(object, tree(object)->current) ? 1 : 0; }
uint32_t ETree_LeafIndex(const void* object) { return entry(object, tree(object)->current, kZero); }
// Call only when ETree_AtLeaf is 0. At a leaf the entries are the marker and a leaf index, and
// either would be taken for a node number.
void ETree_Step(void* object, uint32_t bit) {
  tree(object)->current = entry(object, tree(object)->current, bit ? kOne : kZero);
}

QxResult ELeaf_Con(void* object, const ELeafClass* cls, const void* packed, uint32_t bytes, uint32_t bitsPerValue) {
  const QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  ooc::setClass(object, cls);
  auto* s = static_cast<ELeaf*>(object);
  s->packed = static_cast<const uint8_t*>(packed);
  s->bitsPerValue = bitsPerValue;
  // Whole units only: a 16-bit table ignores an odd last byte.
  const uint64_t bits = cls == &ELeaf16_Class ? uint64_t(bytes / 2) * 16 : uint64_t(bytes) * 8;
  // packedValue assembles a value in 32 bits, and a width of zero would divide by zero below.
  if (bitsPerValue == 0 || bitsPerValue > 32) {
    s->count = 0;
    return fail(fsm::kErrBadData);
  }
  // Leftover bits that do not fill a value are dropped: 7 bytes at 5 bits per value give 11 values
  // in an 8-bit table, but 9 in a 16-bit one, which uses only 48 bits.
  s->count = uint32_t(bits / bitsPerValue);
  return 0;
}

uint32_t ELeaf_Value(const void* object, uint32_t index) { return ooc::classAs<ELeafClass>(object)->Value(object, index); }

QxResult EHuffman_Con(void* object, const void* block, uint32_t size) {
  QxResult r = HeapObject_Con(object);
  if (r != 0) return r;
  ooc::setClass(object, &EHuffman_Class);
  EHuffman* s = huffman(object);
  // Both are cleared before the block is opened, because EHuffman_Term deletes whatever is not
  // null, even after a failed construction.
  s->tree = nullptr;
  s->leaves = nullptr;
  BinBlockReader* reader = nullptr;
  if ((r = fsm::openBlock(block, size, kFsmHuffmanBlockType, &reader)) != 0) return r;
  r = readDecoder(s, reader);
  // The reader goes on success and failure alike, while the tree and leaf table keep their payload
  // pointers.
  HeapObject__Delete(reader);
  return r;
}

QxResult EHuffman_Term(void* object) {
  EHuffman* s = huffman(object);
  if (s->tree) HeapObject__Delete(s->tree);
  if (s->leaves) HeapObject__Delete(s->leaves);
  s->tree = nullptr;
  s->leaves = nullptr;
  return HeapObject_Term(object);
}

QxResult EHuffmanBitmap_Con(void* object, const void* block, uint32_t size) {
  const QxResult r = EHuffman_Con(object, block, size);
  ooc::setClass(object, &EHuffmanBitmap_Class);
  return r;
}

// Walks from the root to a leaf, one stream bit per step, then looks up the symbol. The walk's
// place is kept in the tree itself, so two decodes must not run on one decoder at the same time.
// If the root is a leaf, no bits are read.
QxResult EHuffmanBitmap_Decode(void* object, void* bitmap, uint32_t* symbol) {
  ETree* t = huffman(object)->tree;
  ETree_Reset(t);
  const uint32_t start = EBitMap_GetPosition(bitmap);
  // A path longer than the tree's nodes would be a cycle.
  for (uint32_t steps = 0; !ETree_AtLeaf(t); ++steps) {
    uint32_t bit = 0;
    QxResult r = steps > t->lastNode ? fail(fsm::kErrBadData) : EBitMap_ReadBit(bitmap, &bit);
    if (r != 0) {
      // A failed decode puts the bit map back where the code began, so no bits are consumed, and
      // *symbol is not written.
      EBitMap_SetPosition(bitmap, start);
      return r;
    }
    ETree_Step(t, bit);
  }
  *symbol = ELeaf_Value(huffman(object)->leaves, ETree_LeafIndex(t));
  return 0;
}

}  // extern "C"

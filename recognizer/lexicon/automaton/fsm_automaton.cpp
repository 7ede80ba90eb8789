// EHashTableFSM: the automaton from its block, and the word lookup that
// walks its nodes through the arc bit stream.
#include "recognizer/lexicon/automaton/fsm_internal.h"

namespace {

using fsm::fail;

constexpr uint32_t kMaxArcs = 0x10000;  // labels are 16-bit and strictly rising

EHashTableFSM* self(void* object) { return static_cast<EHashTableFSM*>(object); }

struct DecoderChunk {
  uint32_t id;
  uint32_t slot;
};
constexpr DecoderChunk kDecoderChunks[] = {{kFsmChunkArcCount, kFsmArcCount},
                                           {kFsmChunkFirstLabel, kFsmFirstLabel},
                                           {kFsmChunkLabelStep, kFsmLabelStep},
                                           {kFsmChunkWeight, kFsmWeight},
                                           {kFsmChunkTarget, kFsmTarget}};

// A sub-object of type T built by `construct`; out of memory when it cannot
// be allocated. It is kept even when its construction fails, so Term
// deletes it.
template <class T, class Construct>
QxResult build(T** field, Construct construct) {
  *field = fsm::allocate<T>();
  if (!*field) return fail(fsm::kErrOutOfMemory);
  const QxResult r = construct(*field);
  if (r != 0) {
    HeapObject__Delete(*field);
    *field = nullptr;
  }
  return r;
}

QxResult readAutomaton(EHashTableFSM* s, BinBlockReader* reader) {
  const uint32_t version = BinBlockReader_GetVersion(reader);
  const uint8_t* p = nullptr;
  uint32_t size = 0;
  QxResult r = fsm::chunk(reader, kFsmChunkConstants, 0, &p, &size);
  if (r == 0) r = build(&s->constants, [&](FSMConstants* c) { return FSMConstants_Con(c, p, size, version); });
  if (r == 0) r = fsm::chunk(reader, kFsmChunkFirstNode, 0, &p, &size);
  if (r == 0) {
    r = build(&s->firstNode,
              [&](EHashTableFirstNode* f) { return EHashTableFirstNode_Con(f, s->constants, p, size); });
  }
  if (r == 0) r = fsm::chunk(reader, kFsmChunkBits, 0, &p, &size);
  if (r == 0 && uint64_t(size) * 8 > 0xFFFFFFFFu) r = fail(fsm::kErrBadData);
  if (r == 0) r = build(&s->bits, [&](EBitMap* b) { return EBitMap_Con(b, p, size * 8); });
  for (const DecoderChunk& d : kDecoderChunks) {
    if (r == 0) r = fsm::chunk(reader, d.id, 0, &p, &size);
    if (r == 0) {
      r = build(&s->decoders[d.slot], [&](EHuffmanBitmap* h) { return EHuffmanBitmap_Con(h, p, size); });
    }
  }
  if (r != 0) return r;
  // Every node number lies inside the bit stream, every first character
  // starts at a node, and the table is the one the constants count.
  const FSMConstants* c = s->constants;
  const EHashTableFirstNode* f = s->firstNode;
  if ((uint64_t(c->nodeCount) << c->shift) > s->bits->bitCount || f->count != c->firstCount)
    return fail(fsm::kErrBadData);
  for (uint32_t i = 0; i < f->count; ++i) {
    if (fsm::u32(f->starts + i * 4) >= c->nodeCount) return fail(fsm::kErrBadData);
  }
  return 0;
}

// One arc of a node record, decoded in the order the record holds them.
struct Arc {
  uint32_t label;
  uint32_t weight;
  uint32_t target;  // for arcs other than the terminal one
};

class NodeReader {
 public:
  explicit NodeReader(EHashTableFSM* s) : s_(s), c_(s->constants) {}

  // Positions the bit map at the node and reads its arc count.
  bool open(uint32_t node) {
    if (node >= c_->nodeCount || EBitMap_SetPosition(s_->bits, node << c_->shift) != 0) return false;
    arcs_ = index_ = 0;
    return decode(kFsmArcCount, &arcs_) && arcs_ >= 1 && arcs_ <= kMaxArcs;
  }
  bool more() const { return index_ < arcs_; }
  bool next(Arc* arc) {
    uint32_t v = 0;
    if (index_ == 0) {
      if (!decode(kFsmFirstLabel, &v)) return false;
      label_ = v;
    } else {
      if (!decode(kFsmLabelStep, &v) || v == 0) return false;
      label_ += v;
    }
    if (label_ > 0xFFFF || !decode(kFsmWeight, &arc->weight)) return false;
    arc->label = label_;
    ++index_;
    return label_ == c_->terminal || target(&arc->target);
  }

 private:
  bool decode(uint32_t slot, uint32_t* value) {
    return EHuffmanBitmap_Decode(s_->decoders[slot], s_->bits, value) == 0;
  }
  // Code 0: the node number follows in the stream; 1 to threshold: the
  // node code - 1; anything else does not name a node.
  bool target(uint32_t* node) {
    uint32_t v = 0;
    if (!decode(kFsmTarget, &v) || v > c_->threshold) return false;
    if (v != 0) *node = v - 1;
    else if (EBitMap_ReadBits(s_->bits, c_->addressWidth, node) != 0) return false;
    return *node < c_->nodeCount;
  }

  EHashTableFSM* s_;
  const FSMConstants* c_;
  uint32_t arcs_ = 0, index_ = 0, label_ = 0;
};

}  // namespace

extern "C" {

constexpr HeapObjectClass EHashTableFSM_Class = {{sizeof(EHashTableFSM), &EHashTable_Class.desc, "EHashTableFSM"},
                                                 ooc::heapSlotsWithTerm(EHashTableFSM_Term)};

QxResult EHashTableFSM_Con(void* object, const void* block, uint32_t size) {
  QxResult r = EHashTable_Con(object, nullptr);
  if (r != 0) return r;
  ooc::setClass(object, &EHashTableFSM_Class);
  EHashTableFSM* s = self(object);
  s->firstNode = nullptr;
  s->bits = nullptr;
  for (EHuffmanBitmap*& d : s->decoders) d = nullptr;
  s->constants = nullptr;
  BinBlockReader* reader = nullptr;
  if ((r = fsm::openBlock(block, size, kFsmBlockType, &reader)) != 0) return r;
  r = readAutomaton(s, reader);
  HeapObject__Delete(reader);
  s->table.constants = s->constants;
  return r;
}

QxResult EHashTableFSM_Term(void* object) {
  EHashTableFSM* s = self(object);
  void* parts[] = {s->firstNode, s->bits, s->constants};
  for (void* p : parts) {
    if (p) HeapObject__Delete(p);
  }
  for (EHuffmanBitmap*& d : s->decoders) {
    if (d) HeapObject__Delete(d);
    d = nullptr;
  }
  s->firstNode = nullptr;
  s->bits = nullptr;
  s->constants = nullptr;
  return HeapObject_Term(object);
}

int EHashTableFSM_Lookup(void* object, const uint16_t* word, uint32_t length, uint32_t* index, uint32_t* matched) {
  EHashTableFSM* s = self(object);
  uint32_t prefixIndex = 0, prefixLength = 0;
  auto answer = [&](int accepted, uint32_t i, uint32_t m) {
    *index = i;
    if (matched) *matched = m;
    return accepted;
  };
  uint32_t base = 0, node = 0;
  if (!s->constants || !word || length == 0 || !EHashTableFirstNode_Find(s->firstNode, word[0], &base, &node))
    return answer(0, 0, 0);
  const uint32_t terminal = s->constants->terminal;
  NodeReader reader(s);
  uint32_t sum = base;
  // Position `pos` is the character the arcs of the current node are
  // matched against; past the end, the terminal label.
  for (uint32_t pos = 1;; ++pos) {
    const uint32_t wanted = pos < length ? word[pos] : terminal;
    if (pos < length && wanted == terminal) break;  // no word holds the terminal label
    if (!reader.open(node)) break;
    uint32_t passed = 0;
    bool found = false;
    uint32_t next = 0, nextSum = 0;
    Arc arc{};
    while (reader.more()) {
      if (!reader.next(&arc)) return answer(0, prefixIndex, prefixLength);
      if (arc.label == terminal) {
        prefixIndex = sum + passed;
        prefixLength = pos;
      }
      if (arc.label == wanted) {
        found = true;
        next = arc.target;
        nextSum = sum + passed;
      }
      passed += arc.weight;
    }
    if (!found) break;
    if (wanted == terminal) return answer(1, nextSum, length - 1);
    node = next;
    sum = nextSum;
  }
  return answer(0, prefixIndex, prefixLength);
}

}  // extern "C"

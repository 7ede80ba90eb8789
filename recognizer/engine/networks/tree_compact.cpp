// The compact encoding of prefix trees: a 24-byte header {u32 variant, node
// count (the root included), node-code bytes, word-end count, maximum path
// length, flags}; the word-end list as its word entries, then its back
// distances (i - previous + 1), each as u16 (flags 1 and 4) or packed (flags
// 2 and 8: 2 bytes high byte first up to 32767, else 3 bytes with 0x80 in the
// first), padded to an even length; the root's u16 label and u16 child
// count; then the node codes in depth-first order (a node's children one
// after another, then the subtree of each child with children): a leaf is
// two u16, high half first, 0x40000000 | 0x20000000 for a negative payload |
// the payload's absolute value; a node with one child whose label is below
// 0x8000 is its label | 0x8000; any other node is its u16 count (below
// 0x4000) and its u16 label. Leaves carry the root's label. The words are in
// the writer's byte order.
#include <cstring>

#include "recognizer/engine/networks/tree_network.h"
#include "recognizer/engine/networks/tree_nodes.h"
#include "runtime/qx_heap.h"

namespace {

constexpr QxResult kOutOfMemory = qx::result(0x8000200A);
constexpr QxResult kBadImage = 5394, kIncompatible = 5416;
constexpr uint32_t kHeaderBytes = 24, kHeaderWords = 6;
enum : uint32_t { kWordsShort = 1, kWordsPacked = 2, kDistancesShort = 4, kDistancesPacked = 8 };
enum : uint32_t { kShortLimit = 0xFFFF, kTwoByteLimit = 0x7FFF, kPackedLimit = 0x7FFFFF };
enum : uint32_t { kLeafCode = 0x40000000, kNegativeCode = 0x20000000, kPayloadMask = 0x1FFFFFFF };
enum : uint16_t { kSingleCode = 0x8000, kCountLimit = 0x4000 };
enum Header : uint32_t { kVariant, kNodes, kCodeBytes, kWordEnds, kPathLength, kFlags };

uint32_t packedBytes(uint32_t v) { return v <= kTwoByteLimit ? 2 : 3; }

// The word-end list's encoded form: its flags and its bytes (unpadded).
struct WordArea {
  uint32_t flags;
  uint64_t bytes;
};

uint32_t distanceOf(const WordEndEntry* list, uint32_t i) { return uint32_t(int64_t(i) - list[i].previous + 1); }

bool measureWords(const PrefixTree* t, WordArea* area) {
  bool shortWords = true, shortDistances = true;
  uint64_t packedWords = 0, packedDistances = 0;
  for (uint32_t i = 0; i < t->wordEndCount; ++i) {
    const uint32_t w = t->wordEnds[i].word, d = distanceOf(t->wordEnds, i);
    if (w > kPackedLimit || d > kPackedLimit) return false;
    shortWords = shortWords && w <= kShortLimit;
    shortDistances = shortDistances && d <= kShortLimit;
    packedWords += packedBytes(w);
    packedDistances += packedBytes(d);
  }
  const uint64_t n = t->wordEndCount;
  area->flags = (shortWords ? kWordsShort : kWordsPacked) | (shortDistances ? kDistancesShort : kDistancesPacked);
  area->bytes = (shortWords ? 2 * n : packedWords) + (shortDistances ? 2 * n : packedDistances);
  return true;
}

uint8_t* putShort(uint8_t* out, uint16_t v) {
  std::memcpy(out, &v, 2);
  return out + 2;
}

uint8_t* putValue(uint8_t* out, uint32_t v, bool packed) {
  if (!packed) return putShort(out, uint16_t(v));
  if (v <= kTwoByteLimit) {
    *out++ = uint8_t(v >> 8);
    *out++ = uint8_t(v);
    return out;
  }
  *out++ = uint8_t(0x80 | (v >> 16));
  *out++ = uint8_t(v >> 8);
  *out++ = uint8_t(v);
  return out;
}

// A node's code: its bytes, or 0 when the compact form cannot hold it.
uint32_t codeBytes(const PrefixTree* t, const void* node) {
  const uint32_t kids = prefixtree_ChildCount(t, node);
  if (kids == 0) {
    const int64_t payload = prefixtree_Payload(t, node);
    return (payload < 0 ? -payload : payload) <= kPayloadMask ? 4 : 0;
  }
  if (kids == 1 && prefixtree_Label(t, node) < kSingleCode) return 2;
  return kids < kCountLimit ? 4 : 0;
}

// Sums the codes of the children of `node` and of their subtrees; false
// when one cannot be held or the tree is deeper than kTreeMaxDepth.
bool measureCodes(const PrefixTree* t, const void* node, uint32_t depth, uint64_t* bytes, uint64_t* nodes) {
  if (depth > kTreeMaxDepth) return false;
  const uint32_t kids = prefixtree_ChildCount(t, node);
  for (uint32_t i = 0; i < kids; ++i) {
    const void* child = prefixtree_Child(t, node, i);
    const uint32_t n = codeBytes(t, child);
    if (n == 0) return false;
    *bytes += n;
    ++*nodes;
    if (prefixtree_ChildCount(t, child) && !measureCodes(t, child, depth + 1, bytes, nodes)) return false;
  }
  return true;
}

// What the compact image of a tree holds.
struct Layout {
  WordArea words;
  uint64_t codes;
  uint64_t nodes;
  uint64_t total;
};

QxResult layoutOf(const PrefixTree* t, Layout* l) {
  const void* root = t ? prefixtree_Root(t) : nullptr;
  if (!root) return kBadImage;
  l->codes = 0;
  l->nodes = 1;
  if (!measureWords(t, &l->words) || !measureCodes(t, root, 1, &l->codes, &l->nodes)) return kBadImage;
  l->total = kHeaderBytes + ((l->words.bytes + 1) & ~uint64_t(1)) + 4 + l->codes;
  return l->total <= 0xFFFFFFFFu ? 0 : kBadImage;
}

// Reads the image's parts in order, every read checked against its length.
struct Reader {
  const uint8_t* p;
  size_t length;
  size_t at;
  bool ok = true;

  bool take(size_t n) {
    if (!ok || n > length - at) return ok = false;
    return true;
  }
  uint16_t u16() {
    if (!take(2)) return 0;
    uint16_t v;
    std::memcpy(&v, p + at, 2);
    at += 2;
    return v;
  }
  uint32_t value(bool packed) {
    if (!packed) return u16();
    if (!take(1)) return 0;
    const uint32_t first = p[at];
    const size_t n = first & 0x80 ? 3 : 2;
    if (!take(n)) return 0;
    uint32_t v = first & 0x7F;
    for (size_t k = 1; k < n; ++k) v = v << 8 | p[at + k];
    at += n;
    // The shortest form only, so an image reads back as it was written.
    if (n == 3 && v <= kTwoByteLimit) ok = false;
    return v;
  }
};

// What decoding an image is held to.
struct Decoding {
  PrefixTree* tree;
  Reader* in;
  uint32_t labelLimit;
  uint64_t nodesLeft;
};

// One code into `node`: a leaf with its payload, or an inner node whose
// child count waits in its link, marked by kTreeIndirect alone in its count
// (so that a tree freed before its children are read skips it).
bool decodeCompactNode(Decoding& x, TreeNode* node) {
  Reader& in = *x.in;
  const uint16_t first = in.u16();
  if (!in.ok) return false;
  if (first & kSingleCode) {
    *node = TreeNode{1, uint16_t(first & ~kSingleCode), kTreeIndirect};
    return node->label < x.labelLimit;
  }
  const uint16_t second = in.u16();
  if (!in.ok) return false;
  if (first & (kLeafCode >> 16)) {
    const uint32_t code = uint32_t(first) << 16 | second;
    const uint32_t value = code & kPayloadMask;
    if ((code & kNegativeCode) && (value == 0 || value > x.tree->wordEndCount)) return false;
    const int32_t payload = (code & kNegativeCode) ? -int32_t(value) : int32_t(value);
    *node = TreeNode{uintptr_t(intptr_t(payload)), x.tree->rootLabel, 0};
    return true;
  }
  *node = TreeNode{first, second, kTreeIndirect};
  return first != 0 && second < x.labelLimit;
}

QxResult readCompactChildren(Decoding& x, TreeNode* node, uint32_t count, uint32_t depth) {
  if (depth > kTreeMaxDepth || count > x.nodesLeft) return kBadImage;
  x.nodesLeft -= count;
  TreeNode* kids = treenodes::takeArray(x.tree, count);
  if (!kids) return kOutOfMemory;
  for (uint32_t i = 0; i < count; ++i) {
    if (!decodeCompactNode(x, kids + i)) {
      treenodes::freeArray(x.tree, kids, count);
      return kBadImage;
    }
  }
  node->link = reinterpret_cast<uintptr_t>(kids);
  node->count = uint16_t(count);
  for (uint32_t i = 0; i < count; ++i) {
    if (kids[i].count != kTreeIndirect) continue;
    const uint32_t n = uint32_t(kids[i].link);
    kids[i].link = 0;
    kids[i].count = 0;
    if (QxResult r = readCompactChildren(x, kids + i, n, depth + 1)) return r;
  }
  return 0;
}

// Fills *t from the image, its labels below `labelLimit`.
QxResult decode(PrefixTree* t, const uint8_t* p, size_t length, uint32_t labelLimit) {
  if (!p || length < kHeaderBytes) return kBadImage;
  uint32_t h[kHeaderWords];
  std::memcpy(h, p, sizeof h);
  const uint32_t flags = h[kFlags], w = h[kWordEnds];
  const uint32_t wordForm = flags & (kWordsShort | kWordsPacked);
  const uint32_t distanceForm = flags & (kDistancesShort | kDistancesPacked);
  if ((flags & ~uint32_t(15)) || (wordForm != kWordsShort && wordForm != kWordsPacked) ||
      (distanceForm != kDistancesShort && distanceForm != kDistancesPacked) || h[kNodes] == 0 ||
      w > (length - kHeaderBytes) / 4) {
    return kBadImage;
  }
  t->variant = h[kVariant];
  t->maxPathLength = h[kPathLength];
  size_t at = kHeaderBytes;
  if (w) {
    auto* list = static_cast<WordEndEntry*>(heap_Alloc(t->heap, size_t(w) * sizeof(WordEndEntry)));
    if (!list) return kOutOfMemory;
    t->wordEnds = list;
    t->wordEndCapacity = w;
    size_t used = 0;
    if (QxResult r = asrspill_TreeReadCompactWordEnds(list, w, p + at, length - at, wordForm == kWordsPacked,
                                                      distanceForm == kDistancesPacked, &used)) {
      return r;
    }
    at += used;
    t->wordEndCount = w;
  }
  // The padding byte of an odd word-end area is 0.
  if (at & 1) {
    if (at == length || p[at] != 0) return kBadImage;
    ++at;
  }
  Reader in{p, length, at};
  t->rootLabel = in.u16();
  const uint16_t rootCount = in.u16();
  if (!in.ok || t->rootLabel >= labelLimit || uint64_t(h[kCodeBytes]) != length - in.at) return kBadImage;
  t->root = treenodes::takeArray(t, 1);
  if (!t->root) return kOutOfMemory;
  *t->root = TreeNode{0, t->rootLabel, 0};
  Decoding x{t, &in, labelLimit, uint64_t(h[kNodes]) - 1};
  if (rootCount) {
    if (QxResult r = readCompactChildren(x, t->root, rootCount, 1)) return r;
  }
  return in.ok && in.at == length && x.nodesLeft == 0 ? 0 : kBadImage;
}

QxResult decodeTree(HeapHandle heap, const void* image, size_t length, UnitSeqTable* table, uint32_t labelLimit,
                    PrefixTree** out) {
  *out = nullptr;
  PrefixTree* t = treenodes::newTree(heap, table, 0);
  if (!t) return kOutOfMemory;
  if (QxResult r = decode(t, static_cast<const uint8_t*>(image), length, labelLimit)) {
    asrspill_TreeDestroy(t);
    return r;
  }
  *out = t;
  return 0;
}

// The tree's word-end list grown to hold `more` further entries.
bool growWordEnds(PrefixTree* t, uint32_t more) {
  const uint64_t need = uint64_t(t->wordEndCount) + more;
  if (need > 0x7FFFFFFF) return false;
  if (need <= t->wordEndCapacity) return true;
  auto* grown = static_cast<WordEndEntry*>(
      heap_Realloc(t->heap, const_cast<WordEndEntry*>(t->wordEnds), size_t(need) * sizeof(WordEndEntry)));
  if (!grown) return false;
  t->wordEnds = grown;
  t->wordEndCapacity = uint32_t(need);
  return true;
}

}  // namespace

extern "C" {

QxResult asrspill_TreeSizeCompact(const PrefixTree* t, uint32_t* outSize) {
  Layout l;
  if (QxResult r = layoutOf(t, &l)) return r;
  *outSize = uint32_t(l.total);
  return 0;
}

uint8_t* asrspill_TreeWriteCompactNodes(const PrefixTree* t, const void* node, uint8_t* out) {
  const uint32_t kids = prefixtree_ChildCount(t, node);
  for (uint32_t i = 0; i < kids; ++i) {
    const void* child = prefixtree_Child(t, node, i);
    const uint32_t n = prefixtree_ChildCount(t, child);
    if (n == 0) {
      const int32_t payload = prefixtree_Payload(t, child);
      const uint32_t code = kLeafCode | (payload < 0 ? kNegativeCode | uint32_t(-int64_t(payload)) : uint32_t(payload));
      out = putShort(putShort(out, uint16_t(code >> 16)), uint16_t(code));
    } else if (n == 1 && prefixtree_Label(t, child) < kSingleCode) {
      out = putShort(out, uint16_t(prefixtree_Label(t, child) | kSingleCode));
    } else {
      out = putShort(putShort(out, uint16_t(n)), prefixtree_Label(t, child));
    }
  }
  for (uint32_t i = 0; i < kids; ++i) {
    const void* child = prefixtree_Child(t, node, i);
    if (prefixtree_ChildCount(t, child)) out = asrspill_TreeWriteCompactNodes(t, child, out);
  }
  return out;
}

QxResult asrspill_TreeWriteCompact(const PrefixTree* t, void* buffer, uint32_t* inOutSize) {
  Layout l;
  if (QxResult r = layoutOf(t, &l)) return r;
  if (!buffer) {
    *inOutSize = uint32_t(l.total);
    return 0;
  }
  if (*inOutSize != l.total) return kTreeSizeMismatch;
  auto* out = static_cast<uint8_t*>(buffer);
  const uint32_t header[kHeaderWords] = {t->variant,        uint32_t(l.nodes),  uint32_t(l.codes),
                                         t->wordEndCount, t->maxPathLength, l.words.flags};
  std::memcpy(out, header, sizeof header);
  uint8_t* at = out + kHeaderBytes;
  for (uint32_t i = 0; i < t->wordEndCount; ++i) at = putValue(at, t->wordEnds[i].word, l.words.flags & kWordsPacked);
  for (uint32_t i = 0; i < t->wordEndCount; ++i)
    at = putValue(at, distanceOf(t->wordEnds, i), l.words.flags & kDistancesPacked);
  if ((at - out) & 1) *at++ = 0;
  const void* root = prefixtree_Root(t);
  at = putShort(putShort(at, prefixtree_Label(t, root)), uint16_t(prefixtree_ChildCount(t, root)));
  asrspill_TreeWriteCompactNodes(t, root, at);
  return 0;
}

QxResult asrspill_TreeReadCompactWordEnds(WordEndEntry* list, uint32_t count, const void* area, size_t length,
                                          uint32_t wordsPacked, uint32_t distancesPacked, size_t* outUsed) {
  Reader in{static_cast<const uint8_t*>(area), length, 0};
  for (uint32_t i = 0; i < count; ++i) list[i].word = in.value(wordsPacked != 0);
  for (uint32_t i = 0; i < count && in.ok; ++i) {
    const int64_t previous = int64_t(i) + 1 - in.value(distancesPacked != 0);
    if (previous < -1 || previous >= int64_t(i)) return kBadImage;
    list[i].previous = int32_t(previous);
  }
  if (!in.ok) return kBadImage;
  *outUsed = in.at;
  return 0;
}

QxResult asrspill_TreeLoadCompact(HeapHandle heap, const void* image, size_t length, UnitSeqTable* table,
                                  PrefixTree** out) {
  *out = nullptr;
  if (!table) return kBadImage;
  return decodeTree(heap, image, length, table, table->count, out);
}

QxResult asrspill_TreeMergeCompactNode(PrefixTree* t, TreeNode* into, const PrefixTree* source, const void* node,
                                       const TreeCompactMerge* merge) {
  const uint32_t kids = prefixtree_ChildCount(source, node);
  const uint16_t label = merge->labelMap[prefixtree_Label(source, node)];
  if (kids == 0) {
    TreeNode* leaf = treenodes::growChildren(t, into, label);
    if (!leaf) return kOutOfMemory;
    const int64_t payload = prefixtree_Payload(source, node);
    leaf->link = uintptr_t(intptr_t(payload < 0 ? payload - merge->wordEndShift : payload + merge->wordOffset));
    return 0;
  }
  TreeNode* target = nullptr;
  TreeNode* siblings = treenodes::children(into);
  for (uint32_t i = into->count & kTreeChildMask; i-- > 0;) {
    if (siblings[i].label == label && (siblings[i].count & kTreeChildMask) != 0) {
      target = siblings + i;
      break;
    }
  }
  if (!target && !(target = treenodes::growChildren(t, into, label))) return kOutOfMemory;
  for (uint32_t i = 0; i < kids; ++i) {
    if (QxResult r = asrspill_TreeMergeCompactNode(t, target, source, prefixtree_Child(source, node, i), merge))
      return r;
  }
  return 0;
}

QxResult asrspill_TreeMergeCompact(PrefixTree* t, const void* image, size_t length, uint32_t wordOffset,
                                   const uint16_t* labelMap, uint32_t labelCount) {
  if (!t || t->imageBacked || !t->root || !labelMap) return kIncompatible;
  // Every word of the image moved on by the offset stays a word: payloads
  // read from the form are at most kPayloadMask.
  if (wordOffset > 0x7FFFFFFFu - kPayloadMask) return kBadImage;
  for (uint32_t i = 0; t->table && i < labelCount; ++i) {
    if (labelMap[i] >= t->table->count) return kBadImage;
  }
  PrefixTree* source = nullptr;
  if (QxResult r = decodeTree(t->heap, image, length, nullptr, labelCount, &source)) return r;
  QxResult r = 0;
  const uint32_t old = t->wordEndCount;
  if (source->variant != t->variant) {
    r = kIncompatible;
  } else if (!growWordEnds(t, source->wordEndCount)) {
    r = kOutOfMemory;
  } else {
    auto* list = const_cast<WordEndEntry*>(t->wordEnds);
    for (uint32_t i = 0; i < source->wordEndCount; ++i) {
      const WordEndEntry& e = source->wordEnds[i];
      list[old + i] = {e.word + wordOffset, e.previous < 0 ? -1 : e.previous + int32_t(old)};
    }
    t->wordEndCount = old + source->wordEndCount;
    if (source->maxPathLength > t->maxPathLength) t->maxPathLength = source->maxPathLength;
    const TreeCompactMerge merge{labelMap, wordOffset, old};
    const void* root = prefixtree_Root(source);
    for (uint32_t i = 0; r == 0 && i < prefixtree_ChildCount(source, root); ++i) {
      r = asrspill_TreeMergeCompactNode(t, t->root, source, prefixtree_Child(source, root, i), &merge);
    }
  }
  asrspill_TreeDestroy(source);
  return r;
}

}  // extern "C"

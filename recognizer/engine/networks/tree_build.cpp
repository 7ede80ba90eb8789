// The prefix-tree build: every word path the context allows from its start
// entry, up to the maximum path length, expanded unit by unit into shared
// nodes; boundary nodes separate the words of a path and leaves name them.
// Nodes and child arrays of up to kTreePooledBytes come from the tree's pool
// and go back to its size-class free lists; larger arrays come from the heap.
#include <cstring>

#include "recognizer/engine/networks/net_build_internal.h"
#include "recognizer/engine/networks/seqtab_internal.h"
#include "recognizer/engine/networks/tree_network.h"
#include "recognizer/engine/networks/tree_nodes.h"

namespace {

using netbuild::ImageParts;
using netbuild::Item;

using treenodes::children;
using treenodes::growChildren;

constexpr QxResult kOutOfMemory = qx::result(0x8000200A);
constexpr uint32_t kWordEndGrowth = 1024;
constexpr uint32_t kLiteralGroup = 2;

enum : uint8_t { kInside = 0, kFirst = 1, kLast = 2, kOnly = 3 };

struct Expansion {
  PrefixTree* tree;
  const ImageParts* img;
  const uint8_t* bitmap;
  uint64_t stateCount;  // literal states must be below it
  WordEndEntry* wordEnds;
  uint32_t wordEndCount;
  uint32_t maxPathLength;
  uint32_t depth;
};

// The inner child with that label (the most recently appended), or a new one.
QxResult descend(PrefixTree* t, TreeNode** node, uint16_t label) {
  TreeNode* kids = children(*node);
  for (uint32_t i = (*node)->count; i-- > 0;) {
    if (kids[i].label == label && kids[i].count != 0) {
      *node = kids + i;
      return 0;
    }
  }
  TreeNode* added = growChildren(t, *node, label);
  if (!added) return kOutOfMemory;
  *node = added;
  return 0;
}

QxResult addLeaf(PrefixTree* t, TreeNode* node, int32_t payload) {
  TreeNode* kids = children(node);
  for (uint32_t i = node->count; i-- > 0;) {
    if (kids[i].count == 0 && kids[i].label == t->rootLabel && int32_t(intptr_t(kids[i].link)) == payload) return 0;
  }
  TreeNode* leaf = growChildren(t, node, t->rootLabel);
  if (!leaf) return kOutOfMemory;
  leaf->link = uintptr_t(intptr_t(payload));
  return 0;
}

// The new word-end entry's index, or -1 when the list cannot grow.
int32_t addWordEnd(Expansion& x, uint32_t word, int32_t previous) {
  PrefixTree* t = x.tree;
  if (x.wordEndCount == t->wordEndCapacity) {
    const uint32_t step = t->wordEndCapacity / 16 > kWordEndGrowth ? t->wordEndCapacity / 16 : kWordEndGrowth;
    if (t->wordEndCapacity > 0x7FFFFFFFu - step) return -1;
    auto* grown = static_cast<WordEndEntry*>(
        heap_Realloc(t->heap, x.wordEnds, size_t(t->wordEndCapacity + step) * sizeof(WordEndEntry)));
    if (!grown) return -1;
    x.wordEnds = grown;
    t->wordEndCapacity += step;
  }
  x.wordEnds[x.wordEndCount] = {word, previous};
  return int32_t(x.wordEndCount++);
}

QxResult internKey(PrefixTree* t, uint32_t left, uint32_t centre, uint32_t right, uint8_t position, uint16_t* id) {
  // Keys hold their units in bytes.
  if ((left | centre | right) > 0xFF) return seqtab::kInvalidKey;
  return seqtab_InternKey(t->table, UnitKey{uint8_t(left), uint8_t(centre), uint8_t(right), position}, id);
}

// Walks one item down from `node`, adding the nodes it lacks; *level
// counts the levels descended.
QxResult expandItem(Expansion& x, const Item& item, TreeNode** node, uint32_t* level) {
  PrefixTree* t = x.tree;
  const uint32_t n = item.units.count;
  uint16_t id = 0;
  if (!item.phonetic) {
    uint16_t states[kLiteralGroup];
    for (uint32_t i = 0; i < n; i += kLiteralGroup) {
      const uint32_t group = n - i < kLiteralGroup ? n - i : kLiteralGroup;
      for (uint32_t k = 0; k < group; ++k) {
        if (item.units.at(i + k) >= x.stateCount) return seqtab::kInvalidKey;
        states[k] = uint16_t(item.units.at(i + k));
      }
      if (QxResult r = seqtab_InternLiteral(t->table, states, group, &id)) return r;
      if (QxResult r = descend(t, node, id)) return r;
      ++*level;
    }
    return 0;
  }
  uint32_t head = t->headContext, left = t->pauseUnit;
  uint8_t position = n == 1 ? kOnly : kFirst;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t unit = item.units.at(i);
    const bool neutralSides = (t->innerContext != 0) != (head != 0);
    const uint32_t right = i + 1 == n ? t->pauseUnit : neutralSides ? t->neutralUnit : item.units.at(i + 1);
    if (QxResult r = internKey(t, left, unit, right, position, &id)) return r;
    if (QxResult r = descend(t, node, id)) return r;
    ++*level;
    if (head) --head;
    left = (t->innerContext != 0) != (head != 0) ? t->neutralUnit : unit;
    position = i + 2 == n ? kLast : kInside;
  }
  return 0;
}

// Reaching an entry without items ends a path, and so does reaching an end
// entry: its pronunciation (the pause of a compiled context's end state) is
// what the leaf's pause key scores, as the root's scores the start entry's.
bool endsPath(const ImageParts& img, uint32_t e) {
  return img.entryItems[e] == img.entryItems[e + 1] || (netbuild::entryFlags(img, e) & kCtxEntryEnd) != 0;
}

// `level` counts the tree levels above `node` and the nested calls: the
// walks over a tree recurse per level, so it is bounded by kTreeMaxDepth.
QxResult expand(Expansion& x, TreeNode* node, uint32_t word, int32_t previous, uint32_t level) {
  PrefixTree* t = x.tree;
  const ImageParts& img = *x.img;
  if (++x.depth > uint64_t(x.maxPathLength) + 1 || level > kTreeMaxDepth) {
    --x.depth;
    return kTreePathTooLong;
  }
  int32_t boundary = -1;  // index of this call's boundary child among node's children
  int32_t latest = -1;    // the latest word-end entry made in this call
  QxResult r = 0;
  const uint32_t* succ = img.successors;
  for (uint32_t p = succ ? succ[word] : 0; r == 0 && succ && p < succ[word + 1]; ++p) {
    const uint32_t s = succ[p];
    if (endsPath(img, s)) {
      if (x.depth == 2) {
        r = addLeaf(t, node, int32_t(word));
      } else {
        latest = addWordEnd(x, word, previous);
        r = latest < 0 ? kOutOfMemory : addLeaf(t, node, -1 - latest);
      }
      continue;
    }
    if (x.bitmap && !wordnet_IsActive(x.bitmap, s)) continue;
    if (x.depth > 1 && boundary < 0) {
      latest = addWordEnd(x, word, previous);
      if (latest < 0) {
        r = kOutOfMemory;
        break;
      }
      TreeNode* b = node;
      if ((r = descend(t, &b, t->rootLabel)) != 0) break;
      boundary = int32_t(b - children(node));
    }
    for (uint32_t q = img.entryItems[s]; r == 0 && q < img.entryItems[s + 1]; ++q) {
      // Leaves appended to node move its children: find the boundary again.
      TreeNode* at = boundary < 0 ? node : children(node) + boundary;
      uint32_t below = level + (boundary < 0 ? 1 : 2);
      r = expandItem(x, netbuild::itemAt(img.items, q - (img.entries + 1)), &at, &below);
      if (r == 0) r = expand(x, at, s, latest, below);
    }
  }
  --x.depth;
  return r;
}

}  // namespace

extern "C" {

void prefixtree_Attach(PrefixTree* t, const void* node, void* record) {
  if (t->imageBacked) {
    const auto* n = static_cast<const TreeImageNode*>(node);
    const uintptr_t link = (n->count & kTreeChildMask) ? n->link : uintptr_t(intptr_t(int32_t(n->link)));
    std::memcpy(record, &link, sizeof link);
    t->instances[prefixtree_NodeIndex(t, node)] = record;
    return;
  }
  auto* n = const_cast<TreeNode*>(static_cast<const TreeNode*>(node));
  std::memcpy(record, &n->link, sizeof n->link);
  n->link = reinterpret_cast<uintptr_t>(record);
  n->count |= kTreeIndirect;
}

void prefixtree_Detach(PrefixTree* t, const void* node) {
  if (t->imageBacked) {
    t->instances[prefixtree_NodeIndex(t, node)] = nullptr;
    return;
  }
  auto* n = const_cast<TreeNode*>(static_cast<const TreeNode*>(node));
  if (!(n->count & kTreeIndirect)) return;
  n->link = prefixtree_BuiltLink(n);
  n->count &= kTreeChildMask;
}

QxResult asrspill_TreeBuild(HeapHandle heap, uint32_t variant, UnitSeqTable* table, const ContextImageAccessor* image,
                            const uint8_t* bitmap, uint32_t startEntry, uint32_t maxPathLength, uint16_t pauseUnit,
                            uint16_t neutralUnit, PrefixTree** out) {
  *out = nullptr;
  ImageParts img;
  netbuild::Language lang;
  if (!netbuild::readImage(image, &img) || startEntry >= img.entries || !table ||
      !netbuild::readLanguage(table->langData, &lang)) {
    return seqtab::kInvalidKey;
  }
  PrefixTree* t = treenodes::newTree(heap, table, variant);
  if (!t) return kOutOfMemory;
  t->pauseUnit = pauseUnit;
  t->neutralUnit = neutralUnit;
  t->innerContext = variant == 1 || variant == 2;
  t->headContext = variant == 2;

  Expansion x{t, &img, bitmap, lang.stateCount, nullptr, 0, maxPathLength, 0};
  QxResult r = kOutOfMemory;
  t->root = treenodes::takeArray(t, 1);
  if (t->root) {
    *t->root = TreeNode{0, 0, 0};
    r = internKey(t, pauseUnit, pauseUnit, pauseUnit, kInside, &t->rootLabel);
  }
  if (r == 0) {
    t->root->label = t->rootLabel;
    r = expand(x, t->root, startEntry, -1, 0);
  }
  t->wordEnds = x.wordEnds;
  t->wordEndCount = x.wordEndCount;
  t->maxPathLength = maxPathLength;
  if (r != 0) {
    asrspill_TreeDestroy(t);
    return r;
  }
  *out = t;
  return 0;
}

void asrspill_TreeDestroy(PrefixTree* t) {
  if (!t) return;
  heap_Free(t->heap, t->extra);
  if (!t->imageBacked) {
    if (t->root) treenodes::freeChildren(t, t->root);
    heap_Free(t->heap, const_cast<WordEndEntry*>(t->wordEnds));
    fastallo_FreeAll(&t->pool);
  }
  heap_Free(t->heap, t->instances);
  heap_Free(t->heap, t);
}

}  // extern "C"

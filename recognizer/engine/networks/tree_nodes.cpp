// The child arrays of built prefix trees.
#include "recognizer/engine/networks/tree_nodes.h"

#include <cstring>

#include "runtime/qx_heap.h"

namespace treenodes {

namespace {

constexpr uint16_t kPoolBlockBytes = 1024;

uint32_t arrayWords(uint32_t nodes) { return uint32_t((nodes * sizeof(TreeNode) + 3) / 4); }

// Take and free must be given the same node count, as it selects heap or pool and, for the pool,
// the free list.
bool pooled(uint32_t nodes) { return nodes * sizeof(TreeNode) <= kTreePooledBytes; }

}  // namespace

PrefixTree* newTree(HeapHandle heap, UnitSeqTable* table, uint32_t variant) {
  auto* t = static_cast<PrefixTree*>(heap_Calloc(heap, 1, sizeof(PrefixTree)));
  if (!t) return nullptr;
  t->heap = heap;
  fastallo_Init(&t->pool, heap, kPoolBlockBytes);
  t->variant = variant;
  t->table = table;
  return t;
}

TreeNode* takeArray(PrefixTree* t, uint32_t nodes) {
  if (!pooled(nodes)) return static_cast<TreeNode*>(heap_Alloc(t->heap, nodes * sizeof(TreeNode)));
  const uint32_t words = arrayWords(nodes);
  void* block = t->pool.freeLists[words];
  if (block) {
    // The first bytes of a freed array hold the next free one of the same word size, so this pops
    // the list head.
    std::memcpy(&t->pool.freeLists[words], block, sizeof(void*));
    return static_cast<TreeNode*>(block);
  }
  return static_cast<TreeNode*>(fastallo_Alloc(&t->pool, words));
}

void freeArray(PrefixTree* t, TreeNode* array, uint32_t nodes) {
  if (pooled(nodes)) {
    const uint32_t words = arrayWords(nodes);
    std::memcpy(array, &t->pool.freeLists[words], sizeof(void*));
    t->pool.freeLists[words] = array;
  } else {
    heap_Free(t->heap, array);
  }
}

TreeNode* growChildren(PrefixTree* t, TreeNode* node, uint16_t label) {
  const uint32_t count = node->count & kTreeChildMask;
  // The count has 15 bits, so a 32768th child is refused, reported through the out-of-memory flag.
  if (count == kTreeChildMask) {
    t->outOfMemory = 1;
    return nullptr;
  }
  TreeNode* grown = takeArray(t, count + 1);
  if (!grown) {
    t->outOfMemory = 1;
    return nullptr;
  }
  // Pointers to the old children dangle after this, while links further down are copied and stay
  // valid. The link is read directly, so no record may be attached to the node.
  if (count) {
    std::memcpy(grown, children(node), count * sizeof(TreeNode));
    freeArray(t, children(node), count);
  }
  grown[count] = TreeNode{0, label, 0};
  node->link = reinterpret_cast<uintptr_t>(grown);
  node->count = uint16_t(count + 1);
  return grown + count;
}

void freeChildren(PrefixTree* t, TreeNode* node) {
  const uint32_t count = node->count & kTreeChildMask;
  if (count == 0) return;
  // Unlike growChildren, this follows an attached record to the child array. Deeper arrays go
  // first, because their links are stored in the array about to be freed; the node's own link and
  // count are left stale.
  TreeNode* kids = reinterpret_cast<TreeNode*>(prefixtree_BuiltLink(node));
  for (uint32_t i = 0; i < count; ++i) freeChildren(t, kids + i);
  freeArray(t, kids, count);
}

}  // namespace treenodes

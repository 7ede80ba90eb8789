// Building and freeing the unit graph.
#include <cstring>

#include "recognizer/engine/graph/graph_blocks.h"
#include "recognizer/engine/graph/graph_status.h"
#include "recognizer/engine/graph/unit_graph_internal.h"
#include "runtime/qx_heap.h"

namespace ugraph {

namespace {

// Builds a prefix tree of words whose nodes carry interned unit labels, and takes it apart again.
// A node's children lie side by side in one pool block, so adding or removing a child moves the
// whole array, and the grandchildren's parent links must then be reset. A word end keeps its
// payload in a slot just before its children, or in the pointer itself when it has none. The
// word-end flag and child count therefore describe the current block, and must change after the
// old block has been released. nodeCount and wordEnds follow every change.
size_t arrayBytes(uint32_t k, bool payloadSlot) {
  return size_t(k) * sizeof(UnitNode) + (payloadSlot ? sizeof(uintptr_t) : 0);
}

// Key positions: 0 inside the word, 1 first of several, 2 last of several, 3 the only one.
uint8_t positionOf(uint32_t i, uint32_t n) { return n == 1 ? 3 : i == 0 ? 1 : i + 1 == n ? 2 : 0; }

}  // namespace

// Returns the address of the first child, past the payload slot if there is one; freeChildren
// steps back by the same amount to find the block. The nodes start zeroed.
UnitNode* allocChildren(UnitGraph* g, uint32_t k, bool payloadSlot) {
  auto* block = static_cast<uint8_t*>(graphblock::takeZeroed(&g->pool, arrayBytes(k, payloadSlot)));
  if (!block) return nullptr;
  return reinterpret_cast<UnitNode*>(block + (payloadSlot ? sizeof(uintptr_t) : 0));
}

// Releases the array of this one node and leaves its pointer and count as they were, so the caller
// must update both. Arrays further down have to be released or moved elsewhere first.
void freeChildren(UnitGraph* g, UnitNode* node) {
  const uint32_t k = childCount(node);
  if (!k) return;
  const bool slot = isWordEnd(node);
  auto* block = static_cast<uint8_t*>(node->pointer) - (slot ? sizeof(uintptr_t) : 0);
  graphblock::give(&g->pool, block, arrayBytes(k, slot));
}

// The children themselves still have the right parent, but their own children point at the old
// addresses.
void relink(UnitNode* children, uint32_t k) {
  for (uint32_t i = 0; i < k; ++i) {
    UnitNode* c = children + i;
    const uint32_t n = childCount(c);
    for (uint32_t j = 0; j < n; ++j) static_cast<UnitNode*>(c->pointer)[j].parent = c;
  }
}

// Preorder walk without a stack: first child, else next sibling, else the next sibling of the
// nearest ancestor that has one. It stops at top, whose siblings are not visited.
UnitNode* nextInOrder(UnitNode* n, const UnitNode* top) {
  if (childCount(n)) return static_cast<UnitNode*>(n->pointer);
  while (n != top && n->parent) {
    UnitNode* p = n->parent;
    if (n + 1 < static_cast<UnitNode*>(p->pointer) + childCount(p)) return n + 1;
    n = p;
  }
  return nullptr;
}

// The node's child array one slot longer, the new child labelled; null when out of memory.
UnitNode* appendChild(UnitGraph* g, UnitNode* node, uint16_t label) {
  const uint32_t k = childCount(node);
  if (k == kUgChildMask) return nullptr;
  const bool slot = isWordEnd(node);
  UnitNode* grown = allocChildren(g, k + 1, slot);
  if (!grown) return nullptr;
  // Read before the old block is released, because the payload may lie in that block.
  uintptr_t payload = ugraph_Payload(node);
  if (k) {
    std::memcpy(grown, node->pointer, k * sizeof(UnitNode));
    freeChildren(g, node);
  }
  if (slot) reinterpret_cast<uintptr_t*>(grown)[-1] = payload;
  grown[k] = UnitNode{nullptr, label, 0, node};
  node->pointer = grown;
  node->count = uint16_t(node->count + 1);
  relink(grown, k);
  ++g->nodeCount;
  return grown + k;
}

// Moves the node's children into a block with or without the payload slot
// (its word-end mark still tells how the old block is laid out).
bool moveChildren(UnitGraph* g, UnitNode* node, bool payloadSlot) {
  const uint32_t k = childCount(node);
  UnitNode* moved = allocChildren(g, k, payloadSlot);
  if (!moved) return false;
  std::memcpy(moved, node->pointer, k * sizeof(UnitNode));
  freeChildren(g, node);
  node->pointer = moved;
  relink(moved, k);
  return true;
}

// The node's child array without one child.
QxResult removeChild(UnitGraph* g, UnitNode* node, UnitNode* child) {
  const uint32_t k = childCount(node);
  const bool slot = isWordEnd(node);
  const uintptr_t payload = ugraph_Payload(node);
  auto* old = static_cast<UnitNode*>(node->pointer);
  const auto at = uint32_t(child - old);
  UnitNode* left = nullptr;
  if (k > 1) {
    left = allocChildren(g, k - 1, slot);
    if (!left) return graphstatus::kOutOfMemory;
    std::memcpy(left, old, at * sizeof(UnitNode));
    std::memcpy(left + at, old + at + 1, (k - 1 - at) * sizeof(UnitNode));
    if (slot) reinterpret_cast<uintptr_t*>(left)[-1] = payload;
  }
  freeChildren(g, node);
  node->count = uint16_t(node->count - 1);
  // With the last child gone, a word end goes back to holding its payload in the pointer.
  node->pointer = left ? left : (slot ? reinterpret_cast<void*>(payload) : nullptr);
  if (left) relink(left, k - 1);
  --g->nodeCount;
  return 0;
}

}  // namespace ugraph

using namespace ugraph;

extern "C" {

// Chooses which neighbours ugraph_AddUnits puts into phonetic keys. It affects words added
// afterwards; labels already in the tree stay. Variants not listed leave all four settings at
// zero.
void ugraph_SetVariant(UnitGraph* g, uint32_t variant) {
  g->variant = variant;
  g->contextA = g->contextB = g->contextC = g->contextCount = 0;
  switch (variant) {
    case 0: g->contextC = 1; break;
    case 1: g->contextA = 1; break;
    case 4: g->contextA = g->contextC = g->contextCount = 1; break;
    case 5: g->contextA = g->contextB = 1; break;
    case 6: g->contextA = g->contextB = g->contextC = g->contextCount = 1; break;
    default: break;
  }
}

QxResult ugraph_Create(HeapHandle heap, uint32_t variant, UnitSeqTable* table, uint8_t rootUnit,
                       uint8_t defaultUnit, uint8_t startUnit, UnitGraph** out) {
  *out = nullptr;
  auto* g = static_cast<UnitGraph*>(heap_Calloc(heap, 1, sizeof(UnitGraph)));
  if (!g) return graphstatus::kOutOfMemory;
  g->heap = heap;
  g->table = table;
  // The pool is set up before the first step that can fail, so ugraph_Destroy can clean up a
  // half-built graph.
  fastallo_Init(&g->pool, heap, graphblock::kPoolBlockBytes);
  g->startUnit = startUnit;
  g->defaultUnit = defaultUnit;
  ugraph_SetVariant(g, variant);
  QxResult r = seqtab_InternKey(table, UnitKey{startUnit, rootUnit, defaultUnit, 0}, &g->rootLabel);
  // Labels are compared under kUgLabelMask, so a larger one could not be told apart from another.
  if (r == 0 && g->rootLabel > kUgLabelMask) r = graphstatus::kImageRefused;
  if (r == 0) {
    g->root = static_cast<UnitNode*>(heap_Calloc(heap, 1, sizeof(UnitNode)));
    if (!g->root) r = graphstatus::kOutOfMemory;
  }
  if (r) {
    ugraph_Destroy(g);
    return r;
  }
  g->root->label = g->rootLabel;
  g->nodeCount = 1;
  *out = g;
  return 0;
}

QxResult ugraph_AddUnitsSimple(UnitGraph* g, const uint16_t* units, uint32_t count, uint32_t kind,
                               UnitNode** outLast) {
  return ugraph_AddUnits(g, units, count, kind, nullptr, outLast);
}

// Follows the labels down from the root, reusing children that match and appending the rest, so
// words with equal beginnings share nodes. The last node is returned but not marked;
// ugraph_SetWordEnd does that. With a count of zero the last node is the root.
QxResult ugraph_AddUnits(UnitGraph* g, const uint16_t* units, uint32_t count, uint32_t kind, UgAddInfo* info,
                         UnitNode** outLast) {
  if (info) *info = UgAddInfo{};
  UnitNode* node = g->root;
  const bool phonetic = kind == kUgKindPhonetic;
  // The key rule: the neighbours a phoneme is expanded with.
  uint8_t left = (!g->contextA || g->contextB) ? g->startUnit : g->defaultUnit;
  bool rightDefault = g->contextA;
  bool chained = g->contextC;
  uint32_t chainedCount = 0;
  uint32_t depth = 0;
  for (uint32_t i = 0; i < count; i += phonetic ? 1 : 2) {
    uint16_t label = 0;
    QxResult r = 0;
    if (phonetic) {
      // Both the unit and its right neighbour are checked before they are narrowed to 8 bits for
      // the key.
      if (units[i] > 0xFF || (i + 1 < count && units[i + 1] > 0xFF)) return graphstatus::kInvalidArgument;
      const uint8_t u = uint8_t(units[i]);
      const uint8_t right = (i + 1 == count || rightDefault) ? g->defaultUnit : uint8_t(units[i + 1]);
      r = seqtab_InternKey(g->table, UnitKey{left, u, right, positionOf(i, count)}, &label);
      if (chained) {
        left = u;
        rightDefault = false;
        // A contextCount of zero leaves chaining on for the whole word. With 1, as in variant 4,
        // the second phoneme alone gets both neighbours: (D,5,D), (5,6,7), (D,7,D).
        if (g->contextCount && ++chainedCount >= g->contextCount) chained = false;
      } else {
        left = g->contextB ? u : g->defaultUnit;
        rightDefault = true;
      }
    } else {
      // Other kinds take two units per label; with an odd count the last label takes one.
      r = seqtab_InternLiteral(g->table, units + i, count - i < 2 ? 1 : 2, &label);
    }
    if (r) return r;
    if (label > kUgLabelMask) return graphstatus::kImageRefused;
    UnitNode* children = static_cast<UnitNode*>(node->pointer);
    UnitNode* child = nullptr;
    for (uint32_t c = childCount(node); c-- > 0 && !child;)
      if ((children[c].label & kUgLabelMask) == label) child = children + c;
    if (!child) {
      child = appendChild(g, node, label);
      if (!child) return graphstatus::kOutOfMemory;
      if (info) info->newNodes = 1;
    }
    if (depth++ == 0) {
      // Set on reused children as well; ugraph_ClearWordEnd stops climbing at this mark.
      child->count |= kUgWordStart;
      const auto position = uint32_t(child - static_cast<UnitNode*>(node->pointer));
      if (info) info->position = uint8_t(position > kUgMaxPosition ? kUgMaxPosition : position);
    }
    node = child;
  }
  if (depth > g->maxDepth) g->maxDepth = depth;
  g->scratchSize = g->maxDepth;
  if (outLast) *outLast = node;
  return 0;
}

// Zero means either no word end or a word end whose payload is zero, so callers that must tell
// them apart test the flag.
uintptr_t ugraph_Payload(const UnitNode* node) {
  if (!isWordEnd(node)) return 0;
  if (!childCount(node)) return reinterpret_cast<uintptr_t>(node->pointer);
  return static_cast<const uintptr_t*>(node->pointer)[-1];
}

UnitNode* ugraph_Children(const UnitNode* node) {
  return childCount(node) ? static_cast<UnitNode*>(node->pointer) : nullptr;
}

// If the children had to move, outMoved receives their new address so that the caller can replace
// pointers it holds. On a node that is already a word end, the payload is overwritten and wordEnds
// stays the same.
QxResult ugraph_SetWordEnd(UnitGraph* g, UnitNode* node, uintptr_t payload, UnitNode** outMoved) {
  if (outMoved) *outMoved = nullptr;
  const uint32_t k = childCount(node);
  // The array moves into a block with the payload slot in front.
  if (!isWordEnd(node) && k) {
    if (!moveChildren(g, node, true)) return graphstatus::kOutOfMemory;
    if (outMoved) *outMoved = static_cast<UnitNode*>(node->pointer);
  }
  if (!isWordEnd(node)) ++g->wordEnds;
  node->count |= kUgWordEnd;
  if (k)
    static_cast<uintptr_t*>(node->pointer)[-1] = payload;
  else
    node->pointer = reinterpret_cast<void*>(payload);
  return 0;
}

QxResult ugraph_SetWordEndSimple(UnitGraph* g, UnitNode* node, uintptr_t payload) {
  return ugraph_SetWordEnd(g, node, payload, nullptr);
}

// Adds n zeroed children in one move, with parents set and labels left for the caller. A node that
// becomes a word end here starts with payload zero, and an existing payload is carried over.
QxResult ugraph_ReserveChildren(UnitGraph* g, UnitNode* node, uint32_t n, int asWordEnd) {
  const uint32_t k = childCount(node);
  // Written as a subtraction so that a huge n cannot wrap, and the count cannot spill into the
  // flag bits.
  if (n > kUgChildMask - k) return graphstatus::kImageRefused;
  const bool wasEnd = isWordEnd(node), end = wasEnd || asWordEnd;
  if (n == 0 && end == wasEnd) return 0;
  const uintptr_t payload = ugraph_Payload(node);
  UnitNode* grown = k + n ? allocChildren(g, k + n, end) : nullptr;
  if (k + n && !grown) return graphstatus::kOutOfMemory;
  if (k) {
    std::memcpy(grown, node->pointer, k * sizeof(UnitNode));
    freeChildren(g, node);
  }
  for (uint32_t i = k; i < k + n; ++i) grown[i].parent = node;
  if (grown) {
    relink(grown, k);
    if (end) reinterpret_cast<uintptr_t*>(grown)[-1] = payload;
    node->pointer = grown;
  } else {
    node->pointer = reinterpret_cast<void*>(payload);  // a word end without children
  }
  node->count = uint16_t((node->count + n) | (end ? uint32_t(kUgWordEnd) : 0u));
  g->nodeCount += n;
  if (end && !wasEnd) ++g->wordEnds;
  return 0;
}

QxResult ugraph_ClearWordEnd(UnitGraph* g, UnitNode* node) {
  if (!isWordEnd(node)) return 0;
  if (childCount(node)) {
    // The array moves into a block without the payload slot.
    if (!moveChildren(g, node, false)) return graphstatus::kOutOfMemory;
    node->count = uint16_t(node->count & ~kUgWordEnd);
    --g->wordEnds;
    return 0;
  }
  node->count = uint16_t(node->count & ~kUgWordEnd);
  node->pointer = nullptr;
  --g->wordEnds;
  if (node == g->root) return 0;
  // Up the chain that now leads nowhere, as far as the word start.
  UnitNode* n = node;
  // If a leads to b and d, and b to c, clearing c climbs to b and stops because a has two
  // children. Then b and c go, and a and d stay.
  while (!(n->count & kUgWordStart) && n->parent != g->root && childCount(n->parent) == 1 && !isWordEnd(n->parent))
    n = n->parent;
  ugraph_FreeChildren(g, n);
  return removeChild(g, n->parent, n);
}

// Empties the node but keeps it, along with its word-end mark and payload. The payload is saved
// first because it may sit in front of the array about to be released.
void ugraph_FreeChildren(UnitGraph* g, UnitNode* top) {
  if (!childCount(top)) return;
  const uintptr_t payload = ugraph_Payload(top);
  // Depth first, each array after everything below it.
  UnitNode* n = top;
  while (childCount(n)) n = static_cast<UnitNode*>(n->pointer);
  for (;;) {
    if (n != top) --g->nodeCount;
    if (isWordEnd(n) && n != top) --g->wordEnds;
    // Everything below n is finished here. The array holding n itself is released later, when the
    // walk reaches its parent, so n can still be read for its sibling and parent.
    freeChildren(g, n);
    if (n == top) break;
    UnitNode* p = n->parent;
    if (n + 1 < static_cast<UnitNode*>(p->pointer) + childCount(p)) {
      n = n + 1;
      while (childCount(n)) n = static_cast<UnitNode*>(n->pointer);
    } else {
      n = p;
    }
  }
  top->count = uint16_t(top->count & ~kUgChildMask);
  top->pointer = isWordEnd(top) ? reinterpret_cast<void*>(payload) : nullptr;
}

void ugraph_Destroy(UnitGraph* g) {
  if (!g) return;
  // The root comes from the heap and not the pool, so it needs its own release unless another
  // owner has it.
  if (g->root && !g->rootNotOwned) {
    ugraph_FreeChildren(g, g->root);
    heap_Free(g->heap, g->root);
  }
  fastallo_FreeAll(&g->pool);
  heap_Free(g->heap, g->scratch);
  heap_Free(g->heap, g);
}

// A nonzero result from the visitor ends the walk and is returned. The walk continues from the
// visited node, so the visitor must leave that node in place.
int ugraph_VisitWordEnds(UnitNode* node, UgWordEndVisitor visitor, void* argument) {
  for (UnitNode* n = node; n; n = nextInOrder(n, node))
    if (isWordEnd(n))
      if (int r = visitor(n, argument)) return r;
  return 0;
}

int ugraph_VisitWordEndsFrom(UnitGraph* g, UgWordEndVisitor visitor, void* argument) {
  return g->root ? ugraph_VisitWordEnds(g->root, visitor, argument) : 0;
}

// Points the children back at this node and, for a word end, records it at index pending and
// reports it. Parents must be handled before their children, because the position is measured from
// the node's own parent link. Advancing pending is up to the caller.
int ugraph_FixNode(UnitGraph*, UnitNode* node, uint32_t pending, const UgFixTables* tables) {
  const uint32_t k = childCount(node);
  for (uint32_t i = 0; i < k; ++i) static_cast<UnitNode*>(node->pointer)[i].parent = node;
  if (!isWordEnd(node) || !tables) return 0;
  // Word ends past the capacity are not recorded, but the report is still called for them.
  if (pending < tables->capacity) {
    tables->nodes[pending] = node;
    uint32_t position = 0;
    if (node->parent) position = uint32_t(node - static_cast<UnitNode*>(node->parent->pointer));
    tables->positions[pending] = uint8_t(position > kUgMaxPosition ? kUgMaxPosition : position);
  }
  return tables->report ? tables->report(node, tables->argument) : 0;
}

}  // extern "C"

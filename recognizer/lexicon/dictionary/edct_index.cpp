// The ordered index: growable arrays, the node pool, the balanced tree and
// the walks.
#include "recognizer/lexicon/dictionary/edct_index.h"

#include <cstring>

#include "recognizer/lexicon/dictionary/edct_results.h"
#include "runtime/qx_heap.h"

namespace edct {

namespace {

constexpr uint64_t roundUp(uint64_t x, uint64_t a) { return (x + a - 1) / a * a; }

constexpr uint32_t kFirstNodes = 16;  // node slots of a new index

// ---- growable array --------------------------------------------------------

bool arrayReserve(Array* a, uint64_t needed) {
  if (needed <= a->capacity) return true;
  // The first block holds what is asked for, and each growth doubles the
  // block up to the step, then adds the step: an index of a few records
  // (a dictionary may hold thousands of them) costs little, a large one few
  // reallocations.
  const uint64_t grow = a->capacity < a->step ? a->capacity : a->step;
  uint64_t capacity = uint64_t(a->capacity) + grow;
  if (capacity < needed) capacity = needed;
  if (capacity * a->elementSize > 0xFFFFFFFFu) return false;
  void* grown = heap_Realloc(a->record->heap, a->data, size_t(capacity * a->elementSize));
  if (!grown) return false;
  a->data = static_cast<uint8_t*>(grown);
  a->capacity = uint32_t(capacity);
  return true;
}

// ---- records ---------------------------------------------------------------

uint8_t* at(const Index* index, uint64_t offset) { return index->records.data + offset; }

const char16_t* recordKey(const Index* index, uint32_t offset) {
  return reinterpret_cast<const char16_t*>(at(index, offset));
}

// Offsets of a record's size word, value bytes and next word.
struct RecordParts {
  uint32_t sizeAt, valueAt, nextAt, size;
};

RecordParts parts(const Index* index, uint32_t offset) {
  RecordParts p{};
  p.sizeAt = uint32_t(roundUp(offset + 2ull * (keyUnits(recordKey(index, offset)) + 1), 4));
  std::memcpy(&p.size, at(index, p.sizeAt), 4);
  p.valueAt = p.sizeAt + 4;
  p.nextAt = uint32_t(roundUp(uint64_t(p.valueAt) + p.size, 4));
  return p;
}

uint32_t nextOf(const Index* index, uint32_t offset) {
  uint32_t next;
  std::memcpy(&next, at(index, parts(index, offset).nextAt), 4);
  return next;
}

RecordView view(const Index* index, uint32_t offset, uint32_t* next) {
  const RecordParts p = parts(index, offset);
  std::memcpy(next, at(index, p.nextAt), 4);
  return {recordKey(index, offset), at(index, p.valueAt), p.size, *next != 0 ? 1u : 0u};
}

// ---- node pool -------------------------------------------------------------

bool poolGrow(NodePool* pool, uint32_t capacity) {
  void* grown = heap_Realloc(pool->record->heap, pool->slots, (size_t(capacity) + 1) * sizeof(Node));
  if (!grown) return false;
  pool->slots = static_cast<Node*>(grown);
  // The new slots join the free list in ascending order.
  for (uint32_t i = pool->capacity + 1; i <= capacity; ++i) pool->slots[i] = Node{0, 0, i < capacity ? i + 1 : 0, 0, 0};
  pool->freeHead = pool->capacity + 1;
  pool->capacity = capacity;
  return true;
}

// The pool starts small and doubles as nodes are used, by at most its step
// at a time: an index that holds few keys keeps few slots.
uint64_t grownCapacity(const NodePool* pool) {
  const uint64_t by = pool->capacity < kFirstNodes ? kFirstNodes : pool->capacity;
  return uint64_t(pool->capacity) + (by < pool->step ? by : pool->step);
}

uint32_t allocNode(NodePool* pool, uint32_t item) {
  if (pool->freeHead == 0) {
    const uint64_t capacity = grownCapacity(pool);
    if (capacity >= 0xFFFFFFFFu / sizeof(Node) || !poolGrow(pool, uint32_t(capacity))) return 0;
  }
  const uint32_t n = pool->freeHead;
  pool->freeHead = pool->slots[n].left;
  pool->slots[n] = Node{item, item, 0, 0, 0};
  return n;
}

void freeNode(NodePool* pool, uint32_t n) {
  pool->slots[n].left = pool->freeHead;
  pool->freeHead = n;
}

// ---- rotations -------------------------------------------------------------

// Repairs a node whose balance reached +2 or -2 and answers the subtree's
// new root. `shorter` becomes true when the subtree lost a level (always
// after an insertion's repair; after a deletion only when the higher child
// was not level).
uint32_t rebalance(Node* s, uint32_t n, bool* shorter) {
  Node& x = s[n];
  const int sign = x.balance > 0 ? 1 : -1;
  const uint32_t c = sign > 0 ? x.left : x.right;
  Node& y = s[c];
  if (y.balance * sign >= 0) {
    // Single rotation.
    if (sign > 0) {
      x.left = y.right;
      y.right = n;
    } else {
      x.right = y.left;
      y.left = n;
    }
    if (y.balance == 0) {
      x.balance = int8_t(sign);
      y.balance = int8_t(-sign);
      *shorter = false;
    } else {
      x.balance = 0;
      y.balance = 0;
      *shorter = true;
    }
    return c;
  }
  // Double rotation through the child's inner child.
  const uint32_t g = sign > 0 ? y.right : y.left;
  Node& z = s[g];
  if (sign > 0) {
    y.right = z.left;
    x.left = z.right;
    z.left = c;
    z.right = n;
  } else {
    y.left = z.right;
    x.right = z.left;
    z.right = c;
    z.left = n;
  }
  x.balance = z.balance == sign ? int8_t(-sign) : 0;
  y.balance = z.balance == -sign ? int8_t(sign) : 0;
  z.balance = 0;
  *shorter = true;
  return g;
}

void link(NodePool* pool, const uint32_t* path, const int8_t* dir, uint32_t i, uint32_t subtree) {
  if (i == 0) {
    pool->root = subtree;
  } else if (dir[i - 1] > 0) {
    pool->slots[path[i - 1]].left = subtree;
  } else {
    pool->slots[path[i - 1]].right = subtree;
  }
}

// ---- tree ------------------------------------------------------------------

// Answers 0 for a new node, the replaced last record when the key existed,
// or -1 when no node could be had.
int64_t treeInsert(Index* index, uint32_t item) {
  NodePool* pool = &index->nodes;
  const uint32_t n = allocNode(pool, item);
  if (n == 0) return -1;
  Node* s = pool->slots;
  if (pool->root == 0) {
    pool->root = n;
    return 0;
  }
  const char16_t* key = recordKey(index, item);
  uint32_t path[kMaxDepth];
  int8_t dir[kMaxDepth];  // +1 went left, -1 went right
  uint32_t depth = 0;
  for (uint32_t at = pool->root; at != 0;) {
    const int c = compareKeys(key, recordKey(index, s[at].last));
    if (c == 0) {
      freeNode(pool, n);
      const uint32_t old = s[at].last;
      s[at].last = item;
      return old;
    }
    path[depth] = at;
    dir[depth] = c < 0 ? 1 : -1;
    ++depth;
    at = c < 0 ? s[at].left : s[at].right;
  }
  if (dir[depth - 1] > 0) s[path[depth - 1]].left = n;
  else s[path[depth - 1]].right = n;
  // Retrace: each ancestor's side grew until one absorbs it or is repaired.
  for (uint32_t i = depth; i-- > 0;) {
    Node& a = s[path[i]];
    a.balance = int8_t(a.balance + dir[i]);
    if (a.balance == 0) break;
    if (a.balance == 1 || a.balance == -1) continue;
    bool shorter;
    link(pool, path, dir, i, rebalance(s, path[i], &shorter));
    break;
  }
  return 0;
}

uint32_t treeSearch(const Index* index, const char16_t* key) {
  const Node* s = index->nodes.slots;
  for (uint32_t at = index->nodes.root; at != 0;) {
    const int c = compareKeys(key, recordKey(index, s[at].first));
    if (c == 0) return at;
    at = c < 0 ? s[at].left : s[at].right;
  }
  return 0;
}

bool treeDelete(Index* index, const char16_t* key, uint32_t* firstRecord) {
  NodePool* pool = &index->nodes;
  Node* s = pool->slots;
  uint32_t path[kMaxDepth];
  int8_t dir[kMaxDepth];
  uint32_t depth = 0;
  uint32_t at = pool->root;
  while (at != 0) {
    const int c = compareKeys(key, recordKey(index, s[at].first));
    if (c == 0) break;
    path[depth] = at;
    dir[depth] = c < 0 ? 1 : -1;
    ++depth;
    at = c < 0 ? s[at].left : s[at].right;
  }
  if (at == 0) return false;
  *firstRecord = s[at].first;
  if (s[at].left != 0 && s[at].right != 0) {
    // The in-order successor's records move into this node; the successor's
    // slot is the one unlinked.
    const uint32_t target = at;
    path[depth] = at;
    dir[depth] = -1;
    ++depth;
    at = s[at].right;
    while (s[at].left != 0) {
      path[depth] = at;
      dir[depth] = 1;
      ++depth;
      at = s[at].left;
    }
    s[target].first = s[at].first;
    s[target].last = s[at].last;
  }
  link(pool, path, dir, depth, s[at].left != 0 ? s[at].left : s[at].right);
  // Retrace: the side of each ancestor on the path lost a level.
  for (uint32_t i = depth; i-- > 0;) {
    Node& a = s[path[i]];
    a.balance = int8_t(a.balance - dir[i]);
    if (a.balance == 1 || a.balance == -1) break;
    if (a.balance == 0) continue;
    bool shorter;
    link(pool, path, dir, i, rebalance(s, path[i], &shorter));
    if (!shorter) break;
  }
  return true;
}

uint32_t height(const Node* s, uint32_t n) {
  // Following the balances down one path gives the height without recursion.
  uint32_t h = 0;
  while (n != 0) {
    ++h;
    n = s[n].balance < 0 ? s[n].right : s[n].left;
  }
  return h;
}

void pushLefts(Walk* walk, uint32_t n) {
  const Node* s = walk->index->nodes.slots;
  for (; n != 0; n = s[n].left) walk->stack[walk->depth++] = n;
}

}  // namespace

void arrayInit(Array* a, ResourceRecord* record, uint32_t elementSize, uint32_t step) {
  *a = Array{0, nullptr, step, 0, elementSize, record};
}

int64_t arrayAppend(Array* a, uint32_t n, uint32_t alignment) {
  const uint64_t start = roundUp(a->count, alignment);
  const uint64_t end = start + n;
  if (end > 0x7FFFFFFFu || !arrayReserve(a, end)) return -1;
  std::memset(a->data + uint64_t(a->count) * a->elementSize, 0, size_t((end - a->count) * a->elementSize));
  a->count = uint32_t(end);
  return int64_t(start);
}

int arrayRemoveAt(Array* a, uint32_t i) {
  if (i >= a->count) return 1;
  const size_t size = a->elementSize;
  std::memmove(a->data + size_t(i) * size, a->data + (size_t(i) + 1) * size, (size_t(a->count) - i - 1) * size);
  --a->count;
  return 0;
}

void arrayFree(Array* a) {
  if (a->data) heap_Free(a->record->heap, a->data);
  a->data = nullptr;
  a->count = a->capacity = 0;
}

int compareKeys(const char16_t* a, const char16_t* b) {
  for (;; ++a, ++b) {
    if (*a != *b) return uint16_t(*a) < uint16_t(*b) ? -1 : 1;
    if (*a == 0) return 0;
  }
}

uint32_t keyUnits(const char16_t* key) {
  uint32_t n = 0;
  while (key[n] != 0) ++n;
  return n;
}

QxResult indexCreate(Index* index, ResourceRecord* record, uint32_t nodeStep, uint32_t recordStep) {
  *index = Index{};
  index->record = record;
  index->cursor = -1;
  index->nodes = NodePool{nullptr, 0, 0, 0, nodeStep, record};
  arrayInit(&index->records, record, 1, recordStep);
  const uint32_t first = nodeStep < kFirstNodes ? (nodeStep ? nodeStep : 1) : kFirstNodes;
  if (!poolGrow(&index->nodes, first) || arrayAppend(&index->records, 1, 1) < 0) {
    indexDestroy(index);
    return kOutOfMemory;
  }
  return 0;
}

void indexDestroy(Index* index) {
  if (index->nodes.slots) heap_Free(index->record->heap, index->nodes.slots);
  index->nodes.slots = nullptr;
  index->nodes.capacity = index->nodes.root = index->nodes.freeHead = 0;
  arrayFree(&index->records);
}

QxResult indexInsert(Index* index, const char16_t* key, const void* value, uint32_t size) {
  Array* pool = &index->records;
  const uint32_t units = keyUnits(key);
  const int64_t keyAt = arrayAppend(pool, 2 * (units + 1), 2);
  if (keyAt < 0) return kOutOfMemory;
  std::memcpy(at(index, keyAt), key, 2 * size_t(units + 1));
  const int64_t sizeAt = arrayAppend(pool, 4, 4);
  const int64_t valueAt = sizeAt < 0 ? -1 : arrayAppend(pool, size, 1);
  if (valueAt < 0) return kOutOfMemory;
  std::memcpy(at(index, sizeAt), &size, 4);
  if (size) std::memcpy(at(index, valueAt), value, size);
  // The record is whole (its next word zeroed: the last of its key) before
  // the tree can reach it, so a failure leaves no record that a find or a
  // walk would read past.
  if (arrayAppend(pool, 4, 4) < 0) return kOutOfMemory;
  const int64_t old = treeInsert(index, uint32_t(keyAt));
  if (old < 0) return kNodePoolExhausted;
  if (old == 0) return 0;
  const uint32_t offset = uint32_t(keyAt);
  std::memcpy(at(index, parts(index, uint32_t(old)).nextAt), &offset, 4);
  return kKeyExisted;
}

QxResult indexFind(Index* index, const char16_t* key, RecordView* out) {
  uint32_t offset;
  if (index->cursor < 0) {
    const uint32_t n = treeSearch(index, key);
    if (n == 0) return kNotFound;
    offset = index->nodes.slots[n].first;
  } else {
    offset = uint32_t(index->cursor);
  }
  uint32_t next;
  *out = view(index, offset, &next);
  index->cursor = next != 0 ? int64_t(next) : -1;
  return 0;
}

QxResult indexDelete(Index* index, const char16_t* key, uint32_t* valueCount) {
  uint32_t first = 0;
  if (!treeDelete(index, key, &first)) return kNotFound;
  uint32_t n = 0;
  for (uint32_t r = first; r != 0; r = nextOf(index, r)) ++n;
  *valueCount = n;
  return 0;
}

void treeClear(NodePool* pool) {
  // Depth first with an explicit stack: a balanced tree's paths stay below
  // kMaxDepth, and a node is freed only once its children are on the stack.
  uint32_t stack[kMaxDepth + 1];
  uint32_t depth = 0;
  if (pool->root != 0) stack[depth++] = pool->root;
  while (depth > 0) {
    const uint32_t n = stack[--depth];
    const Node& node = pool->slots[n];
    if (node.left != 0) stack[depth++] = node.left;
    if (node.right != 0) stack[depth++] = node.right;
    freeNode(pool, n);
  }
  pool->root = 0;
}

uint32_t indexHeight(const Index* index) { return height(index->nodes.slots, index->nodes.root); }

void walkStart(Walk* walk, const Index* index) {
  walk->index = index;
  walk->depth = 0;
  walk->chain = -1;
  pushLefts(walk, index->nodes.root);
  walk->current = walk->depth ? walk->stack[--walk->depth] : 0;
  if (walk->current) pushLefts(walk, index->nodes.slots[walk->current].right);
}

QxResult walkRecord(Walk* walk, RecordView* out) {
  if (walk->current == 0) return kNotFound;
  const uint32_t offset = walk->chain < 0 ? walk->index->nodes.slots[walk->current].first : uint32_t(walk->chain);
  uint32_t next;
  *out = view(walk->index, offset, &next);
  walk->chain = next != 0 ? int64_t(next) : -1;
  return 0;
}

void walkNextKey(Walk* walk) {
  walk->chain = -1;
  walk->current = walk->depth ? walk->stack[--walk->depth] : 0;
  if (walk->current) pushLefts(walk, walk->index->nodes.slots[walk->current].right);
}

}  // namespace edct

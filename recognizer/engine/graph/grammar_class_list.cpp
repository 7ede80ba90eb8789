// The class list of a grammar graph.
#include "recognizer/engine/graph/grammar_class_list.h"

#include <cstring>

#include "recognizer/engine/graph/grammar_graph_internal.h"
#include "recognizer/engine/graph/graph_status.h"
#include "runtime/qx_heap.h"

namespace {

constexpr uint32_t kNone = 0xFFFFFFFF;

uint32_t readU32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// A null set counts as empty, so callers can loop over a missing set without a check.
uint32_t countOf(const NodeSet* s) { return s ? s->header & kGrSetCountMask : 0; }

NodeSet* membersOf(const GrammarNode* n) {
  // The second pointer is read as a member set only under the class bit; a node without it yields
  // null, which compares as an empty set.
  return n && (n->word & kGrClassBit) ? static_cast<NodeSet*>(n->second) : nullptr;
}

bool holds(const NodeSet* s, const GrammarNode* n) {
  for (uint32_t i = 0; i < countOf(s); ++i)
    if (s->items[i] == n) return true;
  return false;
}

// The same nodes, in any order.
bool sameNodes(const NodeSet* a, const NodeSet* b) {
  if (countOf(a) != countOf(b)) return false;
  // Equal counts and a one-way test are not enough when a node repeats: both nodes of {A, A} are
  // in {A, B}, but B is not in {A, A}. The cost grows with the square of the set size.
  for (uint32_t i = 0; i < countOf(a); ++i)
    if (!holds(b, a->items[i]) || !holds(a, b->items[i])) return false;
  return true;
}

void append(GrammarClassList* list, GrammarClass* record) {
  GrammarClass** tail = &list->first;
  while (*tail) tail = &(*tail)->next;
  *tail = record;
}

// Frees the records from `from` on (the end of the list before a load).
void truncate(GrammarClassList* list, GrammarClass** from) {
  while (GrammarClass* r = *from) {
    *from = r->next;
    heap_Free(list->graph->heap, r);
  }
}

// The index is 64 bits wide so that a stored index plus the load offset cannot wrap round to a
// low, valid node.
GrammarNode* nodeAt(const GrammarGraph* g, uint64_t index) {
  return index < g->nodes->count ? static_cast<GrammarNode*>(g->nodes->data[index]) : nullptr;
}

int read(GrammarClassList* list, const void* image, size_t size, uint32_t offset) {
  const auto* p = static_cast<const uint8_t*>(image);
  if (!p || size < 4) return graphstatus::kImageRefused;
  const uint32_t count = readU32(p);
  // Dividing the size avoids overflow in 8 * count. An image of 20 bytes has room for 2 records;
  // bytes after the last record are ignored.
  if ((size - 4) / 8 < count) return graphstatus::kImageRefused;
  GrammarClass** tail = &list->first;
  while (*tail) tail = &(*tail)->next;
  // Remembers the old end of the list, so a failure below frees only the records of this load and
  // keeps earlier ones.
  GrammarClass** start = tail;
  for (uint32_t i = 0; i < count; ++i) {
    const uint32_t first = readU32(p + 4 + 8 * size_t(i)), second = readU32(p + 8 + 8 * size_t(i));
    GrammarNode* node = nodeAt(list->graph, uint64_t(first) + offset);
    // The no-pair value is tested before the offset is added, since the sum would no longer equal
    // it.
    GrammarNode* paired = second == kNone ? nullptr : nodeAt(list->graph, uint64_t(second) + offset);
    if (!node || (second != kNone && !paired)) {
      truncate(list, start);
      return graphstatus::kImageRefused;
    }
    auto* r = static_cast<GrammarClass*>(heap_Alloc(list->graph->heap, sizeof(GrammarClass)));
    if (!r) {
      truncate(list, start);
      return graphstatus::kNoMemory;
    }
    *r = GrammarClass{node, paired, nullptr};
    *tail = r;
    tail = &r->next;
  }
  return 0;
}

// Takes `node` out of the successor sets of the first `done` members.
void unlink(GrammarGraph* g, const NodeSet* members, uint32_t done, GrammarNode* node) {
  for (uint32_t i = 0; i < done; ++i) {
    NodeSet* s = members->items[i] ? members->items[i]->successors : nullptr;
    for (uint32_t k = 0; k < countOf(s); ++k) {
      // Slots are cleared first and the set is compacted once afterwards, so the count stays fixed
      // while the loop runs over it.
      if (s->items[k] == node) s->items[k] = nullptr;
    }
    if (s) grgraph_SetCompact(g, &members->items[i]->successors);
  }
}

// A class node over a copy of `members`, at the front of every member's
// successor set; null on failure (*status says why; nothing is left).
GrammarNode* makeClass(GrammarGraph* g, const NodeSet* members, QxResult* status) {
  GrammarNode* c = nullptr;
  if ((*status = grgraph_NewNode(g, &c)) != 0) return nullptr;
  c->word |= kGrClassBit | kGrClassListBit;
  NodeSet* copy = nullptr;
  if ((*status = grgraph_SetAlloc(g, countOf(members), &copy)) != 0) {
    grgraph::freeNode(g, c);
    // Lowering the count drops the last slot of the node array, so this undo is right only while
    // the new node is the last one.
    --g->nodes->count;
    return nullptr;
  }
  // The class gets its own copy, so it does not share storage with the caller's set. Null members
  // are copied too, but the loop below adds no link for them.
  std::memcpy(copy->items, members->items, countOf(members) * sizeof(GrammarNode*));
  c->second = copy;
  for (uint32_t i = 0; i < countOf(members); ++i) {
    GrammarNode* m = members->items[i];
    if (!m) continue;
    if ((*status = grgraph_SetPrepend(g, &m->successors, c)) != 0) {
      // Member i got no link because its prepend failed, so only the i members before it are
      // undone.
      unlink(g, members, i, c);
      grgraph::freeNode(g, c);
      --g->nodes->count;
      return nullptr;
    }
  }
  return c;
}

}  // namespace

extern "C" {

int grclass_Create(GrammarGraph* graph, GrammarClassList** out) {
  *out = static_cast<GrammarClassList*>(heap_Alloc(graph->heap, sizeof(GrammarClassList)));
  if (!*out) return graphstatus::kNoMemory;
  **out = GrammarClassList{graph, nullptr};
  return 0;
}

void grclass_Destroy(GrammarClassList* list) {
  if (!list) return;
  // Only the records are freed. The class nodes they point to stay in the graph.
  truncate(list, &list->first);
  heap_Free(list->graph->heap, list);
}

int grclass_Load(GrammarClassList* list, const void* image, size_t size) { return read(list, image, size, 0); }

int grclass_Append(GrammarClassList* list, const void* image, size_t size, uint32_t offset) {
  return read(list, image, size, offset);
}

int grclass_Find(const GrammarClassList* list, const NodeSet* members, const NodeSet* second, GrammarClass** out) {
  *out = nullptr;
  for (GrammarClass* r = list->first; r; r = r->next) {
    if (!sameNodes(membersOf(r->node), members)) continue;
    // With no second set, only a record without a paired node matches; otherwise the paired node's
    // members must match as well.
    if (second ? r->paired && sameNodes(membersOf(r->paired), second) : !r->paired) {
      *out = r;
      return 1;
    }
  }
  return 0;
}

int grclass_FindOrCreate(GrammarClassList* list, const NodeSet* members, const NodeSet* second, GrammarClass** out) {
  // grclass_Find answers 1 for a match, while 0 means success here. It also clears the output,
  // which therefore stays null on every failure below.
  if (grclass_Find(list, members, second, out)) return 0;
  GrammarGraph* g = list->graph;
  // The record is allocated before the graph is touched, so running out of memory here needs no
  // undo.
  auto* r = static_cast<GrammarClass*>(heap_Alloc(g->heap, sizeof(GrammarClass)));
  if (!r) return graphstatus::kNoMemory;
  QxResult status = 0;
  GrammarNode* node = makeClass(g, members, &status);
  GrammarNode* paired = node && second ? makeClass(g, second, &status) : nullptr;
  if (!node || (second && !paired)) {
    if (node) {
      // Reached when the second class failed after the first was made. makeClass has already taken
      // its own node off again, so the first class is once more the last node and the count can
      // drop by one.
      unlink(g, members, countOf(members), node);
      grgraph::freeNode(g, node);
      --g->nodes->count;
    }
    heap_Free(g->heap, r);
    return int(status);
  }
  *r = GrammarClass{node, paired, nullptr};
  append(list, r);
  *out = r;
  return 0;
}

void grclass_Remove(GrammarClassList* list, GrammarClass* record) {
  // The record is found by address, and one that is not in the list is left alone. Its class nodes
  // and their links remain in the graph.
  for (GrammarClass** at = &list->first; *at; at = &(*at)->next) {
    if (*at != record) continue;
    *at = record->next;
    heap_Free(list->graph->heap, record);
    return;
  }
}

int grclass_Write(const GrammarClassList* list, void* buffer, uint32_t* outSize) {
  uint32_t count = 0;
  for (const GrammarClass* r = list->first; r; r = r->next) ++count;
  *outSize = 8 * count + 4;
  if (!buffer) return 0;
  auto* out = static_cast<uint8_t*>(buffer);
  std::memcpy(out, &count, 4);
  uint32_t at = 4;
  for (const GrammarClass* r = list->first; r; r = r->next, at += 8) {
    // Nodes are written as the index bits of their word, which loading looks up as positions in
    // the node array, after adding the offset given to grclass_Append.
    const uint32_t pair[2] = {r->node->word & kGrIndexMask, r->paired ? r->paired->word & kGrIndexMask : kNone};
    std::memcpy(out + at, pair, 8);
  }
  return 0;
}

}  // extern "C"

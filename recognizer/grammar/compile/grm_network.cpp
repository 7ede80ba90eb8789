// Node lists: growth, copies that keep their structure, and cutting nodes.
#include "recognizer/grammar/compile/grm_network.h"

#include <cstring>

#include "runtime/qx_heap.h"

namespace grm {

// Builds and reshapes networks held as arrays of node pointers on the grammar's heap. Successor
// lists refer to nodes by address, so copying uses each source node's scratch word to find its
// copy, and cutting a node searches the remaining nodes for references to it. Growth stores the
// new pointer only once the reallocation has succeeded, so a failed one leaves the list's fields
// as they were.
bool push(GrmHandle* g, NodeList* list, GrmNode* node) {
  if (list->count == list->capacity) {
    const uint32_t grown = list->capacity < 8 ? 8 : list->capacity * 2;
    auto* data = static_cast<GrmNode**>(heap_Realloc(heapOf(g), list->data, grown * sizeof(GrmNode*)));
    if (!data) return false;
    list->data = data;
    list->capacity = grown;
  }
  list->data[list->count++] = node;
  return true;
}

void freeNodes(GrmHandle* g, GrmNode** nodes, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) freeNode(g, nodes[i]);
  heap_Free(heapOf(g), nodes);
}

void freeList(GrmHandle* g, NodeList* list) {
  freeNodes(g, list->data, list->count);
  *list = NodeList{};
}

// Works in two passes because a successor may come later in the array than the node that names it:
// the first pass leaves each copy's address in its source's scratch, the second translates the
// successors. `nodes` must not be the list's own array, since push can move that.
bool appendCopies(GrmHandle* g, NodeList* list, GrmNode* const* nodes, uint32_t count) {
  const uint32_t first = list->count;
  bool ok = true;
  for (uint32_t i = 0; i < count && ok; ++i) {
    GrmNode* c = newNode(g, nodes[i]->item, nodeFlags(nodes[i]));
    ok = c && push(g, list, c);
    if (!ok)
      freeNode(g, c);
    else
      nodes[i]->scratch = reinterpret_cast<uintptr_t>(c);
  }
  for (uint32_t i = 0; i < count && ok; ++i) {
    const GrmNode* s = nodes[i];
    GrmNode* c = list->data[first + i];
    const uint32_t n = successorCount(s);
    if (!n) continue;
    c->successors = static_cast<GrmNode**>(heap_Alloc(heapOf(g), n * sizeof(GrmNode*)));
    if (!c->successors) {
      ok = false;
      break;
    }
    for (uint32_t k = 0; k < n; ++k) c->successors[k] = reinterpret_cast<GrmNode*>(s->successors[k]->scratch);
    setSuccessorCount(c, n);
  }
  // Done after a failure too: null-node removal reads a zero scratch as a node not yet visited.
  for (uint32_t i = 0; i < count; ++i) nodes[i]->scratch = 0;
  return ok;
}

void cutNode(GrmHandle* g, NodeList* list, uint32_t at) {
  GrmNode* cut = list->data[at];
  std::memmove(list->data + at, list->data + at + 1, (list->count - at - 1) * sizeof(GrmNode*));
  --list->count;
  for (uint32_t i = 0; i < list->count; ++i) {
    GrmNode* n = list->data[i];
    uint32_t kept = 0;
    // Compacts in place and drops repeats as well: {A, cut, B, cut} becomes {A, B} with count 2.
    for (uint32_t k = 0; k < successorCount(n); ++k)
      if (n->successors[k] != cut) n->successors[kept++] = n->successors[k];
    setSuccessorCount(n, kept);
    if (!kept && n->successors) {
      heap_Free(heapOf(g), n->successors);
      n->successors = nullptr;
    }
  }
  freeNode(g, cut);
}

bool addSuccessors(GrmHandle* g, GrmNode* from, GrmNode* const* to, uint32_t count) {
  if (!count) return true;
  const uint32_t have = successorCount(from);
  auto* grown = static_cast<GrmNode**>(heap_Realloc(heapOf(g), from->successors, (have + count) * sizeof(GrmNode*)));
  if (!grown) return false;
  std::memcpy(grown + have, to, count * sizeof(GrmNode*));
  from->successors = grown;
  setSuccessorCount(from, have + count);
  return true;
}

}  // namespace grm

// The left-recursion check of an expanded rule. References of the rule to
// itself at its end (final, no successors, not initial) become loops back
// to the rule's initial nodes; any other reference to itself is refused
// before anything changes. After the loops are made, every initial node
// must still reach a final one. A self-reference taken out of the body no
// longer counts as a reference to the rule. The walks keep visited marks and explicit
// stacks, so their cost stays linear in the network per initial node.
#include <cstring>

#include "platform/plat_wideformat.h"
#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/checks/grm_checks.h"
#include "recognizer/grammar/store/grm_store.h"
#include "runtime/qx_heap.h"

namespace {

struct Network {
  GrmNode*** nodes;
  uint32_t* count;
};

Network networkOf(GrmRule* rule) {
  if (rule->expanded) return {&rule->expanded, &rule->expandedCount};
  return {&rule->nodes, &rule->nodeCount};
}

bool selfReference(const GrmNode* n, const GrmRule* rule) {
  return n->item == reinterpret_cast<const GrmItem*>(rule);
}

// At the rule's end: final, without successors and not initial.
bool atEnd(const GrmNode* n) {
  const uint32_t flags = grm::nodeFlags(n);
  return grm::successorCount(n) == 0 && (flags & kGrmNodeFinal) && !(flags & kGrmNodeInitial);
}

template <class T>
T* allocArray(GrmHandle* g, uint32_t n) {
  return static_cast<T*>(heap_Calloc(grm::heapOf(g), n ? n : 1, sizeof(T)));
}

// Node positions live in the scratch words while the walk runs; the old
// scratch words come back afterwards.
class Positions {
 public:
  Positions(GrmHandle* g, GrmNode* const* nodes, uint32_t count)
      : g_(g), nodes_(nodes), count_(count), saved_(allocArray<uintptr_t>(g, count)) {
    for (uint32_t i = 0; saved_ && i < count; ++i) {
      saved_[i] = nodes[i]->scratch;
      nodes[i]->scratch = i;
    }
  }
  ~Positions() {
    for (uint32_t i = 0; saved_ && i < count_; ++i) nodes_[i]->scratch = saved_[i];
    heap_Free(grm::heapOf(g_), saved_);
  }
  bool ok() const { return saved_ != nullptr; }
  // The node's position, or false for a node outside the network.
  bool of(const GrmNode* n, uint32_t* at) const {
    *at = uint32_t(n->scratch);
    return n->scratch < count_ && nodes_[n->scratch] == n;
  }

 private:
  GrmHandle* g_;
  GrmNode* const* nodes_;
  uint32_t count_;
  uintptr_t* saved_;
};

// A final node can be reached from the node's successors. `seen` and
// `stack` hold room for every node.
bool reachesFinal(const GrmNode* start, GrmNode* const* nodes, const Positions& at, uint8_t* seen, uint32_t* stack,
                  uint32_t count) {
  std::memset(seen, 0, count);
  uint32_t depth = 0;
  const auto push = [&](const GrmNode* from) {
    for (uint32_t s = 0; s < grm::successorCount(from); ++s) {
      uint32_t i = 0;
      if (at.of(from->successors[s], &i) && !seen[i]) {
        seen[i] = 1;
        stack[depth++] = i;
      }
    }
  };
  push(start);
  while (depth > 0) {
    const GrmNode* n = nodes[stack[--depth]];
    if (grm::nodeFlags(n) & kGrmNodeFinal) return true;
    push(n);
  }
  return false;
}

QxResult terminates(GrmHandle* g, const GrmRule* rule, GrmNode* const* nodes, uint32_t count) {
  Positions at(g, nodes, count);
  auto* seen = allocArray<uint8_t>(g, count);
  auto* stack = allocArray<uint32_t>(g, count);
  QxResult r = at.ok() && seen && stack ? 0 : grm::kGrmCheckNoMemory;
  for (uint32_t i = 0; i < count && r == 0; ++i) {
    const GrmNode* n = nodes[i];
    const uint32_t flags = grm::nodeFlags(n);
    if (!(flags & kGrmNodeInitial) || (flags & kGrmNodeFinal)) continue;
    if (!reachesFinal(n, nodes, at, seen, stack, count))
      r = rule->nullable[kGrmDerivedNullable] ? 0 : grm::kGrmNoWayToFinish;
  }
  heap_Free(grm::heapOf(g), seen);
  heap_Free(grm::heapOf(g), stack);
  return r;
}

// Drops the node's successors that are removed self-references; true when
// it had any.
bool dropSelfReferences(GrmNode* n, const GrmRule* rule) {
  uint32_t kept = 0;
  const uint32_t count = grm::successorCount(n);
  for (uint32_t s = 0; s < count; ++s)
    if (!selfReference(n->successors[s], rule)) n->successors[kept++] = n->successors[s];
  grm::setSuccessorCount(n, kept);
  return kept != count;
}

// Every node that led into a removed self-reference loops back to the
// rule's initial nodes instead, and may end there when the rule can match
// nothing.
QxResult makeLoops(GrmHandle* g, GrmRule* rule, GrmNode** nodes, uint32_t count) {
  uint32_t starts = 0;
  for (uint32_t i = 0; i < count; ++i) starts += (grm::nodeFlags(nodes[i]) & kGrmNodeInitial) != 0;
  const bool nullable = rule->nullable[kGrmDeclaredNullable] || rule->nullable[kGrmDerivedNullable];
  for (uint32_t i = 0; i < count; ++i) {
    GrmNode* p = nodes[i];
    if (!dropSelfReferences(p, rule)) continue;
    if (nullable) grm::setNodeFlags(p, kGrmNodeFinal);
    const uint32_t kept = grm::successorCount(p);
    auto* grown = static_cast<GrmNode**>(
        heap_Realloc(grm::heapOf(g), p->successors, (kept + starts ? kept + starts : 1) * sizeof(GrmNode*)));
    if (!grown) return grm::kGrmCheckNoMemory;
    p->successors = grown;
    for (uint32_t k = 0; k < count; ++k) {
      GrmNode* start = nodes[k];
      if (!(grm::nodeFlags(start) & kGrmNodeInitial)) continue;
      p->successors[grm::successorCount(p)] = start;
      grm::setSuccessorCount(p, grm::successorCount(p) + 1);
      grm::setNodeFlags(start, kGrmNodeLinked);
    }
    if (grm::successorCount(p) > 0) grm::setNodeFlags(p, kGrmNodeLinked);
  }
  return 0;
}

}  // namespace

extern "C" QxResult GrmCheckLeftRecursion(GrmHandle* grammar, GrmRule* rule) {
  if (!grammar) return grm::kGrmNullGrammar;
  const Network net = networkOf(rule);
  const bool counted = *net.nodes == rule->nodes;
  GrmNode** nodes = *net.nodes;
  const uint32_t count = *net.count;
  uint32_t removed = 0;
  for (uint32_t i = 0; i < count; ++i) {
    if (!selfReference(nodes[i], rule)) continue;
    if (!atEnd(nodes[i]))
      return grm::after(grm::reportText(grammar, plat::formatWide(u"The rule %s was found to be left recursive.",
                                                                  rule->name),
                                        grm::kGrmCheckNoMemory),
                        grm::kGrmLeftRecursive);
    ++removed;
  }
  if (removed == 0) return 0;
  // The self-references go to the end of the list, out of the network.
  uint32_t kept = 0;
  GrmNode** ends = allocArray<GrmNode*>(grammar, removed);
  if (!ends) return grm::kGrmCheckNoMemory;
  for (uint32_t i = 0, e = 0; i < count; ++i) {
    if (selfReference(nodes[i], rule))
      ends[e++] = nodes[i];
    else
      nodes[kept++] = nodes[i];
  }
  *net.count = kept;
  QxResult r = makeLoops(grammar, rule, nodes, kept);
  if (r == 0) r = terminates(grammar, rule, nodes, kept);
  // Body nodes count as references to their rule; the nodes of an expansion
  // are copies that hold no counts.
  for (uint32_t i = 0; i < removed; ++i) {
    if (counted) grm::releaseItem(ends[i]->item);
    grm::freeNode(grammar, ends[i]);
  }
  heap_Free(grm::heapOf(grammar), ends);
  return r;
}

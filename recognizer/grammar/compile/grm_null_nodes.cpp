// Null-node removal: every node over a null item is bypassed (its
// predecessors take its successors, and its finality) and freed.
#include <new>
#include <unordered_set>
#include <vector>

#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/compile/grm_compile.h"
#include "recognizer/grammar/compile/grm_network.h"
#include "recognizer/grammar/store/grm_store.h"
#include "runtime/qx_heap.h"

namespace {

enum : uintptr_t { kUnseen = 0, kResolving = 1, kResolved = 2 };

bool isNull(const GrmNode* n) { return n->item->kind == kGrmItemNull; }

struct Bypass {
  GrmHandle* g;
  std::vector<GrmNode*> closure;
  std::vector<GrmNode*> walk;
  std::vector<GrmNode*> seen;

  // The non-null nodes reached from a null node through null nodes only,
  // and whether one of those null nodes is final. Used on a cycle of null
  // nodes, where the one still being resolved has no finished list.
  bool collect(GrmNode* from) {
    closure.clear();
    walk.assign(1, from);
    seen.assign(1, from);
    from->flagsAndCount |= kGrmNodeMark;
    bool final = false;
    while (!walk.empty()) {
      GrmNode* n = walk.back();
      walk.pop_back();
      final |= (grm::nodeFlags(n) & kGrmNodeFinal) != 0;
      for (uint32_t k = 0; k < grm::successorCount(n); ++k) {
        GrmNode* s = n->successors[k];
        if (grm::nodeFlags(s) & kGrmNodeMark) continue;
        s->flagsAndCount |= kGrmNodeMark;
        seen.push_back(s);
        if (isNull(s))
          walk.push_back(s);
        else
          closure.push_back(s);
      }
    }
    for (GrmNode* n : seen) grm::clearNodeFlags(n, kGrmNodeMark);
    return final;
  }

  // Replaces the successor at k by the list: the first in its place, the
  // rest at the end; an empty list takes the entry out.
  bool splice(GrmNode* n, uint32_t k, GrmNode* const* list, uint32_t count) {
    if (!count) {
      const uint32_t left = grm::successorCount(n) - 1;
      for (uint32_t i = k; i < left; ++i) n->successors[i] = n->successors[i + 1];
      grm::setSuccessorCount(n, left);
      return true;
    }
    n->successors[k] = list[0];
    return grm::addSuccessors(g, n, list + 1, count - 1);
  }

  // Resolves the null successors of `root` (a null node itself, or any
  // other node once every null node is resolved). Null successors are
  // resolved before their predecessors through an explicit stack, so long
  // chains of null nodes take no deep recursion.
  bool resolve(GrmNode* root) {
    struct Frame {
      GrmNode* node;
      uint32_t next;
    };
    std::vector<Frame> stack{{root, 0}};
    if (isNull(root)) root->scratch = kResolving;
    while (!stack.empty()) {
      Frame& f = stack.back();
      GrmNode* n = f.node;
      if (f.next >= grm::successorCount(n)) {
        if (isNull(n)) n->scratch = kResolved;
        stack.pop_back();
        continue;
      }
      GrmNode* s = n->successors[f.next];
      if (!isNull(s)) {
        ++f.next;
        continue;
      }
      if (s == n) {  // a null node that loops to itself adds nothing
        if (!splice(n, f.next, nullptr, 0)) return false;
        continue;
      }
      if (s->scratch == kUnseen) {
        s->scratch = kResolving;
        stack.push_back({s, 0});
        continue;
      }
      bool final;
      if (s->scratch == kResolved) {
        final = (grm::nodeFlags(s) & kGrmNodeFinal) != 0;
        std::vector<GrmNode*> list(s->successors, s->successors + grm::successorCount(s));
        if (!splice(n, f.next, list.data(), uint32_t(list.size()))) return false;
      } else {
        final = collect(s);
        if (!splice(n, f.next, closure.data(), uint32_t(closure.size()))) return false;
      }
      if (final) grm::setNodeFlags(n, kGrmNodeFinal);
    }
    return true;
  }
};

// An entry node lists each successor once: a duplicate is replaced by the
// list's last entry. The successors kept so far are remembered in a set, so
// that long lists (an entry into a word list) take linear time.
void dropDuplicates(GrmNode* n) {
  uint32_t count = grm::successorCount(n);
  std::unordered_set<const GrmNode*> kept;
  kept.reserve(count);
  for (uint32_t i = 0; i < count;) {
    if (kept.insert(n->successors[i]).second)
      ++i;
    else
      n->successors[i] = n->successors[--count];
  }
  grm::setSuccessorCount(n, count);
}

}  // namespace

extern "C" QxResult GrmRemoveNullNodes(GrmHandle* grammar, GrmNode*** nodes, uint32_t* count) {
  if (!grammar) return grm::kGrmNullGrammar;
  GrmNode** list = *nodes;
  try {
    Bypass b{grammar, {}, {}, {}};
    bool any = false;
    for (uint32_t i = 0; i < *count; ++i) {
      if (!isNull(list[i])) continue;
      any = true;
      if (list[i]->scratch == kUnseen && !b.resolve(list[i])) return grm::kGrmBodyNoMemory;
    }
    if (!any) return 0;
    for (uint32_t i = 0; i < *count; ++i)
      if (!isNull(list[i]) && !b.resolve(list[i])) return grm::kGrmBodyNoMemory;
    // A null node where paths start hands the start on to its successors.
    for (uint32_t i = 0; i < *count; ++i) {
      GrmNode* n = list[i];
      if (!isNull(n) || !(grm::nodeFlags(n) & kGrmNodeInitial)) continue;
      for (uint32_t k = 0; k < grm::successorCount(n); ++k) grm::setNodeFlags(n->successors[k], kGrmNodeInitial);
    }
    for (uint32_t i = 0; i < *count; ++i) {
      GrmNode* n = list[i];
      if (n->item->kind == kGrmItemEntry && grm::successorCount(n) >= 2) dropDuplicates(n);
    }
  } catch (const std::bad_alloc&) {
    return grm::kGrmBodyNoMemory;
  }
  uint32_t kept = 0;
  for (uint32_t i = 0; i < *count; ++i) {
    GrmNode* n = list[i];
    if (isNull(n)) {
      grm::freeNode(grammar, n);
      continue;
    }
    if (!grm::successorCount(n) && n->successors) {
      heap_Free(grm::heapOf(grammar), n->successors);
      n->successors = nullptr;
    }
    list[kept++] = n;
  }
  *count = kept;
  return 0;
}

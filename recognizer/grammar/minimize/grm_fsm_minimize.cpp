// Brzozowski minimisation of a node network: subset construction over the
// reversed automaton, then over the reverse of the result, then one node
// per state of the last automaton.
#include <algorithm>
#include <new>
#include <unordered_map>
#include <vector>

#include "recognizer/grammar/minimize/grm_fsm.h"
#include "recognizer/grammar/minimize/grm_fsm_label.h"
#include "runtime/qx_heap.h"

namespace {

using grm::FsmLabels;

constexpr uint32_t kStart = 0;  // the state holding the super-start state
constexpr uint32_t kFinal = 1;  // the state holding the super-final state

// An automaton: state k has arcs out (`out`) and in (`in`), the states of
// the previous automaton it holds (`members`), and the label of its first
// member. State numbers are indices; creation order is index order.
struct Automaton {
  std::vector<std::vector<uint32_t>> out, in, members;
  std::vector<uint32_t> label;

  uint32_t add(std::vector<uint32_t> held, uint32_t withLabel) {
    out.emplace_back();
    in.emplace_back();
    members.push_back(std::move(held));
    label.push_back(withLabel);
    return uint32_t(out.size() - 1);
  }
  void arc(uint32_t from, uint32_t to) {
    out[from].push_back(to);
    in[to].push_back(from);
  }
  uint32_t size() const { return uint32_t(out.size()); }
};

struct MembersHash {
  size_t operator()(const std::vector<uint32_t>& v) const {
    uint64_t h = 1469598103934665603ull;
    for (uint32_t x : v) h = (h ^ x) * 1099511628211ull;
    return size_t(h);
  }
};

// One subset construction over the arcs into each state of `from` (the
// reverse of its arc direction). The new automaton's arcs run from each
// subset to the subsets of its members' sources, one per label.
Automaton determiniseReverse(const Automaton& from, uint32_t startState, const FsmLabels& labels) {
  Automaton to;
  std::unordered_map<std::vector<uint32_t>, uint32_t, MembersHash> known;
  to.add({kStart}, from.label[kStart]);
  to.add({kFinal}, from.label[kFinal]);
  known.emplace(std::vector<uint32_t>{kStart}, kStart);
  known.emplace(std::vector<uint32_t>{kFinal}, kFinal);
  std::vector<uint32_t> mark(from.size(), UINT32_MAX);
  std::vector<uint32_t> targets;
  auto expand = [&](uint32_t s) {
    targets.clear();
    for (uint32_t m : to.members[s])
      for (uint32_t t : from.in[m])
        if (mark[t] != s) {
          mark[t] = s;
          targets.push_back(t);
        }
    std::sort(targets.begin(), targets.end(), [&](uint32_t a, uint32_t b) {
      const int c = labels.compare(from.label[a], from.label[b]);
      return c ? c < 0 : a > b;  // within a label, highest state number first
    });
    for (size_t i = 0; i < targets.size();) {
      size_t j = i + 1;
      while (j < targets.size() && labels.compare(from.label[targets[i]], from.label[targets[j]]) == 0) ++j;
      std::vector<uint32_t> group(targets.begin() + i, targets.begin() + j);
      auto found = known.find(group);
      uint32_t state;
      if (found != known.end()) {
        state = found->second;
      } else {
        state = to.add(group, from.label[group[0]]);
        known.emplace(std::move(group), state);
      }
      to.arc(s, state);
      i = j;
    }
  };
  expand(startState);
  for (uint32_t s = 2; s < to.size(); ++s) expand(s);
  return to;
}

// Every state's members become the input nodes its members held.
void flatten(Automaton* a, const Automaton& previous) {
  for (auto& held : a->members) {
    std::vector<uint32_t> nodes;
    for (uint32_t m : held) nodes.insert(nodes.end(), previous.members[m].begin(), previous.members[m].end());
    held = std::move(nodes);
  }
}

void freeNode(HeapHandle heap, GrmNode* n) {
  heap_Free(heap, n->successors);
  heap_Free(heap, n);
}

}  // namespace

extern "C" QxResult GrmFsmMinimize(HeapHandle heap, GrmNode*** nodes, uint32_t* count) {
  GrmNode** list = *nodes;
  const uint32_t n = list ? *count : 0;
  std::vector<GrmNode*> reps;
  std::vector<bool> copied;
  try {
    const FsmLabels labels(list, n);
    // The network as an automaton: the super states, then one per node.
    Automaton a;
    a.add({kStart}, kStart);
    a.add({kFinal}, kFinal);
    for (uint32_t i = 0; i < n; ++i) {
      a.add({i + 2}, i + 2);
      list[i]->scratch = i + 1;
    }
    for (uint32_t i = 0; i < n; ++i) {
      GrmNode* node = list[i];
      const uint32_t f = grm::nodeFlags(node);
      if (f & kGrmNodeInitial) a.arc(kStart, i + 2);
      if (f & kGrmNodeFinal) a.arc(i + 2, kFinal);
      grm::clearNodeFlags(node, kGrmNodeInitial | kGrmNodeFinal);
      for (uint32_t k = 0; k < grm::successorCount(node); ++k) {
        const GrmNode* s = node->successors[k];
        const uintptr_t at = s->scratch - 1;
        if (at < n && list[at] == s) a.arc(i + 2,
                                           uint32_t(at) + 2);  // a successor outside the list is no arc
      }
    }
    for (uint32_t i = 0; i < n; ++i) list[i]->scratch = 0;
    Automaton reversed = determiniseReverse(a, kFinal, labels);
    Automaton last = determiniseReverse(reversed, kStart, labels);
    flatten(&last, reversed);

    // One node per state from state 2 on: the first member node no earlier
    // state took, else a copy of its first member node.
    const uint32_t states = last.size();
    std::vector<bool> taken(n, false);
    reps.assign(states, nullptr);
    copied.assign(states, false);
    for (uint32_t s = 2; s < states; ++s) {
      for (uint32_t m : last.members[s])
        if (!taken[m - 2]) {
          taken[m - 2] = true;
          reps[s] = list[m - 2];
          break;
        }
      if (reps[s]) continue;
      const GrmNode* model = list[last.members[s][0] - 2];
      auto* copy = static_cast<GrmNode*>(heap_Calloc(heap, 1, sizeof(GrmNode)));
      if (!copy) throw std::bad_alloc();
      copy->item = model->item;
      copy->flagsAndCount = grm::nodeFlags(model);
      reps[s] = copy;
      copied[s] = true;
    }
    // The new successor arrays, all made before any input node goes.
    std::vector<GrmNode**> arrays(states, nullptr);
    std::vector<uint32_t> sizes(states, 0);
    bool ok = true;
    for (uint32_t s = 2; s < states && ok; ++s) {
      for (uint32_t t : last.out[s]) sizes[s] += t != kFinal;
      if (!sizes[s]) continue;
      arrays[s] = static_cast<GrmNode**>(heap_Alloc(heap, sizes[s] * sizeof(GrmNode*)));
      ok = arrays[s] != nullptr;
    }
    std::vector<GrmNode*> dropped;
    for (uint32_t i = 0; i < n; ++i)
      if (!taken[i]) dropped.push_back(list[i]);
    GrmNode** result = nullptr;
    if (ok && states > 2) {
      result = static_cast<GrmNode**>(heap_Realloc(heap, list, (states - 2) * sizeof(GrmNode*)));
      ok = result != nullptr;
    }
    if (!ok) {
      for (uint32_t s = 2; s < states; ++s) heap_Free(heap, arrays[s]);
      throw std::bad_alloc();
    }
    if (states <= 2) heap_Free(heap, list);
    // Input nodes no state took are freed; the taken ones get their new
    // successors, and their starts and ends from the super states' arcs.
    for (GrmNode* d : dropped) freeNode(heap, d);
    for (uint32_t s = 2; s < states; ++s) {
      GrmNode* r = reps[s];
      if (!copied[s]) heap_Free(heap, r->successors);
      r->successors = arrays[s];
      uint32_t k = 0;
      for (uint32_t t : last.out[s]) {
        if (t == kFinal)
          grm::setNodeFlags(r, kGrmNodeFinal);
        else
          r->successors[k++] = reps[t];
      }
      grm::setSuccessorCount(r, k);
      r->scratch = 0;
    }
    for (uint32_t t : last.out[kStart])
      if (t >= 2) grm::setNodeFlags(reps[t], kGrmNodeInitial);
    for (uint32_t s = 2; s < states; ++s) result[s - 2] = reps[s];
    *nodes = result;
    *count = states - 2;
    return 0;
  } catch (const std::bad_alloc&) {
    for (size_t s = 0; s < copied.size(); ++s)
      if (copied[s]) heap_Free(heap, reps[s]);
    return grm::kFsmNoMemory;
  }
}

// Brzozowski minimisation of a node network: subset construction over the
// reversed automaton, then over the reverse of the result, then one node
// per state of the last automaton.
#include <algorithm>
#include <new>
#include <vector>

#include "recognizer/grammar/minimize/grm_fsm.h"
#include "recognizer/grammar/minimize/grm_fsm_automaton.h"
#include "runtime/qx_heap.h"

namespace {

using grm::FsmAutomaton;
using grm::FsmLabels;
using grm::kFsmSuperFinal;
using grm::kFsmSuperStart;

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
    // The network as an automaton, reversed and determinised, then
    // determinised again the other way round.
    FsmAutomaton reversed;
    {
      const FsmAutomaton a = grm::fsmFromNetwork(list, n);
      reversed = grm::fsmDeterminiseReverse(a, kFsmSuperFinal, labels);
    }
    grm::fsmMakeArcsIn(&reversed);
    FsmAutomaton last = grm::fsmDeterminiseReverse(reversed, kFsmSuperStart, labels);
    grm::fsmFlatten(&last, reversed);

    // One node per state from state 2 on: the first member node no earlier
    // state took, else a copy of its first member node.
    const uint32_t states = last.size();
    std::vector<bool> taken(n, false);
    reps.assign(states, nullptr);
    copied.assign(states, false);
    for (uint32_t s = 2; s < states; ++s) {
      for (uint32_t k = 0; k < last.memberCount(s); ++k) {
        const uint32_t m = last.membersOf(s)[k];
        if (taken[m - 2]) continue;
        taken[m - 2] = true;
        reps[s] = list[m - 2];
        break;
      }
      if (reps[s]) continue;
      const GrmNode* model = list[last.membersOf(s)[0] - 2];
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
      for (uint32_t k = 0; k < last.arcCount[s]; ++k) sizes[s] += last.arcsOf(s)[k] != kFsmSuperFinal;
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
      for (uint32_t a = 0; a < last.arcCount[s]; ++a) {
        const uint32_t t = last.arcsOf(s)[a];
        if (t == kFsmSuperFinal)
          grm::setNodeFlags(r, kGrmNodeFinal);
        else
          r->successors[k++] = reps[t];
      }
      grm::setSuccessorCount(r, k);
      r->scratch = 0;
    }
    for (uint32_t a = 0; a < last.arcCount[kFsmSuperStart]; ++a)
      if (last.arcsOf(kFsmSuperStart)[a] >= 2) grm::setNodeFlags(reps[last.arcsOf(kFsmSuperStart)[a]], kGrmNodeInitial);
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

// Comparing, finding and sorting the minimiser's states, and giving a
// network back its boundary flags.
#include <algorithm>
#include <new>

#include "recognizer/grammar/minimize/grm_fsm_automaton.h"

// Tells whether two states of the minimiser's automaton carry the same arcs, and sorts state lists
// by label or number. FsmStatesEquivalent copies both arc lists, puts them in label order with
// FsmSortStatesByLabel and compares them pair by pair, so the order in which arcs were added does
// not matter. FsmRestoreBoundaryFlags marks the remembered initial and final nodes again and then
// empties both lists, so a second call finds nothing to mark.
QxResult FsmStatesEquivalent(const grm::FsmAutomaton& a, const grm::FsmLabels& labels, uint32_t first,
                             uint32_t second, bool* equivalent) {
  *equivalent = false;
  const uint32_t n = a.arcCount[first];
  if (a.arcCount[second] != n) return 0;
  try {
    std::vector<uint32_t> x(a.arcsOf(first), a.arcsOf(first) + n), y(a.arcsOf(second), a.arcsOf(second) + n);
    FsmSortStatesByLabel(a, labels, x.data(), n);
    FsmSortStatesByLabel(a, labels, y.data(), n);
    for (uint32_t k = 0; k < n; ++k) {
      // The super start only pairs with itself; this is tested apart from the labels, so a
      // matching label cannot make it equal to an ordinary state.
      if ((x[k] == grm::kFsmSuperStart) != (y[k] == grm::kFsmSuperStart)) return 0;
      if (labels.compare(a.label[x[k]], a.label[y[k]]) != 0) return 0;
    }
  } catch (const std::bad_alloc&) {
    return grm::kFsmCompareNoMemory;
  }
  *equivalent = true;
  return 0;
}

QxResult FsmRestoreBoundaryFlags(grm::FsmAutomaton* a) {
  for (GrmNode* n : a->initialNodes) grm::setNodeFlags(n, kGrmNodeInitial);
  for (GrmNode* n : a->finalNodes) grm::setNodeFlags(n, kGrmNodeFinal);
  a->initialNodes = {};
  a->finalNodes = {};
  return 0;
}

void FsmSortStatesByLabel(const grm::FsmAutomaton& a, const grm::FsmLabels& labels, uint32_t* states,
                          uint32_t count) {
  // Stable, so states whose labels share a rank keep the order they came in.
  std::stable_sort(states, states + count,
                   [&](uint32_t x, uint32_t y) { return labels.rank(a.label[x]) < labels.rank(a.label[y]); });
}

void FsmSortStatesByNumber(uint32_t* states, uint32_t count, bool highestFirst) {
  if (highestFirst)
    std::sort(states, states + count, [](uint32_t x, uint32_t y) { return x > y; });
  else
    std::sort(states, states + count);
}

QxResult FsmQueryNothing() { return 0; }

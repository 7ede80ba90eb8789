#pragma once
// The working automata of network minimisation. States are numbered from 0
// in creation order; state 0 holds the super-start state and state 1 the
// super-final state. The automaton made from a network has one state per
// node (state i + 2 for node i); every later automaton is made by one
// subset construction over the arcs into the states of the one before, so
// its states' members are states of that one.
//
// Everything lives in a few flat arrays: a state's members, its arcs out
// (in the automaton's own direction) and, once made, its arcs in.
#include <cstdint>
#include <vector>

#include "recognizer/grammar/minimize/grm_fsm_label.h"
#include "recognizer/grammar/model/grm_model.h"
#include "runtime/qx_edition.h"

namespace grm {

inline constexpr uint32_t kFsmSuperStart = 0;
inline constexpr uint32_t kFsmSuperFinal = 1;
inline constexpr uint32_t kFsmNoState = UINT32_MAX;
// Out of memory in the operations that compare states.
inline constexpr QxResult kFsmCompareNoMemory = qx::result(0x8510200a);

struct FsmAutomaton {
  // Members of state s: members[memberStart[s] .. memberStart[s + 1]).
  std::vector<uint32_t> members, memberStart{0};
  // Arcs out of state s: arcs[arcStart[s] .. arcStart[s] + arcCount[s]).
  // A state's arcs are made while it is expanded, all in one run.
  std::vector<uint32_t> arcs, arcStart, arcCount;
  // Arcs into state s: in[inStart[s] .. inStart[s + 1]), made by
  // fsmMakeArcsIn.
  std::vector<uint32_t> in, inStart;
  // The label of each state: its first member's.
  std::vector<uint32_t> label;
  // The states whose first member is state p of the automaton before:
  // firstHead[p], then nextSameFirst[s] of each, until kFsmNoState.
  std::vector<uint32_t> firstHead, nextSameFirst;
  // The network's initial and final nodes, whose flags the automaton made
  // from it took over as arcs from the super-start and to the super-final
  // state.
  std::vector<GrmNode*> initialNodes, finalNodes;

  uint32_t size() const { return uint32_t(label.size()); }
  const uint32_t* membersOf(uint32_t s) const { return members.data() + memberStart[s]; }
  uint32_t memberCount(uint32_t s) const { return memberStart[s + 1] - memberStart[s]; }
  const uint32_t* arcsOf(uint32_t s) const { return arcs.data() + arcStart[s]; }
  // Appends a state (no arcs yet) and returns its number.
  uint32_t addState(const uint32_t* held, uint32_t count, uint32_t withLabel);
};

// The automaton of a network: one state per node, labels 0 and 1 for the
// super states and i + 2 for node i. The initial and final flags move from
// the nodes to arcs (the nodes are kept in the automaton's lists); a
// successor outside the list makes no arc. Node scratch words are used and
// left 0. Throws std::bad_alloc.
FsmAutomaton fsmFromNetwork(GrmNode* const* nodes, uint32_t count);
// Fills the arcs in from the arcs out.
void fsmMakeArcsIn(FsmAutomaton* a);
// One subset construction over the arcs into each state of `from`, started
// from `startState`, then the states it makes in creation order: a state's
// sources, sorted by label, grouped by equal label (each group's states
// highest number first) become the states its arcs lead to. Throws
// std::bad_alloc.
FsmAutomaton fsmDeterminiseReverse(const FsmAutomaton& from, uint32_t startState, const FsmLabels& labels);
// Every state's members become the members of its members in `previous`.
void fsmFlatten(FsmAutomaton* a, const FsmAutomaton& previous);

}  // namespace grm

// Operations of the minimiser over its automata.

// The state of `a` whose members are exactly the given ones (states of the
// automaton before), looked up among the states whose first member is the
// first given one; kFsmNoState when there is none.
uint32_t FsmFindStateByFirstMember(const grm::FsmAutomaton& a, const uint32_t* members, uint32_t count);
// Whether two states have the same number of arcs out and, with each one's
// targets sorted by label, equal labels target by target; the super-start
// state equals only itself. 0, or 0x8510200a when the sorted copies cannot
// be made.
QxResult FsmStatesEquivalent(const grm::FsmAutomaton& a, const grm::FsmLabels& labels, uint32_t first,
                             uint32_t second, bool* equivalent);
// Puts the initial and final flags back on the nodes the automaton of a
// network took them from, and empties those lists.
QxResult FsmRestoreBoundaryFlags(grm::FsmAutomaton* a);
// List helpers: states sorted by label (equal labels keep their order), or
// by state number, lowest or highest first.
void FsmSortStatesByLabel(const grm::FsmAutomaton& a, const grm::FsmLabels& labels, uint32_t* states,
                          uint32_t count);
void FsmSortStatesByNumber(uint32_t* states, uint32_t count, bool highestFirst);
// Answers 0.
QxResult FsmQueryNothing();

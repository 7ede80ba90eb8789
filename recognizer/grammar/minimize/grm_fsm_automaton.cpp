// Making the minimiser's automata: from a network, by subset construction,
// and flattening their member lists.
#include "recognizer/grammar/minimize/grm_fsm_automaton.h"

#include <algorithm>

namespace grm {

// memberStart holds one entry more than there are states, so pushing the new end closes this
// state's range. The arcStart entry is provisional: a state whose arcs are made later gets its
// real start then. The held array must not lie in this automaton's own members, which the insert
// may move.
uint32_t FsmAutomaton::addState(const uint32_t* held, uint32_t count, uint32_t withLabel) {
  members.insert(members.end(), held, held + count);
  memberStart.push_back(uint32_t(members.size()));
  arcStart.push_back(uint32_t(arcs.size()));
  arcCount.push_back(0);
  label.push_back(withLabel);
  nextSameFirst.push_back(kFsmNoState);
  return size() - 1;
}

FsmAutomaton fsmFromNetwork(GrmNode* const* nodes, uint32_t count) {
  FsmAutomaton a;
  a.members.reserve(size_t(count) + 2);
  for (uint32_t s = 0; s < count + 2; ++s) a.addState(&s, 1, s);
  // Place plus one, so that 0 means a node without a place in the list.
  for (uint32_t i = 0; i < count; ++i) nodes[i]->scratch = i + 1;
  // Arcs in the network's direction; the super-start state's arcs come
  // first, then each node's, so that each state's arcs stay in one run.
  for (uint32_t i = 0; i < count; ++i) {
    if (!(nodeFlags(nodes[i]) & kGrmNodeInitial)) continue;
    a.arcs.push_back(i + 2);
    a.initialNodes.push_back(nodes[i]);
  }
  // The super-start state's run begins at arc 0, so the arcs made so far are its count.
  a.arcCount[kFsmSuperStart] = uint32_t(a.arcs.size());
  for (uint32_t i = 0; i < count; ++i) {
    GrmNode* node = nodes[i];
    const uint32_t s = i + 2;
    a.arcStart[s] = uint32_t(a.arcs.size());
    if (nodeFlags(node) & kGrmNodeFinal) {
      a.arcs.push_back(kFsmSuperFinal);
      a.finalNodes.push_back(node);
    }
    for (uint32_t k = 0; k < successorCount(node); ++k) {
      const GrmNode* next = node->successors[k];
      // A scratch word of 0 wraps to a huge value and fails the range test; comparing the node
      // itself rejects an outside node with a leftover scratch value.
      const uintptr_t at = next->scratch - 1;
      if (at < count && nodes[at] == next) a.arcs.push_back(uint32_t(at) + 2);
    }
    a.arcCount[s] = uint32_t(a.arcs.size()) - a.arcStart[s];
  }
  // Done only after both passes have read the flags and places.
  for (uint32_t i = 0; i < count; ++i) {
    nodes[i]->scratch = 0;
    clearNodeFlags(nodes[i], kGrmNodeInitial | kGrmNodeFinal);
  }
  fsmMakeArcsIn(&a);
  return a;
}

// A counting sort by target. With arcs 0 to 2, 2 to 1 and 2 to 2, the counts 0, 0, 1, 2 sum to
// starts 0, 0, 1, 3, and in becomes 2, 0, 2.
void fsmMakeArcsIn(FsmAutomaton* a) {
  const uint32_t n = a->size();
  a->inStart.assign(size_t(n) + 1, 0);
  for (uint32_t s = 0; s < n; ++s)
    for (uint32_t k = 0; k < a->arcCount[s]; ++k) ++a->inStart[a->arcsOf(s)[k] + 1];
  for (uint32_t s = 0; s < n; ++s) a->inStart[s + 1] += a->inStart[s];
  a->in.resize(a->arcs.size());
  // A moving copy of the starts, so that inStart itself keeps the range bounds.
  std::vector<uint32_t> fill(a->inStart.begin(), a->inStart.end() - 1);
  for (uint32_t s = 0; s < n; ++s)
    for (uint32_t k = 0; k < a->arcCount[s]; ++k) a->in[fill[a->arcsOf(s)[k]]++] = s;
}

FsmAutomaton fsmDeterminiseReverse(const FsmAutomaton& from, uint32_t startState, const FsmLabels& labels) {
  FsmAutomaton to;
  to.firstHead.assign(from.size(), kFsmNoState);
  // Both super states are made up front and keep numbers 0 and 1, so a group holding just one of
  // them is found again and not added twice.
  for (uint32_t s : {kFsmSuperStart, kFsmSuperFinal}) {
    to.addState(&s, 1, from.label[s]);
    to.firstHead[s] = s;
  }
  // Holds the last state whose expansion met each source; a new state number makes old marks
  // stale, so nothing needs clearing.
  std::vector<uint32_t> mark(from.size(), kFsmNoState);
  // Each source keyed by its label's rank, then its state number highest
  // first: sorting the keys sorts the sources into their groups.
  std::vector<uint64_t> keys;
  std::vector<uint32_t> group;
  auto expand = [&](uint32_t s) {
    keys.clear();
    for (uint32_t m = 0; m < to.memberCount(s); ++m) {
      const uint32_t held = to.membersOf(s)[m];
      for (uint32_t k = from.inStart[held]; k < from.inStart[held + 1]; ++k) {
        const uint32_t t = from.in[k];
        if (mark[t] == s) continue;
        mark[t] = s;
        // With rank 3 for states 5 and 9 and rank 4 for state 6, the sorted keys give the groups
        // 9, 5 and then 6.
        keys.push_back(uint64_t(labels.rank(from.label[t])) << 32 | (UINT32_MAX - t));
      }
    }
    std::sort(keys.begin(), keys.end());
    // Replaces the start noted when the state was added, since other states' arcs may have been
    // appended since.
    to.arcStart[s] = uint32_t(to.arcs.size());
    for (size_t i = 0; i < keys.size();) {
      size_t j = i + 1;
      while (j < keys.size() && keys[j] >> 32 == keys[i] >> 32) ++j;
      group.clear();
      for (size_t k = i; k < j; ++k) group.push_back(UINT32_MAX - uint32_t(keys[k]));
      // The fixed order inside a group makes equal sets equal lists, which the lookup relies on.
      uint32_t state = FsmFindStateByFirstMember(to, group.data(), uint32_t(group.size()));
      if (state == kFsmNoState) {
        state = to.addState(group.data(), uint32_t(group.size()), from.label[group[0]]);
        to.nextSameFirst[state] = to.firstHead[group[0]];
        to.firstHead[group[0]] = state;
      }
      to.arcs.push_back(state);
      i = j;
    }
    to.arcCount[s] = uint32_t(to.arcs.size()) - to.arcStart[s];
  };
  expand(startState);
  // The size is read again each round because expand appends states. It ends because there are
  // finitely many member sets.
  for (uint32_t s = 2; s < to.size(); ++s) expand(s);
  return to;
}

// If a state holds 4 and 3, and these held 7, 5 and 5, it ends with 7, 5, 5: order and repeats
// stay. The firstHead chains still follow the old members, so look states up before flattening.
void fsmFlatten(FsmAutomaton* a, const FsmAutomaton& previous) {
  std::vector<uint32_t> members, starts{0};
  members.reserve(a->members.size());
  starts.reserve(a->memberStart.size());
  for (uint32_t s = 0; s < a->size(); ++s) {
    for (uint32_t m = 0; m < a->memberCount(s); ++m) {
      const uint32_t held = a->membersOf(s)[m];
      members.insert(members.end(), previous.membersOf(held), previous.membersOf(held) + previous.memberCount(held));
    }
    starts.push_back(uint32_t(members.size()));
  }
  a->members = std::move(members);
  a->memberStart = std::move(starts);
}

}  // namespace grm

// The members must come in the stored order, as lists are compared place by place. An automaton
// made straight from a network has no firstHead entries and finds nothing.
uint32_t FsmFindStateByFirstMember(const grm::FsmAutomaton& a, const uint32_t* members, uint32_t count) {
  if (!count || members[0] >= a.firstHead.size()) return grm::kFsmNoState;
  for (uint32_t s = a.firstHead[members[0]]; s != grm::kFsmNoState; s = a.nextSameFirst[s])
    if (a.memberCount(s) == count && std::equal(members, members + count, a.membersOf(s))) return s;
  return grm::kFsmNoState;
}

/*
 * Reads a rule's states from the site into flat vectors, then works out which states can begin or
 * end the rule. The depth-first walk reads a state once, on first meeting its handle, and appends
 * its arcs as one block; transition entries are added as the walk follows the arcs. The two
 * marking passes come last, because they look up the target of each epsilon and so need the
 * complete index.
 */
#include "sapi/recognizer/grammar/rule_graph.h"

#include <deque>

#include "platform/com/com_taskmem.h"

namespace {

// Holds a state's transitions as the site handed them, and frees them.
struct StateInfoHolder {
  SPSTATEINFO info{};
  ~StateInfoHolder() { CoTaskMemFree(info.pTransitions); }
};

// Reads one state's transitions into the graph.
HRESULT readState(ISpSREngineSite* site, uint32_t handle, RuleGraph* g) {
  // Frees the transition array on each way out, the error returns included.
  StateInfoHolder holder;
  SPSTATEINFO& info = holder.info;
  HRESULT hr = site->GetStateInfo(SPSTATEHANDLE(handle), &info);
  if (FAILED(hr)) return hr;
  // Added in 64 bits, because four 32-bit counts could wrap to a small sum and pass the check
  // below.
  const uint64_t total =
      uint64_t(info.cEpsilons) + info.cRuleTransitions + info.cWordTransitions + info.cSpecialTransitions;
  if (total > info.cAllocatedEntries || (total && !info.pTransitions)) return E_FAIL;
  // The array is read as four blocks: epsilons, rules, words, specials. With 1 epsilon, 2 rules, 1
  // word and 1 special, rules start at 1, words at 3 and specials at 4.
  const uint32_t firstRule = info.cEpsilons;
  const uint32_t firstWord = firstRule + info.cRuleTransitions;
  const uint32_t firstSpecial = firstWord + info.cWordTransitions;
  // Must be built before the loop adds arcs, since the present size of g->arcs is where this
  // state's block begins.
  RuleState state{handle, uint32_t(g->arcs.size()), uint32_t(total), false, false};
  for (uint32_t i = 0; i < total; ++i) {
    const SPTRANSITIONENTRY& t = info.pTransitions[i];
    RuleArc arc{SPTRANSEPSILON, 0, 0, uint32_t(t.hNextState), t.ID, t.RequiredConfidence};
    if (i >= firstSpecial) {
      // Text buffers and wildcards are the only special transitions accepted; any other type ends
      // the walk.
      if (t.Type != SPTRANSTEXTBUF && t.Type != SPTRANSWILDCARD) return E_INVALIDARG;
      arc.type = t.Type;
      if (t.Type == SPTRANSTEXTBUF) arc.target = t.GrammarCookie;
    } else if (i >= firstWord) {
      arc.type = SPTRANSWORD;
      arc.target = uint32_t(t.hWord);
    } else if (i >= firstRule) {
      arc.type = SPTRANSRULE;
      arc.target = uint32_t(t.hRule);
    }
    g->arcs.push_back(arc);
  }
  g->index.emplace(handle, uint32_t(g->states.size()));
  g->states.push_back(state);
  return S_OK;
}

bool hasEntry(uint8_t type) { return type == SPTRANSWORD || type == SPTRANSTEXTBUF || type == SPTRANSWILDCARD; }

// Spreads the flag forward from state 0 along epsilons. The flag doubles as the visited mark, so
// epsilon loops come to an end.
void markInitial(RuleGraph* g) {
  std::deque<uint32_t> work{0};
  g->states[0].initial = true;
  while (!work.empty()) {
    const RuleState s = g->states[work.front()];
    work.pop_front();
    for (uint32_t a = s.firstArc; a < s.firstArc + s.arcCount; ++a) {
      const RuleArc& arc = g->arcs[a];
      if (arc.type != SPTRANSEPSILON || IsRuleEnd(arc.next)) continue;
      const uint32_t to = g->index.at(arc.next);
      if (!g->states[to].initial) {
        g->states[to].initial = true;
        work.push_back(to);
      }
    }
  }
}

// Works backwards from the end, so a chain of epsilons is settled in one pass. If A has an epsilon
// to B and B one to the end, B is queued first and then marks A.
void markFinal(RuleGraph* g) {
  // Reverse epsilon links; the states with an epsilon to the end start it.
  std::vector<std::vector<uint32_t>> from(g->states.size());
  std::deque<uint32_t> work;
  for (uint32_t s = 0; s < g->states.size(); ++s) {
    const RuleState& st = g->states[s];
    for (uint32_t a = st.firstArc; a < st.firstArc + st.arcCount; ++a) {
      const RuleArc& arc = g->arcs[a];
      if (arc.type != SPTRANSEPSILON) continue;
      if (IsRuleEnd(arc.next)) {
        // A state with two epsilons to the end is queued only once.
        if (!g->states[s].final) work.push_back(s);
        g->states[s].final = true;
      } else {
        from[g->index.at(arc.next)].push_back(s);
      }
    }
  }
  while (!work.empty()) {
    const uint32_t s = work.front();
    work.pop_front();
    for (uint32_t p : from[s]) {
      if (!g->states[p].final) {
        g->states[p].final = true;
        work.push_back(p);
      }
    }
  }
}

}  // namespace

HRESULT WalkSapiRuleStates(ISpSREngineSite* site, SPSTATEHANDLE initial, RuleGraph* g) {
  *g = RuleGraph();
  if (IsRuleEnd(uint32_t(initial))) return E_INVALIDARG;
  // Each frame is a state and the next of its arcs to follow: the order of
  // a depth-first walk that takes a state's transitions in the site's order.
  struct Frame {
    uint32_t state;
    uint32_t cursor;
  };
  std::vector<Frame> stack;
  // Reads a state and pushes its frame, unless it is the end or already known. Looking in the
  // index first is what stops the walk on loops and shared states.
  const auto enter = [&](uint32_t handle) -> HRESULT {
    if (IsRuleEnd(handle) || g->index.count(handle)) return S_OK;
    const HRESULT hr = readState(site, handle, g);
    if (SUCCEEDED(hr)) stack.push_back({uint32_t(g->states.size() - 1), 0});
    return hr;
  };
  HRESULT hr = enter(uint32_t(initial));
  while (SUCCEEDED(hr) && !stack.empty()) {
    Frame& top = stack.back();
    const RuleState& s = g->states[top.state];
    if (top.cursor == s.arcCount) {
      stack.pop_back();
      continue;
    }
    // The cursor moves on before the descent, so when this frame is on top again it continues with
    // the next arc.
    const uint32_t a = s.firstArc + top.cursor++;
    RuleArc& arc = g->arcs[a];
    if (hasEntry(arc.type)) {
      arc.entry = uint32_t(g->transitions.size());
      // Only a word has a handle to record; text buffers and wildcards share one special mark.
      const uint32_t word = arc.type == SPTRANSWORD ? arc.target : sapi5::kSpecialTransition;
      g->transitions.push_back({word, uint32_t(arc.id), arc.type, arc.requiredConfidence, 0});
    }
    // Reading a state may reallocate the arcs, the states and the stack, so top, s and arc must
    // not be used after this call.
    hr = enter(g->arcs[a].next);
  }
  if (FAILED(hr)) return hr;
  markInitial(g);
  markFinal(g);
  return S_OK;
}

/*
 * Turns a loaded grammar into records with handles and answers questions about its rules, states,
 * transitions and words. attach draws the handles from one counter, builds everything aside and
 * then moves it into the maps; detach takes the grammar's rules and transitions out again. State
 * handles are not stored but computed from the rule's number and the state's index. stateInfo and
 * wordInfo fill the caller's structures, with arrays and strings in task memory. Nothing here
 * locks, so attach and detach must not overlap other calls.
 */
#include "platform/sapi/host/grammar_tables.h"

#include <algorithm>
#include <cstring>

#include "platform/com/com_taskmem.h"

namespace sapi::host {

namespace {

// The order of a state's transitions: epsilons, rule references, words,
// special ones.
int category(uint8_t type) {
  // attach both sorts and counts by this number, so the counts in a state match the order of its
  // transitions. SPTRANSTEXTBUF falls among the special ones.
  switch (type) {
    case SPTRANSEPSILON: return 0;
    case SPTRANSRULE: return 1;
    case SPTRANSWORD: return 2;
    default: return 3;
  }
}

// A copy in task memory with a terminating 0.
template <class C>
HRESULT copyTerminated(const C* data, size_t n, C** out) {
  // The extra element means that empty data still gets a block holding just the 0.
  auto* p = static_cast<C*>(CoTaskMemAlloc((n + 1) * sizeof(C)));
  if (!p) return E_OUTOFMEMORY;
  if (n) std::memcpy(p, data, n * sizeof(C));
  p[n] = 0;
  *out = p;
  return S_OK;
}

}  // namespace

bool HandleCounter::next(uint32_t* out) {
  // Values whose low 16 bits are all 0 are skipped, 0 itself among them: after 0x1FFFF comes
  // 0x20001.
  if ((next_ & 0xFFFF) == 0) ++next_;
  if (next_ > 0xFFFFFFFFull) return false;
  *out = uint32_t(next_++);
  return true;
}

HRESULT GrammarTables::attach(const Grammar& g, SPGRAMMARHANDLE* out, std::vector<SPWORDHANDLE>* newWords) {
  // A rule number fills the upper 16 bits of a state handle, so numbers end at 65535. detach does
  // not give them back. With nextRuleNumber_ at 65530, six more rules fit.
  if (g.rules.size() > size_t(65536 - nextRuleNumber_)) return E_OUTOFMEMORY;
  // Everything is made aside first, so that running out keeps nothing.
  HandleCounter counter = counter_;
  uint32_t value = 0;
  if (!counter.next(&value)) return E_OUTOFMEMORY;
  GrammarRecord record;
  record.handle = SPGRAMMARHANDLE(value);
  record.language = g.language;

  // The grammar's words are distinct, so each is either known or new.
  std::vector<SPWORDHANDLE> wordHandles(g.words.size());
  std::vector<Word> added;
  for (size_t i = 0; i < g.words.size(); ++i) {
    const GrammarWord& w = g.words[i];
    // Language, both texts and pronunciation must all match for a word to keep the handle an
    // earlier grammar gave it; a different pronunciation makes a new word.
    auto it = wordKeys_.find(std::make_tuple(g.language, w.display, w.lexical, w.pronunciation));
    if (it != wordKeys_.end()) {
      wordHandles[i] = it->second;
      continue;
    }
    if (!counter.next(&value)) return E_OUTOFMEMORY;
    wordHandles[i] = SPWORDHANDLE(value);
    added.push_back({SPWORDHANDLE(value), g.language, w.display, w.lexical, w.pronunciation});
  }

  std::vector<std::unique_ptr<Rule>> rules;
  // All rules get their handles before any transition is made, since a transition may refer to a
  // rule further on in the list.
  for (size_t r = 0; r < g.rules.size(); ++r) {
    if (!counter.next(&value)) return E_OUTOFMEMORY;
    auto rule = std::make_unique<Rule>();
    const GrammarRule& source = g.rules[r];
    rule->handle = SPRULEHANDLE(value);
    rule->number = uint16_t(nextRuleNumber_ + r);
    rule->grammar = record.handle;
    rule->name = source.name;
    rule->id = source.id;
    rule->attributes = (source.topLevel ? SPRAF_TopLevel : 0) | (source.exported ? SPRAF_Export : 0);
    rules.push_back(std::move(rule));
  }
  std::unordered_map<uint32_t, Place> places;
  for (size_t r = 0; r < g.rules.size(); ++r) {
    Rule& rule = *rules[r];
    const GrammarRule& source = g.rules[r];
    rule.states.resize(source.states.size());
    for (size_t s = 0; s < source.states.size(); ++s) {
      std::vector<GrammarArc> arcs = source.states[s].arcs;
      // Groups the transitions by category and keeps the given order within each: word, epsilon,
      // word becomes epsilon, word, word, with the two words in their old order.
      std::stable_sort(arcs.begin(), arcs.end(),
                       [](const GrammarArc& a, const GrammarArc& b) { return category(a.type) < category(b.type); });
      State& state = rule.states[s];
      for (const GrammarArc& a : arcs) {
        if (!counter.next(&value)) return E_OUTOFMEMORY;
        Transition t;
        t.id = SPTRANSITIONID(value);
        t.type = a.type;
        t.to = a.to;
        t.weight = a.weight;
        t.requiredConfidence = a.requiredConfidence;
        // The grammar must keep a.rule below the number of its rules and a.word below the number
        // of its words.
        if (a.type == SPTRANSRULE) t.target = rules[a.rule]->handle;
        if (a.type == SPTRANSWORD) t.word = wordHandles[a.word];
        // The pointer stays good when the rule moves into rules_ below, because only the
        // unique_ptr moves and not the rule.
        places[value] = {&rule, uint32_t(s), uint32_t(state.transitions.size())};
        state.transitions.push_back(t);
        switch (category(a.type)) {
          case 0: ++state.epsilons; break;
          case 1: ++state.rules; break;
          case 2: ++state.words; break;
          default: ++state.specials; break;
        }
      }
    }
  }

  // No failure return follows, so the tables change only from here on.
  counter_ = counter;
  for (Word& w : added) {
    newWords->push_back(w.handle);
    // The key copies the word's texts, so it has to be made before the word is moved away on the
    // next line.
    wordKeys_.emplace(std::make_tuple(w.language, w.display, w.lexical, w.pronunciation), w.handle);
    words_.emplace(uint32_t(w.handle), std::move(w));
  }
  nextRuleNumber_ += uint32_t(g.rules.size());
  transitions_.merge(places);
  for (auto& rule : rules) {
    record.rules.push_back(rule->handle);
    // A plain pointer beside the owning one in rules_; detach has to clear it when the rule goes.
    byNumber_[rule->number] = rule.get();
    rules_.emplace(uint32_t(rule->handle), std::move(rule));
  }
  *out = record.handle;
  grammars_.emplace(uint32_t(record.handle), std::move(record));
  return S_OK;
}

// Removes rules, transitions and the grammar record. Words stay, so their handles remain valid and
// a later grammar with the same words gets them again. An unknown handle is ignored.
void GrammarTables::detach(SPGRAMMARHANDLE handle) {
  auto g = grammars_.find(uint32_t(handle));
  if (g == grammars_.end()) return;
  for (SPRULEHANDLE h : g->second.rules) {
    auto r = rules_.find(uint32_t(h));
    for (const State& s : r->second->states) {
      for (const Transition& t : s.transitions) transitions_.erase(uint32_t(t.id));
    }
    // The slot is left empty, so a state handle of the removed rule finds null and is refused.
    byNumber_[r->second->number] = nullptr;
    rules_.erase(r);
  }
  grammars_.erase(g);
}

GrammarTables::GrammarRecord* GrammarTables::grammar(SPGRAMMARHANDLE handle) {
  auto it = grammars_.find(uint32_t(handle));
  return it == grammars_.end() ? nullptr : &it->second;
}

GrammarTables::Rule* GrammarTables::rule(SPRULEHANDLE handle) {
  auto it = rules_.find(uint32_t(handle));
  return it == rules_.end() ? nullptr : it->second.get();
}

GrammarTables::Rule* GrammarTables::ruleByName(SPGRAMMARHANDLE grammar, std::u16string_view name) {
  GrammarRecord* g = this->grammar(grammar);
  if (!g) return nullptr;
  for (SPRULEHANDLE h : g->rules) {
    Rule* r = rule(h);
    // A rule listed in a grammar's record stays in rules_ until detach removes both, so r is not
    // null here.
    if (r->name == name) return r;
  }
  return nullptr;
}

const GrammarTables::Word* GrammarTables::word(SPWORDHANDLE handle) const {
  auto it = words_.find(uint32_t(handle));
  return it == words_.end() ? nullptr : &it->second;
}

bool GrammarTables::transition(SPTRANSITIONID id, Place* out) {
  auto it = transitions_.find(uint32_t(id));
  if (it == transitions_.end()) return false;
  *out = it->second;
  return true;
}

GrammarTables::Rule* GrammarTables::ruleOfState(SPSTATEHANDLE handle, int32_t* state) {
  const uint32_t v = uint32_t(handle);
  Rule* r = byNumber_[v >> 16];
  const uint32_t low = v & 0xFFFF;
  // The low half is the state index plus one, so it may equal the number of states; 0 stands for
  // the rule's end.
  if (!r || low > r->states.size()) return nullptr;
  *state = low == 0 ? kRuleEnd : int32_t(low - 1);
  return r;
}

// Packs the rule's number into the upper 16 bits and the state index plus one into the lower:
// state 2 of rule number 5 is 0x50003, and the end of that rule 0x50000.
SPSTATEHANDLE GrammarTables::stateHandle(const Rule& rule, int32_t state) {
  return SPSTATEHANDLE(uint32_t(rule.number) << 16 | uint32_t(state == kRuleEnd ? 0 : state + 1));
}

SPRULEENTRY GrammarTables::entry(const Rule& rule) const {
  SPRULEENTRY e{};
  e.hRule = rule.handle;
  e.hInitialState = stateHandle(rule, 0);
  e.Attributes = rule.attributes;
  e.pvClientRuleContext = rule.clientContext;
  auto g = grammars_.find(uint32_t(rule.grammar));
  e.pvClientGrammarContext = g == grammars_.end() ? nullptr : g->second.engineGrammar;
  return e;
}

// Only hRule is read from the entry. On success the whole entry is replaced; on failure it is left
// alone.
HRESULT GrammarTables::ruleInfo(SPRULEENTRY* e) {
  if (!e) return E_POINTER;
  Rule* r = rule(e->hRule);
  if (!r) return E_INVALIDARG;
  *e = entry(*r);
  return S_OK;
}

HRESULT GrammarTables::stateInfo(SPSTATEHANDLE handle, SPSTATEINFO* info) {
  if (!info) return E_POINTER;
  int32_t index = 0;
  Rule* r = ruleOfState(handle, &index);
  // The end of a rule has a valid handle but no transitions to show, so it is refused like an
  // unknown one.
  if (!r || index == kRuleEnd) return E_INVALIDARG;
  const State& s = r->states[size_t(index)];
  const uint32_t n = uint32_t(s.transitions.size());
  // An array that is large enough is used again; otherwise it is reallocated, so pTransitions must
  // be null or a task memory block. If that fails, the old block still belongs to the caller.
  if (info->cAllocatedEntries < n || !info->pTransitions) {
    // At least one entry is asked for, since a size of 0 would free the block and answer null,
    // which would pass for running out of memory.
    void* p = CoTaskMemRealloc(info->pTransitions, std::max<size_t>(n, 1) * sizeof(SPTRANSITIONENTRY));
    if (!p) return E_OUTOFMEMORY;
    info->pTransitions = static_cast<SPTRANSITIONENTRY*>(p);
    info->cAllocatedEntries = std::max<uint32_t>(n, 1);
  }
  for (uint32_t i = 0; i < n; ++i) {
    const Transition& t = s.transitions[i];
    SPTRANSITIONENTRY& e = info->pTransitions[i];
    // The array may hold entries of an earlier call, so each is cleared before the fields that
    // depend on the type are set.
    e = SPTRANSITIONENTRY{};
    e.ID = t.id;
    e.hNextState = stateHandle(*r, t.to);
    e.Type = t.type;
    e.RequiredConfidence = t.requiredConfidence;
    e.Weight = t.weight;
    if (t.type == SPTRANSRULE) {
      e.hRule = t.target;
      const Rule* target = rule(t.target);
      // Read from the target rule at each call, so a context set after attach is seen here.
      e.pvClientRuleContext = target ? target->clientContext : nullptr;
    }
    if (t.type == SPTRANSWORD) e.hWord = t.word;
    if (t.type == SPTRANSTEXTBUF) e.GrammarCookie = uint32_t(r->grammar);
  }
  // The counts follow the array's order, so each group's start is the sum of those before it: with
  // 1 epsilon and 2 rule references, the words begin at index 3.
  info->cEpsilons = s.epsilons;
  info->cRuleTransitions = s.rules;
  info->cWordTransitions = s.words;
  info->cSpecialTransitions = s.specials;
  return S_OK;
}

HRESULT GrammarTables::wordInfo(SPWORDENTRY* e, SPWORDINFOOPT options) const {
  if (!e) return E_POINTER;
  const Word* w = word(e->hWord);
  if (!w || (options != SPWIO_NONE && options != SPWIO_WANT_TEXT)) return E_INVALIDARG;
  e->LangID = w->language;
  e->pvClientContext = nullptr;
  // Cleared before any copy is made, so that neither a call without text nor a failed one leaves
  // old pointers behind.
  e->pszDisplayText = e->pszLexicalForm = nullptr;
  e->aPhoneId = nullptr;
  if (options == SPWIO_NONE) return S_OK;
  char16_t* display = nullptr;
  char16_t* lexical = nullptr;
  SPPHONEID* phones = nullptr;
  if (FAILED(copyTerminated(w->display.data(), w->display.size(), &display)) ||
      FAILED(copyTerminated(w->lexical.data(), w->lexical.size(), &lexical)) ||
      FAILED(copyTerminated(w->pronunciation.data(), w->pronunciation.size(), &phones))) {
    // The copies stop at the first failure and those not reached are still null, which
    // CoTaskMemFree accepts. phones comes last, so it holds nothing when this runs.
    CoTaskMemFree(display);
    CoTaskMemFree(lexical);
    return E_OUTOFMEMORY;
  }
  e->pszDisplayText = display;
  e->pszLexicalForm = lexical;
  e->aPhoneId = phones;
  return S_OK;
}

}  // namespace sapi::host

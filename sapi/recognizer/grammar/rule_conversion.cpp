/*
 * Turns one SAPI rule into a description made of flat arrays and defines it in the engine grammar.
 * A builder first reads the rule graph, then numbers its arcs and cells, hands the transition
 * entries to a new CSapiRule, fills the word, name and arc arrays, and passes the description on.
 * The steps must run in that order: the numbers size and index the arrays, and the arcs take their
 * values from the rule's first word value. The builder owns the arrays, so the description holds
 * only while the builder lives; the CSapiRule outlives it and goes to the caller.
 */
#include "sapi/recognizer/grammar/rule_conversion.h"

#include <algorithm>
#include <deque>
#include <new>
#include <unordered_map>
#include <vector>

#include "platform/com/com_taskmem.h"
#include "platform/plat_crt.h"
#include "sapi/recognizer/grammar/rule_graph.h"

namespace {

// Marks an arc that has no number. Number() stops before a count can reach this value, so a real
// number cannot be mistaken for it.
constexpr uint32_t kNone = 0xFFFFFFFFu;

// A zeroed array, or null for a count of 0. Null alone therefore does not mean failure: callers
// also check that they asked for at least one cell.
template <class T>
T* cells(size_t count) {
  return count ? static_cast<T*>(plat::crtCalloc(count, sizeof(T))) : nullptr;
}

// Numbers of the first appearance of each handle.
class HandleNumbers {
 public:
  uint32_t number(uint32_t handle) {
    // emplace leaves an existing entry alone, so a repeated handle gets its old number back:
    // handles 7, 9, 7 give 0, 1, 0, and handles_ holds 7, 9.
    const auto [it, added] = numbers_.emplace(handle, uint32_t(handles_.size()));
    if (added) handles_.push_back(handle);
    return it->second;
  }
  const std::vector<uint32_t>& handles() const { return handles_; }

 private:
  std::unordered_map<uint32_t, uint32_t> numbers_;
  std::vector<uint32_t> handles_;
};

// Everything a rule's description is built from, and everything it
// allocates, freed when it goes.
class RuleDescriptionBuilder {
 public:
  RuleDescriptionBuilder(SapiGrammarHost* host, const SPRULEENTRY& entry) : host_(host), entry_(entry) {}
  ~RuleDescriptionBuilder();

  HRESULT Walk() { return WalkSapiRuleStates(host_->Site(), entry_.hInitialState, &graph_); }
  HRESULT Number();
  HRESULT MakeRule(CEngineGrammar* grammar, CSapiRule** rule);
  HRESULT MakeWords();
  HRESULT MakeNames();
  HRESULT MakeArcs(const CSapiRule& rule);
  const Sapi5GrammarDesc& Description() const { return desc_; }
  // Closes and deletes the pronunciation lists; the first close failure.
  HRESULT ReleaseLists();

 private:
  // The successor run of arcs that lead to the state: the arcs of every
  // state its epsilon closure holds, made once per state.
  HRESULT SuccessorsOf(uint32_t next, const uint32_t** run, uint32_t* count);

  SapiGrammarHost* host_;
  // A reference, not a copy: the caller's entry must outlive the builder.
  const SPRULEENTRY& entry_;
  RuleGraph graph_;
  std::vector<uint32_t> arcNumber_;   // per graph arc: its first number, kNone for an epsilon
  std::vector<uint32_t> cellNumber_;  // per graph arc: its word, rule or text-buffer number
  // Three separate numberings, one per cell array, so a word and a rule may both have the number
  // 0.
  HandleNumbers words_, rules_, cookies_;
  uint32_t arcTotal_ = 0;
  uint32_t textBuffers_ = 0;

  // The successor numbers: each state's run, made on first need, then two
  // single successors per text buffer.
  uint32_t* successors_ = nullptr;
  size_t successorCapacity_ = 0;
  // Numbers in use; both the runs and the text buffers' single successors are taken from here
  // upwards.
  size_t successorUsed_ = 0;
  std::unordered_map<uint32_t, std::pair<size_t, uint32_t>> runs_;  // state -> {start, count}
  std::vector<uint32_t> visited_;  // per state: the run that last reached it
  uint32_t visit_ = 0;

  Sapi5WordCell* wordCells_ = nullptr;
  // Owned here. The word cells point into these lists, so they must stay open until the rule has
  // been defined.
  std::vector<CPronunciationList*> lists_;
  Sapi5RuleNameCell* ruleNames_ = nullptr;
  Sapi5RuleNameCell* specialNames_ = nullptr;
  Sapi5ArcCell* arcs_ = nullptr;
  Sapi5GrammarDesc desc_{};
};

// Runs after success and after a failure at any step, so each array may still be null. The word
// cells start zeroed, and CoTaskMemFree accepts null, so cells that MakeWords did not reach need
// no special case.
RuleDescriptionBuilder::~RuleDescriptionBuilder() {
  ReleaseLists();
  if (wordCells_) {
    for (size_t i = 0; i < words_.handles().size(); ++i) {
      CoTaskMemFree(const_cast<char16_t*>(wordCells_[i].display));
      CoTaskMemFree(const_cast<char16_t*>(wordCells_[i].lexical));
    }
  }
  plat::crtFree(wordCells_);
  plat::crtFree(ruleNames_);
  plat::crtFree(specialNames_);
  plat::crtFree(arcs_);
  plat::crtFree(successors_);
}

// A failed close does not stop the loop: the remaining lists are still closed, and the first
// failure is what the caller gets. The list is emptied at the end, so the call from the destructor
// finds nothing left to do.
HRESULT RuleDescriptionBuilder::ReleaseLists() {
  HRESULT first = S_OK;
  for (CPronunciationList*& list : lists_) {
    const HRESULT hr = CloseAndDelete(list);
    if (SUCCEEDED(first) && FAILED(hr)) first = hr;
    list = nullptr;
  }
  lists_.clear();
  return first;
}

// Gives each arc other than an epsilon its place in the final arc array. For example, if the
// lowest state handle has a word and a text buffer and the next state has one word, the first word
// gets 0, the text buffer 1 (also taking 2 and 3), and the last word 4.
HRESULT RuleDescriptionBuilder::Number() {
  std::vector<uint32_t> order(graph_.states.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  // Sorts indices rather than the states themselves, because the graph's index and the initial
  // state's place at the front depend on the walk order.
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return graph_.states[a].handle < graph_.states[b].handle; });
  arcNumber_.assign(graph_.arcs.size(), kNone);
  cellNumber_.assign(graph_.arcs.size(), kNone);
  uint64_t next = 0;
  for (uint32_t s : order) {
    const RuleState& state = graph_.states[s];
    for (uint32_t a = state.firstArc; a < state.firstArc + state.arcCount; ++a) {
      const RuleArc& arc = graph_.arcs[a];
      switch (arc.type) {
        // An epsilon gets no cell, so its number stays kNone; SuccessorsOf follows it instead.
        case SPTRANSEPSILON: continue;
        case SPTRANSRULE: cellNumber_[a] = rules_.number(arc.target); break;
        case SPTRANSWORD: cellNumber_[a] = words_.number(arc.target); break;
        case SPTRANSTEXTBUF:
          cellNumber_[a] = cookies_.number(arc.target);
          // Counts arcs, not distinct cookies: two arcs to the same buffer share a name cell, but
          // each needs its own pair of single successors.
          ++textBuffers_;
          break;
        case SPTRANSWILDCARD: break;
        default: return E_FAIL;
      }
      arcNumber_[a] = uint32_t(next);
      // A text buffer becomes three arcs in a row, and MakeArcs writes to n, n + 1 and n + 2.
      next += arc.type == SPTRANSTEXTBUF ? 3 : 1;
      // The sum is kept in 64 bits, so it cannot wrap before this test sees it.
      if (next >= kNone) return E_OUTOFMEMORY;
    }
  }
  arcTotal_ = uint32_t(next);
  return S_OK;
}

// Ownership of the entries passes to the rule when it is constructed. Until then each failure has
// to undo what came before: free the copy, and also take the values back out of the table once
// they were added.
HRESULT RuleDescriptionBuilder::MakeRule(CEngineGrammar* grammar, CSapiRule** rule) {
  const std::vector<sapi5::TransitionEntry>& list = graph_.transitions;
  // A copy in CRT memory, because CSapiRule releases its entries with crtFree and the graph's
  // vector goes away with the builder.
  auto* entries = cells<sapi5::TransitionEntry>(list.size());
  if (!list.empty() && !entries) return E_OUTOFMEMORY;
  std::copy(list.begin(), list.end(), entries);
  sapi5::WordValueTable& values = host_->WordValues();
  uint32_t first = 0;
  if (!values.add(entries, uint32_t(list.size()), &first)) {
    plat::crtFree(entries);
    return E_OUTOFMEMORY;
  }
  *rule = new (std::nothrow) CSapiRule(entry_.hRule, entries, uint32_t(list.size()), grammar, &values, first);
  if (!*rule) {
    values.remove(first);
    plat::crtFree(entries);
    return E_OUTOFMEMORY;
  }
  // If Open fails, *rule stays set and the caller has the rule to dispose of.
  return (*rule)->Open();
}

HRESULT RuleDescriptionBuilder::MakeWords() {
  const std::vector<uint32_t>& handles = words_.handles();
  wordCells_ = cells<Sapi5WordCell>(handles.size());
  if (!handles.empty() && !wordCells_) return E_OUTOFMEMORY;
  // With the room reserved, push_back below cannot throw and lose a list that was just made.
  lists_.reserve(handles.size());
  for (size_t i = 0; i < handles.size(); ++i) {
    SPWORDENTRY word{};
    word.hWord = SPWORDHANDLE(handles[i]);
    HRESULT hr = host_->Site()->GetWordInfo(&word, SPWIO_WANT_TEXT);
    if (FAILED(hr)) return hr;
    Sapi5WordCell& cell = wordCells_[i];
    // The cell takes over both strings at once, so the destructor frees them even if the
    // transcription below fails.
    cell.display = word.pszDisplayText;
    cell.lexical = word.pszLexicalForm;
    CPronunciationList* list = WordTranscriptionFromSapi(host_->Transcriber(), word, &hr);
    CoTaskMemFree(word.aPhoneId);
    // The list is kept before hr is tested, so one that comes back together with a failure is
    // still closed and deleted.
    if (list) {
      lists_.push_back(list);
      cell.pronunciations = list->Count() ? list->Entries() : nullptr;
      cell.pronunciationCount = list->Count();
      cell.owner = list;
    }
    if (FAILED(hr)) return hr;
  }
  return S_OK;
}

HRESULT RuleDescriptionBuilder::MakeNames() {
  // The letter keeps the two kinds of name apart: rule 0x1f becomes <R1f> and a text buffer with
  // cookie 0x1f becomes <T1f>.
  const auto make = [](const HandleNumbers& numbers, char16_t letter, Sapi5RuleNameCell** out) {
    *out = cells<Sapi5RuleNameCell>(numbers.handles().size());
    if (!numbers.handles().empty() && !*out) return E_OUTOFMEMORY;
    for (size_t i = 0; i < numbers.handles().size(); ++i) FormatRuleName(letter, numbers.handles()[i], (*out)[i].name);
    return S_OK;
  };
  const HRESULT hr = make(rules_, kRuleNameLetter, &ruleNames_);
  return FAILED(hr) ? hr : make(cookies_, kTextBufferNameLetter, &specialNames_);
}

// Collects the arcs that may follow by a breadth-first search over epsilons: other arcs add their
// number, while an epsilon leads on to its target state. The pointer in *run is good only until a
// later call enlarges the array.
HRESULT RuleDescriptionBuilder::SuccessorsOf(uint32_t next, const uint32_t** run, uint32_t* count) {
  *run = nullptr;
  *count = 0;
  // Nothing follows the end of the rule. It gets an empty result and no entry in runs_, which
  // MakeArcs allows for.
  if (IsRuleEnd(next)) return S_OK;
  if (!graph_.find(next)) return E_FAIL;
  if (const auto it = runs_.find(next); it != runs_.end()) {
    *run = successors_ + it->second.first;
    *count = it->second.second;
    return S_OK;
  }
  std::vector<uint32_t> numbers;
  if (visited_.size() != graph_.states.size()) visited_.assign(graph_.states.size(), 0);
  // A new stamp for each search makes the marks of earlier ones stale without clearing the vector.
  // Stamps begin at 1, so the initial 0 means not reached.
  ++visit_;
  const uint32_t start = graph_.index.at(next);
  visited_[start] = visit_;
  std::deque<uint32_t> work{start};
  while (!work.empty()) {
    const RuleState& state = graph_.states[work.front()];
    work.pop_front();
    for (uint32_t a = state.firstArc; a < state.firstArc + state.arcCount; ++a) {
      const RuleArc& arc = graph_.arcs[a];
      if (arc.type != SPTRANSEPSILON) {
        numbers.push_back(arcNumber_[a]);
      } else if (!IsRuleEnd(arc.next)) {
        const uint32_t to = graph_.index.at(arc.next);
        // Marking a state when it is queued keeps epsilon loops finite and keeps an arc from being
        // listed twice when two epsilon paths meet.
        if (visited_[to] != visit_) {
          visited_[to] = visit_;
          work.push_back(to);
        }
      }
    }
  }
  if (numbers.size() > successorCapacity_ - successorUsed_) {
    // Adds room for the text buffers' pairs in advance, to spare MakeArcs a further growth. With
    // nothing allocated, a run of 3 and one text buffer, this gives max(0, 0 + 3 + 2) = 5.
    size_t grown = std::max(successorCapacity_ * 2, successorUsed_ + numbers.size() + 2 * size_t(textBuffers_));
    void* block = plat::crtRealloc(successors_, std::max<size_t>(grown, 1) * sizeof(uint32_t));
    // A failed realloc leaves the old block valid and still in successors_, so the destructor
    // frees it.
    if (!block) return E_OUTOFMEMORY;
    successors_ = static_cast<uint32_t*>(block);
    successorCapacity_ = grown;
  }
  std::copy(numbers.begin(), numbers.end(), successors_ + successorUsed_);
  // Stores the offset rather than a pointer, since a later realloc may move the array.
  runs_.emplace(next, std::make_pair(successorUsed_, uint32_t(numbers.size())));
  *run = successors_ + successorUsed_;
  *count = uint32_t(numbers.size());
  successorUsed_ += numbers.size();
  return S_OK;
}

// Works in two passes: the first makes the successor runs, the second writes the arc cells at the
// numbers Number() gave them. The cells hold raw pointers into the successor array, so nothing may
// enlarge it during the second pass.
HRESULT RuleDescriptionBuilder::MakeArcs(const CSapiRule& rule) {
  arcs_ = cells<Sapi5ArcCell>(arcTotal_);
  if (arcTotal_ && !arcs_) return E_OUTOFMEMORY;
  // Every run first, so that the array no longer moves once arcs point into it.
  for (const RuleArc& arc : graph_.arcs) {
    if (arc.type == SPTRANSEPSILON) continue;
    const uint32_t* run;
    uint32_t count;
    if (HRESULT hr = SuccessorsOf(arc.next, &run, &count); FAILED(hr)) return hr;
  }
  // The two single successors of each text buffer follow the runs.
  if (2 * size_t(textBuffers_) > successorCapacity_ - successorUsed_) {
    const size_t grown = successorUsed_ + 2 * size_t(textBuffers_);
    void* block = plat::crtRealloc(successors_, grown * sizeof(uint32_t));
    if (!block) return E_OUTOFMEMORY;
    successors_ = static_cast<uint32_t*>(block);
    successorCapacity_ = grown;
  }
  for (const RuleState& state : graph_.states) {
    for (uint32_t a = state.firstArc; a < state.firstArc + state.arcCount; ++a) {
      const RuleArc& arc = graph_.arcs[a];
      if (arc.type == SPTRANSEPSILON) continue;
      const uint32_t n = arcNumber_[a];
      const RuleState* next = graph_.find(arc.next);
      const uint32_t begins = state.initial ? uint32_t(kSapi5ArcBegins) : 0u;
      // The arc may be the last one if it leads to the end directly, or to a state that reaches
      // the end through epsilons. For the end itself find() gives null, hence the test before
      // next->final.
      const uint32_t ends = IsRuleEnd(arc.next) || (next && next->final) ? uint32_t(kSapi5ArcEnds) : 0u;
      const auto it = runs_.find(arc.next);
      const uint32_t count = it == runs_.end() ? 0 : it->second.second;
      const uint32_t* run = it == runs_.end() || !count ? nullptr : successors_ + it->second.first;
      // With a first value of 100, the rule's third transition entry (entry 2) has the value 102.
      const uint32_t value = rule.FirstValue() + arc.entry;
      switch (arc.type) {
        case SPTRANSWORD: arcs_[n] = {kSapi5ArcWord, cellNumber_[a], begins | ends, value, count, run}; break;
        // A rule reference has no transition entry and its arc.entry is just 0, so the value
        // computed above must not be used here.
        case SPTRANSRULE: arcs_[n] = {kSapi5ArcRuleRef, cellNumber_[a], begins | ends, kSapi5NoIndex, count, run}; break;
        case SPTRANSWILDCARD:
          arcs_[n] = {kSapi5ArcWildcard, kSapi5NoIndex, begins | ends | kSapi5ArcWildcardFlag, value, count, run};
          break;
        default: {  // a text buffer: start tag, the buffer's rule, end tag
          uint32_t* single = successors_ + successorUsed_;
          successorUsed_ += 2;
          single[0] = n + 1;
          single[1] = n + 2;
          // Only the first of the three arcs can begin the rule and only the last can end it. For
          // n = 4 the chain is 4 to 5 to 6, and arc 6 carries on with the run of the state after
          // the buffer.
          arcs_[n] = {kSapi5ArcTagStart, kSapi5NoIndex, begins, value, 1, &single[0]};
          arcs_[n + 1] = {kSapi5ArcSpecialRuleRef, cellNumber_[a], 0, kSapi5NoIndex, 1, &single[1]};
          arcs_[n + 2] = {kSapi5ArcTagEnd, kSapi5NoIndex, ends, value, count, run};
          break;
        }
      }
    }
  }
  const RuleState& initial = graph_.states.front();
  desc_ = {kSapi5DescKind,
           uint32_t(entry_.hRule),
           initial.final ? 1u : 0u,
           uint32_t(words_.handles().size()),
           wordCells_,
           uint32_t(rules_.handles().size()),
           ruleNames_,
           uint32_t(cookies_.handles().size()),
           specialNames_,
           arcTotal_,
           arcs_};
  return S_OK;
}

// Each step runs only if those before it succeeded. *rule is set by MakeRule and is left in place
// when a later step fails.
HRESULT convert(SapiGrammarHost* host, const void* lexicon, CEngineGrammar* grammar, const SPRULEENTRY& entry,
                CSapiRule** rule) {
  RuleDescriptionBuilder builder(host, entry);
  HRESULT hr = builder.Walk();
  if (SUCCEEDED(hr)) hr = builder.Number();
  if (SUCCEEDED(hr)) hr = builder.MakeRule(grammar, rule);
  if (SUCCEEDED(hr)) hr = builder.MakeWords();
  if (SUCCEEDED(hr)) hr = builder.MakeNames();
  if (SUCCEEDED(hr)) hr = builder.MakeArcs(**rule);
  if (SUCCEEDED(hr))
    hr = grammar->DefineRule(lexicon, (*rule)->Name(), &builder.Description(), entry.Attributes & SPRAF_TopLevel);
  // Called here, not left to the destructor, so that a failed close can be reported. It must come
  // after DefineRule, which reads the pronunciations through the description; an earlier failure
  // takes precedence over a close failure.
  const HRESULT released = builder.ReleaseLists();
  return SUCCEEDED(hr) ? released : hr;
}

}  // namespace

HRESULT ConvertSapiRule(SapiGrammarHost* host, const void* lexicon, CEngineGrammar* grammar, const SPRULEENTRY& entry,
                        CSapiRule** rule) {
  *rule = nullptr;
  // The vectors, maps and the graph walk throw when memory runs out. The builder is destroyed as
  // the exception leaves convert, so its arrays are freed before the result is returned.
  try {
    return convert(host, lexicon, grammar, entry, rule);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

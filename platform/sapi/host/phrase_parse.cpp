/*
 * Searches depth first, with backtracking, for a way through a rule's states that uses up a given
 * list of transitions. parsePath looks the rule up, lets PathSearch::run try the alternatives and,
 * on success, has tree() turn the recorded marks into nested rules. The recursion in visit()
 * shares stack_ (where to go on after each rule entered) and marks_ (the rules entered and left),
 * and a failed visit puts both back as it found them. So tree() makes sense only after run()
 * returned true.
 */
#include "platform/sapi/host/phrase_parse.h"

#include <set>
#include <string>
#include <vector>

namespace sapi::host {

namespace {

// Bounds of the search: rules entered at once, and steps in all.
constexpr size_t kMaxNesting = 256;
constexpr size_t kMaxSteps = 1000000;

class PathSearch {
 public:
  PathSearch(GrammarTables& tables, const SPTRANSITIONID* path, uint32_t count)
      : tables_(tables), path_(path), count_(count) {}

  bool run(GrammarTables::Rule* top) { return visit(0, top, 0); }

  // The tree of the parse found: entering and leaving rules, in order.
  void tree(const GrammarTables::Rule& top, PhraseRule* out) const {
    *out = PhraseRule{};
    out->name = top.name;
    out->id = top.id;
    out->count = count_;
    // Pointers into children stay good here: a vector of children grows only while its own rule is
    // innermost, when none of those children is open. A rule entered at 1 and left at 3 gets first
    // 1 and count 2.
    std::vector<PhraseRule*> open{out};
    for (const Mark& m : marks_) {
      if (m.rule) {
        PhraseRule child;
        child.name = m.rule->name;
        child.id = m.rule->id;
        child.first = m.position;
        open.back()->children.push_back(std::move(child));
        open.push_back(&open.back()->children.back());
      } else {
        open.back()->count = m.position - open.back()->first;
        open.pop_back();
      }
    }
  }

 private:
  struct Frame {
    GrammarTables::Rule* rule;
    int32_t resume;  // the state of `rule` after the reference
  };
  struct Mark {
    GrammarTables::Rule* rule;  // entered; null: the innermost rule left
    uint32_t position;
  };

  // The return stack is part of the key, since the same state can fail under one caller and
  // succeed under another.
  std::string key(uint32_t position, const GrammarTables::Rule* rule, int32_t state) const {
    std::string k;
    auto put = [&](uint32_t v) { k.append(reinterpret_cast<const char*>(&v), sizeof v); };
    put(position);
    put(rule->number);
    put(uint32_t(state));
    for (const Frame& f : stack_) {
      put(f.rule->number);
      put(uint32_t(f.resume));
    }
    return k;
  }

  bool visit(uint32_t position, GrammarTables::Rule* rule, int32_t state) {
    if (++steps_ > kMaxSteps) return false;
    if (state == kRuleEnd) {
      if (stack_.empty()) return position == count_;
      const Frame f = stack_.back();
      stack_.pop_back();
      marks_.push_back({nullptr, position});
      if (visit(position, f.rule, f.resume)) return true;
      marks_.pop_back();
      // The visit that pushed this frame pops it itself when the attempt fails, so it has to be
      // back.
      stack_.push_back(f);
      return false;
    }
    std::string k = key(position, rule, state);
    if (failed_.count(k)) return false;
    const GrammarTables::State& s = rule->states[size_t(state)];
    for (const GrammarTables::Transition& t : s.transitions) {
      if (t.type == SPTRANSEPSILON) {
        if (visit(position, rule, t.to)) return true;
      } else if (t.type == SPTRANSRULE) {
        GrammarTables::Rule* target = tables_.rule(t.target);
        if (!target || stack_.size() >= kMaxNesting) continue;
        stack_.push_back({rule, t.to});
        marks_.push_back({target, position});
        if (visit(position, target, 0)) return true;
        marks_.pop_back();
        stack_.pop_back();
      } else if (position < count_ && path_[position] == t.id) {
        if (visit(position + 1, rule, t.to)) return true;
      }
      // Out of steps, the state was not searched to the end, so it must not go into failed_.
      if (steps_ > kMaxSteps) return false;
    }
    failed_.insert(std::move(k));
    return false;
  }

  GrammarTables& tables_;
  const SPTRANSITIONID* path_;
  uint32_t count_;
  std::vector<Frame> stack_;
  std::vector<Mark> marks_;
  std::set<std::string> failed_;
  size_t steps_ = 0;
};

}  // namespace

HRESULT parsePath(GrammarTables& tables, SPRULEHANDLE rule, const SPTRANSITIONID* path, uint32_t count,
                  PhraseRule* tree) {
  GrammarTables::Rule* top = tables.rule(rule);
  if (!top) return E_INVALIDARG;
  PathSearch search(tables, path, count);
  if (!search.run(top)) return SP_NO_PARSE_FOUND;
  search.tree(*top, tree);
  return S_OK;
}

}  // namespace sapi::host

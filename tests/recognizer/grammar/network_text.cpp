/*
 * Turns node networks into text and builds small ones, so that tests can compare strings instead
 * of pointers. Both network forms name their nodes through label: paths walks the successors from
 * the initial nodes, while listing goes through the array in order and so also shows how nodes are
 * shared. RuleBuilder makes rules and nodes through the grammar's own calls, and a failed call is
 * recorded without ending the test.
 */
#include "tests/recognizer/grammar/network_text.h"

#include <functional>
#include <map>
#include <vector>

#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/words/grm_words.h"

namespace qtest {

std::string label(const GrmNode* n) {
  const GrmItem* item = n->item;
  switch (item->kind) {
    case kGrmItemWord:
      return narrow(reinterpret_cast<const GrmWord*>(item)->text);
    case kGrmItemRule:
      return std::string("@").append(narrow(reinterpret_cast<const GrmRule*>(item)->name));
    case kGrmItemTag:
      return std::string("#").append(narrow(reinterpret_cast<const GrmTag*>(item)->name));
    case kGrmItemNull:
      return "0";
    case kGrmItemEntry: {
      const auto* e = reinterpret_cast<const GrmEntryItem*>(item);
      std::string s = "{";
      // Names follow one another without a separator, so an entry over <one> and <two> reads
      // {<one><two>}.
      for (uint32_t i = 0; i < e->elementCount; ++i) s += narrow(grm::itemName(e->elements[i]));
      return s + "}";
    }
    default:
      return "?";
  }
}

std::set<std::string> paths(GrmNode* const* nodes, uint32_t count, uint32_t maxLength) {
  std::set<std::string> out;
  // The prefix is passed by value, so that each branch extends its own copy and siblings do not
  // see each other's labels.
  std::function<void(const GrmNode*, std::string, uint32_t)> walk = [&](const GrmNode* n, std::string prefix,
                                                                        uint32_t length) {
    prefix.append(prefix.empty() ? "" : " ").append(label(n));
    // A final node may have successors, so the walk records the sequence here and goes on: a final
    // b linked to itself gives "b", "b b" and "b b b" for a maxLength of 3.
    if (grm::nodeFlags(n) & kGrmNodeFinal) out.insert(prefix);
    // Only this test ends a walk around a loop. It compares for equality and length starts at 1,
    // so maxLength must be at least 1.
    if (length == maxLength) return;
    for (uint32_t k = 0; k < grm::successorCount(n); ++k) walk(n->successors[k], prefix, length + 1);
  };
  for (uint32_t i = 0; i < count; ++i)
    if (grm::nodeFlags(nodes[i]) & kGrmNodeInitial) walk(nodes[i], "", 1);
  return out;
}

std::string listing(GrmNode* const* nodes, uint32_t count) {
  // All places are recorded before any line is written, because a successor may stand later in the
  // array than the node that links to it.
  std::map<const GrmNode*, uint32_t> place;
  for (uint32_t i = 0; i < count; ++i) place[nodes[i]] = i;
  std::string s;
  for (uint32_t i = 0; i < count; ++i) {
    const GrmNode* n = nodes[i];
    s += label(n);
    if (grm::nodeFlags(n) & kGrmNodeInitial) s += " I";
    if (grm::nodeFlags(n) & kGrmNodeFinal) s += " F";
    s += " ->";
    for (uint32_t k = 0; k < grm::successorCount(n); ++k) {
      auto at = place.find(n->successors[k]);
      // A successor outside the array shows as "?", which makes a dangling link visible in the
      // compared text.
      s.append(" ").append(at == place.end() ? std::string("?") : std::to_string(at->second));
    }
    s += "\n";
  }
  return s;
}

GrmRule* RuleBuilder::rule(const char16_t* name, uint32_t flags) {
  GrmRule* r = nullptr;
  EXPECT_EQ(GrmCreateRule(g_, name, &r), 0u);
  r->defined = 1;
  if (flags) GrmSetRuleFlags(r, flags);
  return r;
}

GrmNode* RuleBuilder::word(GrmRule* r, const char16_t* text, uint32_t flags) {
  GrmWord* w = nullptr;
  EXPECT_EQ(GrmAddWord(g_, text, nullptr, 0, 0, 1, &w), 0u);
  GrmNode* n = nullptr;
  EXPECT_EQ(GrmAddWordArc(g_, r, w, flags, &n), 0u);
  return n;
}

GrmNode* RuleBuilder::ref(GrmRule* r, GrmRule* target, uint32_t flags) {
  GrmNode* n = nullptr;
  EXPECT_EQ(GrmAddRuleRefArc(g_, r, target, flags, &n), 0u);
  return n;
}

void RuleBuilder::link(GrmNode* from, GrmNode* to) { EXPECT_EQ(GrmNodeLinkArc(g_, from, to), 0u); }

void RuleBuilder::chain(std::initializer_list<GrmNode*> nodes) {
  // The list must hold at least one node, since both its first and last elements are accessed.
  GrmNode* const* list = nodes.begin();
  grm::setNodeFlags(list[0], kGrmNodeInitial);
  grm::setNodeFlags(list[nodes.size() - 1], kGrmNodeFinal);
  for (size_t i = 1; i < nodes.size(); ++i) link(list[i - 1], list[i]);
}

}  // namespace qtest

// The host's grammar tables: handles (only a rule's end state has a zero
// low half), what the site answers for rules, states and words, words
// shared across grammars, and handles that go with their grammar.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "platform/com/com_taskmem.h"
#include "platform/sapi/host/grammar_tables.h"
#include "platform/sapi/host/grammar_xml.h"

namespace {

using sapi::host::GrammarTables;

// Loads small XML grammars, attaches them to a GrammarTables and reads them back through the
// handles it gives out. Apart from the counter test, each test begins with attach, which yields
// the grammar's handle and those of the words it added. Rules are then reached through the
// grammar's rule list, and states through stateHandle with a rule and an index from 0. What
// stateInfo and wordInfo answer is task memory that the test frees. A load that fails here is only
// recorded, and the test goes on with whatever grammar came back.
sapi::host::Grammar grammar(const std::string& xml) {
  auto g = sapi::host::loadGrammarXml(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), 0x409);
  EXPECT_TRUE(g.ok) << (g.errors.empty() ? "" : g.errors[0].message);
  return g.grammar;
}

const std::string kDigits = R"(<GRAMMAR>
  <RULE NAME="digits" TOPLEVEL="ACTIVE"><RULEREF NAME="digit"/><O><RULEREF NAME="digits"/></O></RULE>
  <RULE NAME="digit"><L><P PRON="w ah n">one</P><P>two</P><WILDCARD/><O>zero</O></L></RULE>
</GRAMMAR>)";

// Looks at the low 16 bits alone: 0x00030000 passes as an end state of rule 3, 0x00030001 does
// not.
bool lowHalfZero(uint32_t v) { return (v & 0xFFFF) == 0; }

TEST(GrammarTables, OnlyEndStatesHaveAZeroLowHalf) {
  GrammarTables t;
  SPGRAMMARHANDLE g{};
  std::vector<SPWORDHANDLE> words;
  ASSERT_EQ(t.attach(grammar(kDigits), &g, &words), S_OK);
  EXPECT_FALSE(lowHalfZero(uint32_t(g)));
  EXPECT_EQ(words.size(), 3u);
  std::set<uint32_t> handles{uint32_t(g)};
  for (SPWORDHANDLE w : words) handles.insert(uint32_t(w));
  size_t ends = 0, states = 0;
  for (SPRULEHANDLE h : t.grammar(g)->rules) {
    const GrammarTables::Rule& r = *t.rule(h);
    handles.insert(uint32_t(h));
    SPRULEENTRY e{};
    e.hRule = h;
    ASSERT_EQ(t.ruleInfo(&e), S_OK);
    EXPECT_EQ(e.hInitialState, GrammarTables::stateHandle(r, 0));
    for (size_t s = 0; s < r.states.size(); ++s) {
      const SPSTATEHANDLE sh = GrammarTables::stateHandle(r, int32_t(s));
      handles.insert(uint32_t(sh));
      ++states;
      SPSTATEINFO info{};
      ASSERT_EQ(t.stateInfo(sh, &info), S_OK);
      // The four counts together give the length of the one transition array, whatever the kinds
      // in it.
      const uint32_t n = info.cEpsilons + info.cRuleTransitions + info.cWordTransitions + info.cSpecialTransitions;
      for (uint32_t i = 0; i < n; ++i) {
        const SPTRANSITIONENTRY& tr = info.pTransitions[i];
        handles.insert(uint32_t(tr.ID));
        if (lowHalfZero(uint32_t(tr.hNextState))) {
          ++ends;
          // The end state names its rule in the high half, and has no transitions.
          EXPECT_EQ(uint32_t(tr.hNextState) >> 16, r.number);
          SPSTATEINFO none{};
          EXPECT_EQ(t.stateInfo(tr.hNextState, &none), E_INVALIDARG);
        } else {
          // The set takes a repeated handle once, so the total below holds only if this is the
          // same handle that stateHandle gives for the state.
          handles.insert(uint32_t(tr.hNextState));
        }
      }
      CoTaskMemFree(info.pTransitions);
    }
  }
  EXPECT_GT(ends, 0u);
  for (uint32_t h : handles) EXPECT_FALSE(lowHalfZero(h)) << std::hex << h;
  // Every handle is distinct across kinds.
  EXPECT_EQ(handles.size(), 1 + words.size() + 2 + states + 8);  // grammar, words, rules, states, transitions
}

TEST(GrammarTables, TheCounterSkipsEveryValueWithAZeroLowHalf) {
  sapi::host::HandleCounter c;
  uint32_t v = 0, last = 0;
  // The values rise strictly from above 0, so the last is at least 200000 and the run has to step
  // over 65536, 131072 and 196608.
  for (int i = 0; i < 200000; ++i) {
    ASSERT_TRUE(c.next(&v));
    ASSERT_FALSE(lowHalfZero(v)) << v;
    ASSERT_GT(v, last);
    last = v;
  }
}

TEST(GrammarTables, AStateListsEpsilonsRulesWordsThenSpecials) {
  GrammarTables t;
  SPGRAMMARHANDLE g{};
  std::vector<SPWORDHANDLE> words;
  ASSERT_EQ(t.attach(grammar(R"(<GRAMMAR><RULE NAME="r"><L><WILDCARD/><P>a</P><O>b</O><RULEREF NAME="r"/><TEXTBUFFER/></L></RULE></GRAMMAR>)"),
                     &g, &words),
            S_OK);
  const GrammarTables::Rule& r = *t.rule(t.grammar(g)->rules[0]);
  SPSTATEINFO info{};
  ASSERT_EQ(t.stateInfo(GrammarTables::stateHandle(r, 0), &info), S_OK);
  EXPECT_EQ(info.cEpsilons, 1u);
  EXPECT_EQ(info.cRuleTransitions, 1u);
  EXPECT_EQ(info.cWordTransitions, 2u);
  EXPECT_EQ(info.cSpecialTransitions, 2u);
  // The transitions are grouped by kind, not kept in the order of the file, where the wildcard
  // comes first. The optional "b" gives both a word and the epsilon, so five elements make six
  // entries. A reader can find each group by adding up the counts before it.
  const uint8_t order[] = {SPTRANSEPSILON, SPTRANSRULE, SPTRANSWORD, SPTRANSWORD, SPTRANSWILDCARD, SPTRANSTEXTBUF};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(info.pTransitions[i].Type, order[i]) << i;
  EXPECT_EQ(info.pTransitions[1].hRule, r.handle);
  // The text buffer's transition carries the handle of the grammar it belongs to.
  EXPECT_EQ(info.pTransitions[5].GrammarCookie, uint32_t(g));
  // A big enough array handed in is reused, and the answer stays the same.
  SPTRANSITIONENTRY* before = info.pTransitions;
  // The structure goes in with the array and its size from the first call still set, which is what
  // lets the tables fill it again instead of allocating.
  ASSERT_EQ(t.stateInfo(GrammarTables::stateHandle(r, 0), &info), S_OK);
  EXPECT_EQ(info.pTransitions, before);
  EXPECT_EQ(info.cAllocatedEntries, 6u);
  CoTaskMemFree(info.pTransitions);
}

TEST(GrammarTables, WordsAreSharedAcrossGrammarsAndAnsweredInTaskMemory) {
  GrammarTables t;
  SPGRAMMARHANDLE a{}, b{};
  std::vector<SPWORDHANDLE> first, second;
  ASSERT_EQ(t.attach(grammar(R"(<GRAMMAR><RULE NAME="r"><P DISP="1" PRON="w ah n">one</P></RULE></GRAMMAR>)"), &a, &first), S_OK);
  ASSERT_EQ(t.attach(grammar(R"(<GRAMMAR><RULE NAME="r"><P DISP="1" PRON="w ah n">one</P> two</RULE></GRAMMAR>)"), &b, &second),
            S_OK);
  ASSERT_EQ(first.size(), 1u);
  ASSERT_EQ(second.size(), 1u) << "only the word the tables did not have";

  SPWORDENTRY e{};
  e.hWord = first[0];
  ASSERT_EQ(t.wordInfo(&e, SPWIO_WANT_TEXT), S_OK);
  EXPECT_EQ(e.LangID, 0x409);
  EXPECT_EQ(std::u16string(e.pszDisplayText), u"1");
  EXPECT_EQ(std::u16string(e.pszLexicalForm), u"one");
  ASSERT_NE(e.aPhoneId, nullptr);
  EXPECT_NE(e.aPhoneId[0], 0);
  // "w ah n" is three phones, so index 3 holds the closing zero.
  EXPECT_EQ(e.aPhoneId[3], 0);
  for (void* p : {static_cast<void*>(e.pszDisplayText), static_cast<void*>(e.pszLexicalForm), static_cast<void*>(e.aPhoneId)}) {
    CoTaskMemFree(p);
  }
  // A word without pronunciation answers an empty one; without texts asked for, none.
  e = SPWORDENTRY{};
  e.hWord = second[0];
  ASSERT_EQ(t.wordInfo(&e, SPWIO_WANT_TEXT), S_OK);
  EXPECT_EQ(e.aPhoneId[0], 0);
  CoTaskMemFree(e.pszDisplayText);
  CoTaskMemFree(e.pszLexicalForm);
  CoTaskMemFree(e.aPhoneId);
  // The pointers in the entry were just freed. The call has to overwrite the lexical form with
  // null, or the caller would be left with a stale address.
  ASSERT_EQ(t.wordInfo(&e, SPWIO_NONE), S_OK);
  EXPECT_EQ(e.pszLexicalForm, nullptr);
  // The low half is 0x2345, not zero, so the handle is refused for being unknown and not for
  // looking like an end state.
  e.hWord = SPWORDHANDLE(0x12345);
  EXPECT_EQ(t.wordInfo(&e, SPWIO_WANT_TEXT), E_INVALIDARG);
}

TEST(GrammarTables, HandlesGoWithTheirGrammar) {
  GrammarTables t;
  SPGRAMMARHANDLE g{};
  std::vector<SPWORDHANDLE> words;
  ASSERT_EQ(t.attach(grammar(kDigits), &g, &words), S_OK);
  const SPRULEHANDLE rule = t.grammar(g)->rules[0];
  const SPSTATEHANDLE initial = GrammarTables::stateHandle(*t.rule(rule), 0);
  SPSTATEINFO info{};
  ASSERT_EQ(t.stateInfo(initial, &info), S_OK);
  const SPTRANSITIONID id = info.pTransitions[0].ID;
  t.detach(g);
  EXPECT_EQ(t.grammar(g), nullptr);
  SPRULEENTRY e{};
  e.hRule = rule;
  EXPECT_EQ(t.ruleInfo(&e), E_INVALIDARG);
  EXPECT_EQ(t.stateInfo(initial, &info), E_INVALIDARG);
  GrammarTables::Place place;
  EXPECT_FALSE(t.transition(id, &place));
  // The array is the caller's own, so it outlives detach and the refused call above and is still
  // freed here.
  CoTaskMemFree(info.pTransitions);
  // Rule numbers are not given again, so old state handles never name new states.
  SPGRAMMARHANDLE again{};
  ASSERT_EQ(t.attach(grammar(kDigits), &again, &words), S_OK);
  // The same file is attached again and the same state index asked for, so only a new rule number
  // can make the two handles differ.
  EXPECT_NE(GrammarTables::stateHandle(*t.rule(t.grammar(again)->rules[0]), 0), initial);
}

}  // namespace

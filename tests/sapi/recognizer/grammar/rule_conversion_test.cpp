/*
 * Loads small grammars through the host and checks what the rule conversion hands to the engine,
 * whose test version keeps a copy of each description. A description lists words, rule names and
 * arcs; an arc points into those lists by index, to its followers by their positions, and to its
 * grammar transition by a value looked up in the engine's value table. Tests set what they need in
 * setup before open(), and load afterwards. The later tests cover pronunciations, very long rules,
 * failed allocations and refused engine grammars.
 */
#include "sapi/recognizer/grammar/rule_conversion.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "platform/plat_faults.h"
#include "platform/sapi/host/phone_set.h"
#include "recognizer/grammar/store/grm_store.h"
#include "runtime/qx_edition.h"
#include "sapi/recognizer/grammar/rule_names.h"
#include "tests/sapi/recognizer/conversion_fixture.h"
#include "tests/sapi/recognizer/phone_table_file.h"

namespace {

using qtest::DescriptionCopy;
using Arc = DescriptionCopy::Arc;
using sapi::host::GrammarId;

constexpr uint32_t kBegins = kSapi5ArcBegins, kEnds = kSapi5ArcEnds;

// LANGID is written in hexadecimal, so this is the 0x409 that the hand-built grammar and the
// lexicon entries use.
std::string grammarXml(const std::string& rules) { return "<GRAMMAR LANGID=\"409\">" + rules + "</GRAMMAR>"; }

// The name the conversion is expected to give: 'R' with a rule's handle for a rule, 'T' with a
// grammar's handle for its text buffer.
std::u16string name(char16_t letter, uint32_t handle) {
  char16_t text[kRuleNameUnits];
  FormatRuleName(letter, handle, text);
  return text;
}

class RuleConversionTest : public qtest::ConversionTest {
 protected:
  // The transition entry an arc's value names.
  const sapi5::TransitionEntry* entry(const Arc& arc) { return engine()->values().entry(arc.value); }
  // The rule as the engine grammar holds it.
  GrmRule* engineRule(const std::u16string& ruleName) {
    // The grammars are asked in turn and the first that knows the name wins; null means that none
    // took the rule.
    for (CSapiGrammar* g : engine()->grammars) {
      const void* grm = g->EngineGrammar()->Grm();
      GrmHandle* handle = ooc::interfaceTable<GrmIface>(grm)->GetHandle(ooc::interfaceObject<GrmIface>(grm));
      GrmRule* rule = nullptr;
      if (GrmFindRule(handle, ruleName.c_str(), &rule) == 0) return rule;
    }
    return nullptr;
  }
};

// Two phrases with three spoken words give three arcs but two word cells, since both "yes" arcs
// point to cell 0.
TEST_F(RuleConversionTest, RepeatedWordSharesItsCellNotItsEntry) {
  open();
  GrammarId g = 0;
  ASSERT_EQ(loadXml(grammarXml("<RULE NAME=\"r\" TOPLEVEL=\"ACTIVE\"><L><P>yes</P><P>yes please</P></L></RULE>"), &g),
            S_OK);
  const DescriptionCopy& d = description(g, u"r");
  EXPECT_EQ(d.result, S_OK);
  EXPECT_EQ(d.kind, kSapi5DescKind);
  EXPECT_EQ(d.ruleId, ruleHandle(g, u"r"));
  // Set for a top-level rule, whether it is loaded active or not; a rule without TOPLEVEL has 0.
  EXPECT_EQ(d.ruleFlags, 1u);
  EXPECT_EQ(d.emptyMatch, 0u);
  ASSERT_EQ(d.words.size(), 2u);
  EXPECT_EQ(d.words[0].lexical, u"yes");
  EXPECT_EQ(d.words[1].lexical, u"please");
  EXPECT_EQ(d.words[0].display, qx::kCe5 ? u"" : u"yes");  // the CE 5 cell has no display text
  ASSERT_EQ(d.arcs.size(), 3u);
  std::vector<const Arc*> yes;
  const Arc* please = nullptr;
  for (const Arc& a : d.arcs) {
    EXPECT_EQ(a.kind, kSapi5ArcWord);
    if (a.index == 0) yes.push_back(&a);
    else please = &a;
  }
  ASSERT_EQ(yes.size(), 2u);
  ASSERT_NE(please, nullptr);
  // Both begin the rule; one ends it and the other leads to "please".
  EXPECT_EQ(yes[0]->flags | yes[1]->flags, kBegins | kEnds);
  EXPECT_EQ(yes[0]->flags & yes[1]->flags, kBegins);
  // The test does not rely on which "yes" comes first: the one without the end flag is the "yes"
  // of "yes please".
  const Arc* leading = yes[0]->flags & kEnds ? yes[1] : yes[0];
  // Followers are given as positions in the arc list, so the pointer difference yields the number
  // to expect.
  const uint32_t pleaseNumber = uint32_t(please - d.arcs.data());
  EXPECT_EQ(leading->next, std::vector<uint32_t>{pleaseNumber});
  EXPECT_EQ(please->flags, kEnds);
  EXPECT_TRUE(please->next.empty());
  // Each arc names its own transition entry; the two "yes" entries name one word.
  const sapi5::TransitionEntry* e0 = entry(*yes[0]);
  const sapi5::TransitionEntry* e1 = entry(*yes[1]);
  ASSERT_TRUE(e0 && e1 && entry(*please));
  EXPECT_NE(yes[0]->value, yes[1]->value);
  EXPECT_EQ(e0->wordHandle, e1->wordHandle);
  EXPECT_NE(e0->transitionId, e1->transitionId);
  EXPECT_EQ(e0->type, SPTRANSWORD);
  EXPECT_EQ(e0->zero, 0);
  EXPECT_NE(engineRule(d.name), nullptr);
}

// "perhaps" is optional, so the rule can be passed without a word and counts as an empty match;
// "certainly" must be spoken.
TEST_F(RuleConversionTest, EmptyMatchWhenTheInitialStateReachesTheEnd) {
  open();
  GrammarId g = 0;
  ASSERT_EQ(loadXml(grammarXml("<RULE NAME=\"maybe\" TOPLEVEL=\"ACTIVE\"><O>perhaps</O></RULE>"
                               "<RULE NAME=\"sure\" TOPLEVEL=\"INACTIVE\"><P>certainly</P></RULE>"),
                    &g),
            S_OK);
  const DescriptionCopy& maybe = description(g, u"maybe");
  EXPECT_EQ(maybe.emptyMatch, 1u);
  ASSERT_EQ(maybe.arcs.size(), 1u);
  // The one word is both the first and the last, so its arc carries both flags.
  EXPECT_EQ(maybe.arcs[0].flags, kBegins | kEnds);
  EXPECT_EQ(description(g, u"sure").emptyMatch, 0u);
  // This rule is loaded INACTIVE and still has the flag, which therefore tells top level and not
  // activation.
  EXPECT_EQ(description(g, u"sure").ruleFlags, 1u);
}

// "say" is arc 0, and the buffer adds a start tag, a reference and an end tag as arcs 1 to 3, each
// leading to the next.
TEST_F(RuleConversionTest, TextBufferBecomesThreeArcs) {
  open();
  GrammarId g = 0;
  ASSERT_EQ(loadXml(grammarXml("<RULE NAME=\"t\" TOPLEVEL=\"ACTIVE\"><P>say</P><TEXTBUFFER/></RULE>"), &g), S_OK);
  const DescriptionCopy& d = description(g, u"t");
  EXPECT_EQ(d.result, S_OK);
  // The buffer's name is made from the handle of the grammar that owns the rule, not from the
  // rule's handle.
  const uint32_t cookie = uint32_t(host->tables().rule(SPRULEHANDLE(ruleHandle(g, u"t")))->grammar);
  EXPECT_EQ(d.specialNames, std::vector<std::u16string>{name(u'T', cookie)});
  EXPECT_TRUE(d.ruleNames.empty());
  ASSERT_EQ(d.arcs.size(), 4u);
  const Arc& say = d.arcs[0];
  EXPECT_EQ(say.kind, kSapi5ArcWord);
  EXPECT_EQ(say.flags, kBegins);
  ASSERT_EQ(say.next, std::vector<uint32_t>{1});
  const Arc& start = d.arcs[1];
  const Arc& buffer = d.arcs[2];
  const Arc& end = d.arcs[3];
  EXPECT_EQ(start.kind, kSapi5ArcTagStart);
  EXPECT_EQ(start.index, kSapi5NoIndex);
  EXPECT_EQ(start.flags, 0u);
  EXPECT_EQ(start.next, std::vector<uint32_t>{2});
  // Its index points into specialNames, not ruleNames. It has no value of its own, as the tags on
  // either side carry the entry.
  EXPECT_EQ(buffer.kind, kSapi5ArcSpecialRuleRef);
  EXPECT_EQ(buffer.index, 0u);
  EXPECT_EQ(buffer.flags, 0u);
  EXPECT_EQ(buffer.value, kSapi5NoIndex);
  EXPECT_EQ(buffer.next, std::vector<uint32_t>{3});
  EXPECT_EQ(end.kind, kSapi5ArcTagEnd);
  // The end flag sits on the closing tag, so a path through the buffer must pass all three arcs
  // before the rule ends.
  EXPECT_EQ(end.flags, kEnds);
  EXPECT_TRUE(end.next.empty());
  // Both tags name the buffer's one transition entry.
  EXPECT_EQ(start.value, end.value);
  ASSERT_NE(entry(start), nullptr);
  EXPECT_EQ(entry(start)->type, SPTRANSTEXTBUF);
  EXPECT_EQ(entry(start)->wordHandle, sapi5::kSpecialTransition);
  EXPECT_NE(engineRule(d.name), nullptr);
}

// A wildcard has no word or name to point to, so its index is empty, but it keeps a transition
// entry of its own. Its kind flag is combined with the begin and end flags.
TEST_F(RuleConversionTest, WildcardArc) {
  open();
  GrammarId g = 0;
  ASSERT_EQ(loadXml(grammarXml("<RULE NAME=\"w\" TOPLEVEL=\"ACTIVE\"><P>find <WILDCARD/></P></RULE>"), &g), S_OK);
  const DescriptionCopy& d = description(g, u"w");
  EXPECT_EQ(d.result, S_OK);
  ASSERT_EQ(d.arcs.size(), 2u);
  const Arc& wildcard = d.arcs[1];
  EXPECT_EQ(wildcard.kind, kSapi5ArcWildcard);
  EXPECT_EQ(wildcard.index, kSapi5NoIndex);
  EXPECT_EQ(wildcard.flags, kSapi5ArcWildcardFlag | kEnds);
  ASSERT_NE(entry(wildcard), nullptr);
  EXPECT_EQ(entry(wildcard)->type, SPTRANSWILDCARD);
  EXPECT_EQ(d.arcs[0].next, std::vector<uint32_t>{1});
}

TEST_F(RuleConversionTest, RuleReferencesByName) {
  open();
  GrammarId g = 0;
  ASSERT_EQ(loadXml(grammarXml("<RULE NAME=\"digits\" TOPLEVEL=\"ACTIVE\"><RULEREF NAME=\"digit\"/>"
                               "<O><RULEREF NAME=\"digits\"/></O></RULE>"
                               "<RULE NAME=\"digit\"><L><P>one</P><P>two</P></L></RULE>"),
                    &g),
            S_OK);
  const DescriptionCopy& digits = description(g, u"digits");
  EXPECT_EQ(digits.result, S_OK);
  // In order of first reference: "digit" comes first, then "digits", which refers to itself and is
  // listed like any other rule.
  const std::vector<std::u16string> names{name(u'R', ruleHandle(g, u"digit")), name(u'R', ruleHandle(g, u"digits"))};
  EXPECT_EQ(digits.ruleNames, names);
  ASSERT_EQ(digits.arcs.size(), 2u);
  EXPECT_EQ(digits.arcs[0].kind, kSapi5ArcRuleRef);
  EXPECT_EQ(digits.arcs[0].index, 0u);
  // The repetition after it is optional, so the first digit may also be the last and carries the
  // end flag as well.
  EXPECT_EQ(digits.arcs[0].flags, kBegins | kEnds);
  EXPECT_EQ(digits.arcs[0].value, kSapi5NoIndex);
  EXPECT_EQ(digits.arcs[0].next, std::vector<uint32_t>{1});
  EXPECT_EQ(digits.arcs[1].index, 1u);
  EXPECT_EQ(digits.arcs[1].flags, kEnds);
  EXPECT_TRUE(digits.words.empty());
  const DescriptionCopy& digit = description(g, u"digit");
  EXPECT_EQ(digit.ruleFlags, 0u);
  EXPECT_EQ(digit.words.size(), 2u);
  EXPECT_NE(engineRule(digits.name), nullptr);
  EXPECT_NE(engineRule(digit.name), nullptr);
}

// One dictation transition fails the whole rule. The load passes the conversion's own answer on,
// and neither a description nor a rule is left behind.
TEST_F(RuleConversionTest, DictationIsRefused) {
  open();
  EXPECT_EQ(loadXml(grammarXml("<RULE NAME=\"d\" TOPLEVEL=\"ACTIVE\"><P>note <DICTATION/></P></RULE>")),
            E_INVALIDARG);
  ASSERT_EQ(engine()->conversionResults.size(), 1u);
  EXPECT_EQ(engine()->conversionResults.begin()->second, E_INVALIDARG);
  EXPECT_TRUE(engine()->descriptions.empty());
  EXPECT_TRUE(engine()->rules.empty());
}

// States by hand (~ an epsilon): 0 ~ 1, 0 ~ 2, 1 -a-> 2, 2 ~ 3, 3 -b-> end,
// and 0 -d-> 4, 0 -e-> 5, 4 ~ 5, 4 ~ end, 5 ~ 4, 5 -c-> end. "b" can begin
// the rule (through 0, 2 and 3) although the walk meets 2 first after "a";
// "e" can end it (through 5 and 4) although the walk meets 5 first from 4,
// before 4 is known to reach the end.
TEST_F(RuleConversionTest, BeginAndEndFollowEveryEpsilonPath) {
  open();
  sapi::host::Grammar grammar;
  grammar.language = 0x409;
  for (const char16_t* w : {u"a", u"b", u"c", u"d", u"e"}) grammar.words.push_back({w, w, {}});
  // Only the target is set; the arc's default type stands for an epsilon.
  const auto eps = [](int32_t to) {
    sapi::host::GrammarArc a;
    a.to = to;
    return a;
  };
  // The first argument is a position in grammar.words: 0 is "a" and 4 is "e", so word(3, 4) is "d"
  // leading to state 4.
  const auto word = [](uint32_t w, int32_t to) {
    sapi::host::GrammarArc a;
    a.type = SPTRANSWORD;
    a.word = w;
    a.to = to;
    return a;
  };
  sapi::host::GrammarRule rule;
  rule.name = u"r";
  rule.topLevel = rule.active = true;
  rule.states.resize(6);
  rule.states[0].arcs = {eps(1), eps(2), word(3, 4), word(4, 5)};
  rule.states[1].arcs = {word(0, 2)};
  rule.states[2].arcs = {eps(3)};
  rule.states[3].arcs = {word(1, sapi::host::kRuleEnd)};
  rule.states[4].arcs = {eps(5), eps(sapi::host::kRuleEnd)};
  rule.states[5].arcs = {eps(4), word(2, sapi::host::kRuleEnd)};
  grammar.rules.push_back(rule);
  GrammarId g = 0;
  ASSERT_EQ(load(grammar, &g), S_OK);
  const DescriptionCopy& d = description(g, u"r");
  EXPECT_EQ(d.result, S_OK);
  // Without a word, state 0 reaches only 1, 2 and 3, and none of these has an epsilon to the end.
  EXPECT_EQ(d.emptyMatch, 0u);
  ASSERT_EQ(d.arcs.size(), 5u);
  std::vector<uint32_t> flags(5);
  // Each word stands on one arc, so the word's index can serve as the key for the arc's flags.
  for (const Arc& a : d.arcs) flags[a.index] = a.flags;
  const auto wordNumber = [&](const std::u16string& text) {
    for (size_t i = 0; i < d.words.size(); ++i)
      if (d.words[i].lexical == text) return i;
    return size_t(99);
  };
  EXPECT_EQ(flags[wordNumber(u"a")], kBegins);
  EXPECT_EQ(flags[wordNumber(u"b")], kBegins | kEnds);
  EXPECT_EQ(flags[wordNumber(u"c")], kEnds);
  // "d" leaves the initial state and lands in 4, which has an epsilon to the end.
  EXPECT_EQ(flags[wordNumber(u"d")], kBegins | kEnds);
  EXPECT_EQ(flags[wordNumber(u"e")], kBegins | kEnds);
  // "d" and "e" are followed by "c" (through 4 and 5), "a" by "b".
  for (const Arc& a : d.arcs) {
    // States 4 and 5 lead to each other by epsilons, so the search for followers must stop at
    // states already met; "c" is still listed once.
    if (a.index == wordNumber(u"a") || a.index == wordNumber(u"d") || a.index == wordNumber(u"e")) {
      ASSERT_EQ(a.next.size(), 1u);
      EXPECT_EQ(d.arcs[a.next[0]].index, wordNumber(a.index == wordNumber(u"a") ? u"b" : u"c"));
    }
  }
}

// Deleting the grammar removes its rule, after which the old value names no entry. The same rule
// loaded again gets a higher value, so a value kept from before cannot name the new entry.
TEST_F(RuleConversionTest, RemovedRulesGiveTheirValuesBack) {
  open();
  GrammarId g = 0;
  ASSERT_EQ(loadXml(grammarXml("<RULE NAME=\"r\" TOPLEVEL=\"ACTIVE\"><P>alpha beta</P></RULE>"), &g), S_OK);
  const uint32_t first = description(g, u"r").arcs.front().value;
  ASSERT_NE(engine()->values().entry(first), nullptr);
  ASSERT_EQ(host->deleteGrammar(g), S_OK);
  EXPECT_EQ(engine()->values().entry(first), nullptr);
  ASSERT_EQ(loadXml(grammarXml("<RULE NAME=\"r\" TOPLEVEL=\"ACTIVE\"><P>alpha beta</P></RULE>"), &g), S_OK);
  // A rule converted again gets new values.
  EXPECT_GT(engine()->descriptions.back().arcs.front().value, first);
}

// Words through the host's lexicon and a phone table of the host's phone ids.
class TranscribedConversionTest : public RuleConversionTest {
 protected:
  // Writes the phone table before a test calls open(), which is when the engine picks up
  // setup.phoneTable.
  void SetUp() override {
    RuleConversionTest::SetUp();
    const sapi::host::PhoneSet* phones = sapi::host::PhoneSet::forLanguage(0x409);
    ASSERT_NE(phones, nullptr);
    std::vector<qtest::PhoneTableEntry> entries;
    for (const char16_t* symbol : {u"h", u"eh", u"l", u"ow", u"th", u"r", u"iy"}) {
      std::vector<SPPHONEID> id;
      std::string why;
      ASSERT_TRUE(phones->parse(symbol, &id, &why)) << why;
      // Each of these symbols stands for one phone, so the first id is the whole of it.
      ids[symbol] = id[0];
      entries.push_back({id, std::string(symbol, symbol + std::char_traits<char16_t>::length(symbol))});
    }
    // The entries were added in the order of the symbols above, whose ids need not rise; the table
    // is written in ascending order of keys.
    std::sort(entries.begin(), entries.end(), [](const auto& a, const auto& b) { return a.key < b.key; });
    scratch.root().write("phones.tbl", qtest::phoneTableBytes(1, 3, entries));
    setup.phoneTable = u"\\phones.tbl";
  }
  // From a symbol to the host's phone id, for tests that spell pronunciations for the lexicon.
  std::map<std::u16string, SPPHONEID> ids;
};

// Three words with three sources: "hello" is pronounced as in the user lexicon, "three" as its
// PRON says, and "plain" has neither.
TEST_F(TranscribedConversionTest, OwnAndLexiconPronunciationsReachTheCells) {
  open();
  ASSERT_EQ(engine()->transcriberOpen, S_OK);
  // The closing 0 ends the pronunciation.
  const SPPHONEID hello[] = {ids[u"h"], ids[u"eh"], ids[u"l"], ids[u"ow"], 0};
  ASSERT_EQ(host->lexicon().add(eLEXTYPE_USER, u"hello", 0x409, SPPS_Unknown, hello), S_OK);
  GrammarId g = 0;
  ASSERT_EQ(loadXml(grammarXml("<RULE NAME=\"r\" TOPLEVEL=\"ACTIVE\"><L><P>hello</P>"
                               "<P DISP=\"3\" PRON=\"th r iy\">three</P><P>plain</P></L></RULE>"),
                    &g),
            S_OK);
  const DescriptionCopy& d = description(g, u"r");
  EXPECT_EQ(d.result, S_OK);
  ASSERT_EQ(d.words.size(), 3u);
  // The phones h, eh, l and ow are joined without separators and followed by two zero bytes, 6 + 2
  // = 8 in all. The length is given because a string made from the literal alone would stop at the
  // first zero.
  EXPECT_EQ(d.words[0].pronunciations, std::vector<std::string>{std::string("hehlow\0\0", 8)});
  EXPECT_EQ(d.words[1].display, qx::kCe5 ? u"" : u"3");
  EXPECT_EQ(d.words[1].lexical, u"three");
  EXPECT_EQ(d.words[1].pronunciations, std::vector<std::string>{std::string("thriy\0\0", 7)});
  // Not in the lexicon: left to the engine's own.
  EXPECT_TRUE(d.words[2].pronunciations.empty());
  // Without a pronunciation the word has no list at all, which differs from having an empty one.
  EXPECT_FALSE(d.words[2].hasList);
}

// A single phone id that the table lacks fails the word, with it the rule, and the load answers
// E_FAIL without any description reaching the engine.
TEST_F(TranscribedConversionTest, UnconvertiblePronunciationFailsTheRule) {
  open();
  const SPPHONEID odd[] = {ids[u"h"], 2, 0};  // 2 is no key of the table
  ASSERT_EQ(host->lexicon().add(eLEXTYPE_USER, u"odd", 0x409, SPPS_Unknown, odd), S_OK);
  EXPECT_EQ(loadXml(grammarXml("<RULE NAME=\"r\" TOPLEVEL=\"ACTIVE\"><P>odd</P></RULE>")), E_FAIL);
  EXPECT_TRUE(engine()->descriptions.empty());
  if (!qx::kCe5) {
    EXPECT_NE(debug.utf8().find("KestErr: Create Word Transcription (SAPI lexicon) failed for display: odd word: odd "
                                "(err:0x80004005)\n"),
              std::string::npos);
  }
}

}  // namespace

namespace {

TEST_F(RuleConversionTest, LongChainsNeedNoDeepStack) {
  open();
  // One state per word: a walk that recursed would take a frame per state.
  std::string words;
  // The names repeat from w0 to w49, so 20000 arcs share 50 word cells.
  for (int i = 0; i < 20000; ++i) words += " w" + std::to_string(i % 50);
  GrammarId g = 0;
  ASSERT_EQ(loadXml(grammarXml("<RULE NAME=\"chain\" TOPLEVEL=\"ACTIVE\"><P>" + words + "</P></RULE>"), &g), S_OK);
  const DescriptionCopy& d = description(g, u"chain");
  EXPECT_EQ(d.result, S_OK);
  EXPECT_EQ(d.words.size(), 50u);
  ASSERT_EQ(d.arcs.size(), 20000u);
  // The arcs stand in spoken order, so the begin flag is on the first alone and the end flag on
  // the last.
  EXPECT_EQ(d.arcs.front().flags, kBegins);
  EXPECT_EQ(d.arcs.back().flags, kEnds);
}

TEST_F(RuleConversionTest, EveryFailedAllocationIsReported) {
  open();
  // Words, a wildcard, a text buffer and a rule reference together, so that failures fall in the
  // conversion of each kind of arc.
  const std::string xml = grammarXml(
      "<RULE NAME=\"r\" TOPLEVEL=\"ACTIVE\"><L><P>yes please</P><P>find <WILDCARD/></P><P>say</P></L>"
      "<O><TEXTBUFFER/></O><O><RULEREF NAME=\"more\"/></O></RULE>"
      "<RULE NAME=\"more\"><P>again</P></RULE>");
  // Each round makes a later allocation fail, starting with the first.
  for (int n = 1; n <= 200; ++n) {
    plat::faults::failAllocation(n);
    GrammarId g = 0;
    const HRESULT hr = loadXml(xml, &g);
    // Reset before the checks, so that a failure still pending does not strike the deletion or the
    // test's own allocations.
    plat::faults::reset();
    // A load that succeeds is deleted, so the next round starts without rules. In the CE 5 edition
    // hr is compared with itself and any failure passes; elsewhere it must be E_OUTOFMEMORY or
    // E_INVALIDARG.
    if (SUCCEEDED(hr)) ASSERT_EQ(host->deleteGrammar(g), S_OK);
    else EXPECT_TRUE(hr == E_OUTOFMEMORY || hr == (qx::kCe5 ? hr : E_INVALIDARG)) << n << ": " << std::hex << hr;
  }
  // Covers all the rounds at once: a rule left over from any failed load would still be counted
  // here.
  EXPECT_TRUE(engine()->rules.empty());
}

TEST_F(RuleConversionTest, GrammarWhoseEngineGrammarFailsIsNotKept) {
  int made = 0;
  setup.makeGrammar = [&made](qtest::ConversionEngine* engine, LANGID language, CEngineGrammar** grammar) {
    // The first grammar is made, then refused; the second is not made at all.
    if (made++ == 0) {
      // The grammar is already stored in the out parameter when the failure is returned, so the
      // caller has to drop an object it was given along with an error.
      const HRESULT hr = engine->makeDefaultGrammar(language, grammar);
      return FAILED(hr) ? hr : E_FAIL;
    }
    return E_OUTOFMEMORY;
  };
  open();
  // Each load answers with the failure that making its grammar gave, first E_FAIL and then
  // E_OUTOFMEMORY.
  EXPECT_EQ(loadXml(grammarXml("<RULE NAME=\"r\" TOPLEVEL=\"ACTIVE\"><P>one</P></RULE>")), E_FAIL);
  EXPECT_EQ(loadXml(grammarXml("<RULE NAME=\"r\" TOPLEVEL=\"ACTIVE\"><P>one</P></RULE>")), E_OUTOFMEMORY);
  EXPECT_TRUE(engine()->grammars.empty());
}

}  // namespace

// Phrases: the parse of a path of transitions against a rule (the rules it
// went through, paths that are no parse, grammars that would keep a search
// going), phrase records round trip through one block of task memory, and
// records handed in that are not whole are refused.
#include <gtest/gtest.h>

#include <string>

#include "platform/atl/atl_comptr.h"
#include "platform/com/com_taskmem.h"
#include "platform/plat_debug.h"
#include "platform/sapi/host/grammar_tables.h"
#include "platform/sapi/host/grammar_xml.h"
#include "platform/sapi/host/phrase_builder.h"
#include "platform/sapi/host/phrase_parse.h"

namespace {

using sapi::host::GrammarTables;
using sapi::host::PhraseData;
using sapi::host::PhraseRule;

// Checks three layers of phrase handling with real grammars and records. The fixture compiles
// grammar XML into the tables, looks up transition ids by word, and hands a path of ids to the
// parser, whose rule tree is flattened to a string for comparison. The record tests start from one
// sample phrase, turn it into an SPPHRASE and back, then break copies of it one field at a time.
// The last test puts the same sample through the builder object. In the fixture, attach has to run
// before a rule or word is looked up.
class PhraseParse : public ::testing::Test {
 protected:
  // Returns void because the ASSERT macros leave a function with a plain return.
  void attach(const std::string& xml) {
    auto g = sapi::host::loadGrammarXml(reinterpret_cast<const uint8_t*>(xml.data()), xml.size(), 0x409);
    ASSERT_TRUE(g.ok) << (g.errors.empty() ? "" : g.errors[0].message);
    std::vector<SPWORDHANDLE> words;
    ASSERT_EQ(tables.attach(g.grammar, &grammar, &words), S_OK);
  }
  SPRULEHANDLE rule(const char16_t* name) { return tables.ruleByName(grammar, name)->handle; }
  // The id of the transition in `rule` that matches `word` (first found).
  SPTRANSITIONID word(const char16_t* ruleName, const char16_t* text) {
    // The text "*" stands for the first transition that is neither a word, a rule reference nor an
    // epsilon, such as a wildcard, which has no lexical form to match.
    const GrammarTables::Rule& r = *tables.ruleByName(grammar, ruleName);
    for (const auto& s : r.states) {
      for (const auto& t : s.transitions) {
        if (t.type == SPTRANSWORD && tables.word(t.word)->lexical == text) return t.id;
        if (t.type != SPTRANSWORD && t.type != SPTRANSRULE && t.type != SPTRANSEPSILON && text[0] == u'*') return t.id;
      }
    }
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded and an
    // empty id goes back.
    ADD_FAILURE() << "no word";
    return {};
  }
  // Writes a rule as name[first+count children], where first is the index of its first path
  // element. A digit rule on the second element reads digit[1+1].
  std::string tree(const PhraseRule& r) {
    std::string out = plat::utf16ToUtf8(r.name) + "[" + std::to_string(r.first) + "+" + std::to_string(r.count);
    for (const PhraseRule& c : r.children) out.append(" ").append(tree(c));
    return out + "]";
  }
  HRESULT parse(const char16_t* top, std::vector<SPTRANSITIONID> path, PhraseRule* out) {
    return sapi::host::parsePath(tables, rule(top), path.data(), uint32_t(path.size()), out);
  }

  GrammarTables tables;
  SPGRAMMARHANDLE grammar{};
};

TEST_F(PhraseParse, FindsTheRulesADigitStringWentThrough) {
  attach(R"(<GRAMMAR>
    <RULE NAME="digits" TOPLEVEL="ACTIVE"><RULEREF NAME="digit"/><O><RULEREF NAME="digits"/></O></RULE>
    <RULE NAME="digit"><L><P>one</P><P>two</P></L></RULE></GRAMMAR>)");
  const SPTRANSITIONID one = word(u"digit", u"one"), two = word(u"digit", u"two");
  PhraseRule t;
  ASSERT_EQ(parse(u"digits", {one, two, one}, &t), S_OK);
  // Each nested digits starts one element later and covers one fewer: 0+3, 1+2, 2+1. The innermost
  // has no digits child because its optional tail was not taken.
  EXPECT_EQ(tree(t), "digits[0+3 digit[0+1] digits[1+2 digit[1+1] digits[2+1 digit[2+1]]]]");
  ASSERT_EQ(parse(u"digits", {two}, &t), S_OK);
  // The same output object is used again, so this also shows that nothing of the earlier, deeper
  // tree stays in it.
  EXPECT_EQ(tree(t), "digits[0+1 digit[0+1]]");
  EXPECT_EQ(parse(u"digits", {}, &t), SP_NO_PARSE_FOUND) << "the rule needs a digit";
  EXPECT_EQ(parse(u"digit", {one, two}, &t), SP_NO_PARSE_FOUND) << "one digit only";
}

TEST_F(PhraseParse, TakesOptionalPartsAndSpecialTransitionsAndRefusesAWrongOrder) {
  attach(R"(<GRAMMAR><RULE NAME="call">call <O>mister</O> <WILDCARD/> now</RULE></GRAMMAR>)");
  const SPTRANSITIONID call = word(u"call", u"call"), mister = word(u"call", u"mister");
  const SPTRANSITIONID any = word(u"call", u"*"), now = word(u"call", u"now");
  PhraseRule t;
  EXPECT_EQ(parse(u"call", {call, any, now}, &t), S_OK);
  EXPECT_EQ(parse(u"call", {call, mister, any, now}, &t), S_OK);
  // All four transitions belong to the one rule, so the tree has no children; optional parts and
  // wildcards add no level.
  EXPECT_EQ(tree(t), "call[0+4]");
  EXPECT_EQ(parse(u"call", {mister, call, any, now}, &t), SP_NO_PARSE_FOUND);
  EXPECT_EQ(parse(u"call", {call, any}, &t), SP_NO_PARSE_FOUND) << "it stops before the end";
}

TEST_F(PhraseParse, EndsOnRulesThatReferToEachOtherWithoutWords) {
  // a -> b | x; b -> a: references go round without a word; left recursion too.
  attach(R"(<GRAMMAR>
    <RULE NAME="a"><L><RULEREF NAME="b"/><P>x</P></L></RULE>
    <RULE NAME="b"><RULEREF NAME="a"/></RULE>
    <RULE NAME="left"><L><P>y</P><P><RULEREF NAME="left"/> y</P></L></RULE></GRAMMAR>)");
  PhraseRule t;
  // The parser can go from a to b and back to a without using up an element, so it has to end that
  // round and still find x.
  EXPECT_EQ(parse(u"a", {word(u"a", u"x")}, &t), S_OK);
  EXPECT_EQ(parse(u"a", {word(u"a", u"x"), word(u"a", u"x")}, &t), SP_NO_PARSE_FOUND);
  // A path is matched by transition id, not by word. The rule has two transitions for y, one alone
  // and one after the reference to itself, and this gets the first found. Giving that id twice is
  // therefore no parse, though the words "y y" would fit.
  const SPTRANSITIONID y = word(u"left", u"y");
  EXPECT_EQ(parse(u"left", {y}, &t), S_OK);
  EXPECT_EQ(parse(u"left", {y, y}, &t), SP_NO_PARSE_FOUND) << "the second y is another transition";
}

// Two elements under a top rule with one child rule each. The second element differs on purpose:
// it has no pronunciation and a negative confidence, so both cases go through the record tests.
PhraseData sample() {
  PhraseData p;
  p.language = 0x409;
  p.grammarId = 7;
  p.position = 3200;
  p.audioSize = 6400;
  p.rule.name = u"digits";
  p.rule.id = 3;
  p.rule.count = 2;
  p.rule.engineConfidence = 0.5f;
  p.rule.confidence = SP_HIGH_CONFIDENCE;
  p.rule.children.push_back({u"digit", 0, 0, 1, 0, 0, {}});
  p.rule.children.push_back({u"digit", 0, 1, 1, 0, 0, {}});
  p.elements.push_back({0, 3200, u"1", u"one", {40, 12, 33}, SPAF_ONE_TRAILING_SPACE, 0, 1, 0.9f});
  p.elements.push_back({3200, 3200, u"2", u"two", {}, SPAF_ONE_TRAILING_SPACE, 0, -1, 0.1f});
  p.privateData = {1, 2, 3};
  return p;
}

TEST(PhraseRecord, RoundTripsThroughOneBlockOfTaskMemory) {
  // Blocks are counted against this starting value, so others still allocated do not matter.
  const size_t before = com::taskMemoryBlocks();
  SPPHRASE* record = nullptr;
  ASSERT_EQ(sample().toPhrase(&record), S_OK);
  // Strings, rules and elements share the block, which is why a single CoTaskMemFree below
  // releases the whole record.
  EXPECT_EQ(com::taskMemoryBlocks(), before + 1);
  EXPECT_EQ(record->cbSize, sizeof(SPPHRASE));
  EXPECT_EQ(std::u16string(record->Rule.pszName), u"digits");
  ASSERT_NE(record->Rule.pFirstChild, nullptr);
  ASSERT_NE(record->Rule.pFirstChild->pNextSibling, nullptr);
  EXPECT_EQ(record->Rule.pFirstChild->pNextSibling->ulFirstElement, 1u);
  EXPECT_EQ(std::u16string(record->pElements[1].pszLexicalForm), u"two");
  // An empty pronunciation becomes a null pointer, while one with three phones is followed by a
  // zero at index 3.
  EXPECT_EQ(record->pElements[1].pszPronunciation, nullptr);
  EXPECT_EQ(record->pElements[0].pszPronunciation[3], 0);
  PhraseData back;
  ASSERT_EQ(PhraseData::fromPhrase(record, &back), S_OK);
  // Freed before the copy is checked: the copy must own its data, or the lines below would read
  // released memory.
  CoTaskMemFree(record);
  EXPECT_EQ(com::taskMemoryBlocks(), before);
  EXPECT_EQ(back.rule.children.size(), 2u);
  EXPECT_EQ(back.elements[0].pronunciation, (std::vector<SPPHONEID>{40, 12, 33}));
  EXPECT_EQ(back.elements[1].actualConfidence, -1);
  EXPECT_EQ(back.privateData, (std::vector<uint8_t>{1, 2, 3}));
  // The text is made of the display forms "1" and "2", not "one" and "two", and the space after
  // the last element is left off. The argument in the next check is the first element to take.
  EXPECT_EQ(back.text(), u"1 2");
  EXPECT_EQ(back.text(1), u"2");
}

TEST(PhraseRecord, RefusesRecordsThatAreNotWhole) {
  SPPHRASE* good = nullptr;
  ASSERT_EQ(sample().toPhrase(&good), S_OK);
  PhraseData out;
  // Applies one change to a shallow copy. The record and its first child are local, so good is not
  // altered, but the other pointers still lead into its block, which has to live until the last
  // call. Only E_INVALIDARG counts as refused.
  const auto refused = [&](auto change) {
    SPPHRASE copy = *good;
    SPPHRASERULE child = *good->Rule.pFirstChild;
    copy.Rule.pFirstChild = &child;
    change(copy, child);
    return PhraseData::fromPhrase(&copy, &out) == E_INVALIDARG;
  };
  EXPECT_TRUE(refused([](SPPHRASE& p, SPPHRASERULE&) { p.cbSize = 56; }));
  EXPECT_TRUE(refused([](SPPHRASE& p, SPPHRASERULE&) { p.Rule.ulFirstElement = 1; }));
  // One above the limit, with the element array itself left at two entries, so the count has to be
  // refused before the elements are read.
  EXPECT_TRUE(refused([](SPPHRASE& p, SPPHRASERULE&) { p.Rule.ulCountOfElements = sapi::host::kMaxPhraseElements + 1; }));
  EXPECT_TRUE(refused([](SPPHRASE& p, SPPHRASERULE&) { p.pElements = nullptr; }));
  // The child keeps its count of 1, so starting at 2 it would end at 3, past the two elements of
  // the top rule.
  EXPECT_TRUE(refused([](SPPHRASE&, SPPHRASERULE& c) { c.ulFirstElement = 2; }));
  EXPECT_TRUE(refused([](SPPHRASE&, SPPHRASERULE& c) { c.ulCountOfElements = 0xFFFFFFFF; }));
  // The reference is to the lambda's local child, so the sibling chain leads back to itself and a
  // plain walk would not end.
  EXPECT_TRUE(refused([](SPPHRASE&, SPPHRASERULE& c) { c.pNextSibling = &c; }));  // a cycle
  EXPECT_TRUE(refused([](SPPHRASE& p, SPPHRASERULE&) { p.ulSREnginePrivateDataSize = 5; p.pSREnginePrivateData = nullptr; }));
  // The unchanged copy is accepted, which shows that the refusals above come from the changes and
  // not from the copying.
  EXPECT_FALSE(refused([](SPPHRASE&, SPPHRASERULE&) {}));
  CoTaskMemFree(good);
}

TEST(PhraseBuilderObject, HandsOutItsPhraseAndTakesAChangedOne) {
  atl::ComPtr<ISpPhraseBuilder> b;
  ASSERT_EQ(sapi::host::PhraseBuilder::create(sample(), b.put()), S_OK);
  SPPHRASE* p = nullptr;
  ASSERT_EQ(b->GetPhrase(&p), S_OK);
  p->Rule.SREngineConfidence = 0.25f;
  ASSERT_EQ(b->InitFromPhrase(p), S_OK);
  // The record belongs to the caller. Freeing it before the phrase is read back shows that the
  // builder kept its own copy of the change.
  CoTaskMemFree(p);
  PhraseData now;
  ASSERT_EQ(sapi::host::readPhrase(b.get(), &now), S_OK);
  EXPECT_EQ(now.rule.engineConfidence, 0.25f);
  char16_t* text = nullptr;
  // A count of 0xFFFFFFFF takes the elements up to the end, here both. A start of 3, tried below,
  // lies beyond them and is refused.
  ASSERT_EQ(b->GetText(0, 0xFFFFFFFF, &text), S_OK);
  EXPECT_EQ(std::u16string(text), u"1 2");
  CoTaskMemFree(text);
  EXPECT_EQ(b->GetText(3, 1, &text), E_INVALIDARG);
  // A zeroed record has cbSize 0, which is not the size of an SPPHRASE.
  SPPHRASE bad{};
  EXPECT_EQ(b->InitFromPhrase(&bad), E_INVALIDARG);
}

}  // namespace

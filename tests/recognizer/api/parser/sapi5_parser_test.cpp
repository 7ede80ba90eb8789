// The SAPI 5 grammar parser: grammar names, rule bodies from rule
// descriptions, and the descriptions it refuses.
#include "recognizer/api/parser/sapi5_parser.h"

#include <cstring>
#include <functional>

#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "recognizer/grammar/store/grm_store.h"
#include "tests/recognizer/api/grammar/grm_object_fixture.h"

namespace qtest {
namespace {

constexpr uint32_t kBoth = kSapi5ArcBegins | kSapi5ArcEnds;

class Sapi5ParserTest : public GrmObjectTest {
 protected:
  void SetUp() override {
    GrmObjectTest::SetUp();
    for (const char16_t* w : {u"call", u"home", u"work", u"dial"}) know(w);
    lexicon.table[std::string("#...#\0\0", 7)] = {{2, "wild"}};
    lexicon.table[std::string("k a l\0\0", 7)] = {{2, "kal"}};
    g = make();
  }
  void know(const std::u16string& word) { lexicon.table[TableLexicon::text(word)] = {{2, "su"}}; }
  // The parser's own answer for a description, beside the store's word.
  QxResult parse(const char16_t* name, const Sapi5GrammarDesc* d) {
    Sapi5Parser parser;
    EXPECT_EQ(Sapi5Parser_Con(&parser, 0), 0u);
    return Sapi5Parser_DefineRule(&parser, g->grm.grammar, name, d, 0, GrmReportMessage);
  }
  GrmWord* word(GrmRule* r, uint32_t node) { return reinterpret_cast<GrmWord*>(r->nodes[node]->item); }

  EngineModeGrammar* g = nullptr;
};

TEST_F(Sapi5ParserTest, OpeningNamesTheGrammar) {
  const char16_t* name = nullptr;
  ASSERT_EQ(grm(g)->GetName(g, &name), 0u);
  EXPECT_EQ(std::u16string(name), u"g");
  // No header, or a header without a name: the grammar has none.
  EngineModeGrammar* bare = make(nullptr);
  ASSERT_EQ(grm(bare)->GetName(bare, &name), 0u);
  EXPECT_EQ(name, nullptr);
  const Sapi5GrammarHeader unnamed{kSapi5DescKind, nullptr};
  EXPECT_EQ(Sapi5Parser_Parse(nullptr, bare->grm.grammar, &unnamed, 0, GrmReportMessage), 0u);
  EXPECT_EQ(bare->grm.grammar->name, nullptr);
  // The grammar object asked for its definition parser once, with kind 0.
  ASSERT_EQ(parsers.calls.size(), 2u);
  EXPECT_EQ(parsers.calls[0].kind, 0u);
  EXPECT_EQ(parsers.calls[0].owner, kParserOwnerDefinition);
}

TEST_F(Sapi5ParserTest, EveryArcKindBecomesItsNode) {
  RuleDescription d;
  const uint32_t call = d.word(u"call");
  const uint32_t other = d.ruleName(u"<R2>");
  const uint32_t text = d.specialName(u"<T5>");
  d.wordArc(call, kSapi5ArcBegins, 7, {1, 2});
  d.ruleArc(other, 0, {3});
  d.arc(kSapi5ArcTagStart, kSapi5NoIndex, 0, 26, {4});
  d.arc(kSapi5ArcWildcard, kSapi5NoIndex, kSapi5ArcEnds | kSapi5ArcWildcardFlag, 9);
  d.arc(kSapi5ArcSpecialRuleRef, text, 0, kSapi5NoIndex, {5});
  d.arc(kSapi5ArcTagEnd, kSapi5NoIndex, kSapi5ArcEnds, 26);
  ASSERT_EQ(define(g, u"<R1>", d), 0u);

  // The rule's way in from before it was defined leads nowhere; the arcs
  // follow in their order, linked as their successors say.
  EXPECT_EQ(body(g, u"<R1>"),
            "@<VOID> I F ->\n"
            "call I -> 2 3\n"
            "@<R2> -> 4\n"
            "#S1a -> 5\n"
            "... F ->\n"
            "@<T5> -> 6\n"
            "#E1a F ->\n");
  GrmRule* r = rule(g, u"<R1>");
  EXPECT_EQ(r->flags & (kGrmRuleModifiable | kGrmRuleRoot), kGrmRuleModifiable | kGrmRuleRoot);
#if !QX_EDITION_CE5
  EXPECT_EQ(r->parserCount, 6u);  // the CE 5 rule keeps no count
#endif
  EXPECT_EQ(r->spareNodes, 0u);
  EXPECT_EQ(r->nullable[kGrmDeclaredNullable], 0u);
  EXPECT_EQ(grm::nodeFlags(r->nodes[1]), kGrmNodeInitial | kGrmNodeLinked);
  EXPECT_EQ(grm::nodeFlags(r->nodes[4]), kGrmNodeFinal | kGrmNodeGarbage | kGrmNodeLinked);

  EXPECT_EQ(word(r, 1)->value, 7u);
  EXPECT_EQ(word(r, 1)->flags & (kGrmWordUnique | kGrmWordGarbage), 0u);
  const GrmWord* wild = word(r, 4);
  EXPECT_EQ(wild->value, 9u);
  EXPECT_EQ(wild->flags & (kGrmWordUnique | kGrmWordGarbage), kGrmWordUnique | kGrmWordGarbage);
  ASSERT_GE(wild->recordCount, 1u);
  EXPECT_EQ(wild->records[0].kind, 1u);
  EXPECT_EQ(wild->records[0].tag, 6u);
  EXPECT_EQ(std::string(static_cast<const char*>(wild->records[0].data), wild->records[0].size),
            std::string("#...#\0\0", 7));

  // The referenced rules exist: the special one modifiable, neither defined,
  // each with its way in to <VOID>, which is defined.
  for (const char16_t* name : {u"<R2>", u"<T5>"}) {
    SCOPED_TRACE(narrow(name));
    EXPECT_EQ(body(g, name), "@<VOID> I F ->\n");
    EXPECT_EQ(rule(g, name)->defined, 0u);
  }
  EXPECT_EQ(rule(g, u"<T5>")->flags & kGrmRuleModifiable, uint32_t(kGrmRuleModifiable));
  EXPECT_EQ(rule(g, u"<R2>")->flags & kGrmRuleModifiable, 0u);
  EXPECT_EQ(rule(g, u"<VOID>")->defined, 1u);
}

TEST_F(Sapi5ParserTest, DescriptionWithoutArcsLeadsNowhere) {
  RuleDescription d;
  d.setEmptyMatch(1);
  ASSERT_EQ(define(g, u"<R1>", d), 0u);
  EXPECT_EQ(body(g, u"<R1>"), "@<VOID> I F ->\n");
  EXPECT_EQ(rule(g, u"<R1>")->nullable[kGrmDeclaredNullable], 1u);
  EXPECT_EQ(rule(g, u"<R1>")->defined, 1u);
}

TEST_F(Sapi5ParserTest, WordsShareAnItemOnlyWithoutPronunciations) {
  RuleDescription d;
  const uint32_t plain = d.word(u"call");
  const uint32_t spoken = d.word(u"call", {{kSapi5PronPhonemes, std::string("k a l\0\0", 7)}});
  d.wordArc(plain, kBoth, 3);
  d.wordArc(plain, kBoth, 3);
  d.wordArc(plain, kBoth, 4);
  d.wordArc(spoken, kBoth, 3);
  d.wordArc(spoken, kBoth, 3);
  ASSERT_EQ(define(g, u"<R1>", d), 0u);
  GrmRule* r = rule(g, u"<R1>");
  ASSERT_EQ(r->nodeCount, 6u);
  EXPECT_EQ(word(r, 1), word(r, 2));
  EXPECT_NE(word(r, 1), word(r, 3));  // another value
  EXPECT_NE(word(r, 4), word(r, 5));
  EXPECT_NE(word(r, 1), word(r, 4));
  // A pronunciation is a phoneme string record of tag 6, completed through
  // the lexicon; the word is unique.
  const GrmWord* w = word(r, 4);
  EXPECT_EQ(w->flags & kGrmWordUnique, uint32_t(kGrmWordUnique));
  ASSERT_EQ(w->recordCount, 2u);
  EXPECT_EQ(w->records[0].kind, 1u);
  EXPECT_EQ(w->records[0].tag, 6u);
  EXPECT_EQ(w->records[1].kind, 2u);
  EXPECT_EQ(lexicon.requests.back().bytes, std::string("k a l\0\0", 7));
}

TEST_F(Sapi5ParserTest, BinaryPronunciationsAreUserWords) {
  RuleDescription d;
  d.wordArc(d.word(u"dial", {{kSapi5PronBinary, "blob"}}), kBoth, 1);
  ASSERT_EQ(define(g, u"<R1>", d), 0u);
  const GrmWord* w = word(rule(g, u"<R1>"), 1);
  ASSERT_EQ(w->recordCount, 1u);
  EXPECT_EQ(w->records[0].kind, 4u);
  EXPECT_EQ(std::string(static_cast<const char*>(w->records[0].data), w->records[0].size), "blob");
}

TEST_F(Sapi5ParserTest, TagsAreNamedByTheirValue) {
  for (uint32_t value : {0u, 26u, 0xABCDEF01u}) {
    RuleDescription d;
    d.arc(kSapi5ArcTagStart, kSapi5NoIndex, kSapi5ArcBegins, value, {1});
    d.arc(kSapi5ArcTagEnd, kSapi5NoIndex, kSapi5ArcEnds, value);
    const std::u16string name = u"<T" + std::u16string(1, char16_t(u'a' + (value & 7))) + u">";
    ASSERT_EQ(define(g, name.c_str(), d), 0u);
  }
  std::vector<std::string> names;
  for (uint32_t i = 0; i < g->grm.grammar->tagCount; ++i) names.push_back(narrow(g->grm.grammar->tags[i]->name));
  EXPECT_EQ(names, (std::vector<std::string>{"S0", "E0", "S1a", "E1a", "Sabcdef01", "Eabcdef01"}));

  // A second rule with the same value makes tags of its own with the same name.
  RuleDescription again;
  again.arc(kSapi5ArcTagStart, kSapi5NoIndex, kBoth, 26);
  ASSERT_EQ(define(g, u"<R9>", again), 0u);
  const GrmTag* second = reinterpret_cast<const GrmTag*>(rule(g, u"<R9>")->nodes[1]->item);
  EXPECT_EQ(narrow(second->name), "S1a");
  EXPECT_NE(second, g->grm.grammar->tags[2]);
}

TEST_F(Sapi5ParserTest, RuleReferencedBeforeItIsDefined) {
  RuleDescription top;
  top.ruleArc(top.ruleName(u"<R2>"), kBoth);
  ASSERT_EQ(define(g, u"<R1>", top), 0u);
  EXPECT_EQ(rule(g, u"<R2>")->defined, 0u);
  // Defining it later keeps its way in to <VOID> and adds its arcs.
  RuleDescription later;
  later.wordArc(later.word(u"home"), kBoth, 5);
  ASSERT_EQ(define(g, u"<R2>", later, 0), 0u);
  EXPECT_EQ(body(g, u"<R2>"), "@<VOID> I F ->\nhome I F ->\n");
  EXPECT_EQ(rule(g, u"<R2>")->defined, 1u);
  EXPECT_EQ(rule(g, u"<R2>")->refCount, 1u);
}

TEST_F(Sapi5ParserTest, RefusedDescriptions) {
  // After one good arc, a spoilt one; the nodes made before the refusal
  // stay: <VOID>, the good arc's and, for a bad link, the spoilt arc's.
  // `laidOut` spoils the record once laid out.
  struct Case {
    const char* what;
    std::function<void(RuleDescription&)> spoil;
    uint32_t nodesLeft = 2;
    std::function<void(Sapi5GrammarDesc*)> laidOut = nullptr;
  };
  const Case cases[] = {
      {"arc kind above 5", [](RuleDescription& d) { d.arc(6, kSapi5NoIndex, 0, 0); }},
      {"pronunciation type 3", [](RuleDescription& d) { d.wordArc(d.word(u"work", {{3, "x"}}), kBoth, 1); }},
      {"pronunciation bytes missing",
       [](RuleDescription& d) { d.wordArc(d.word(u"work", {{kSapi5PronPhonemes, "ab"}}), kBoth, 1); }, 2,
       [](Sapi5GrammarDesc* desc) { const_cast<Sapi5PronEntry*>(desc->words[1].pronunciations)->data = nullptr; }},
      {"word cell beyond the cells", [](RuleDescription& d) { d.wordArc(4, kBoth, 1); }},
      {"word without text",
       [](RuleDescription& d) {
         d.wordArc(d.word(u"work"), kBoth, 1);
         d.words().back().lexical = nullptr;
       }},
      {"rule-name cell beyond the cells", [](RuleDescription& d) { d.ruleArc(0, kBoth); }},
      {"special-rule-name cell beyond the cells",
       [](RuleDescription& d) { d.arc(kSapi5ArcSpecialRuleRef, 1, kBoth, kSapi5NoIndex); }},
      {"rule name without terminator",
       [](RuleDescription& d) { d.ruleArc(d.ruleName(u"<R123456789ab>"), kBoth); }},
      {"successor beyond the arcs", [](RuleDescription& d) { d.arc(kSapi5ArcTagStart, kSapi5NoIndex, 0, 1, {3}); },
       3},
      {"more successors than a node counts", [](RuleDescription& d) { d.arc(kSapi5ArcTagStart, kSapi5NoIndex, 0, 1, {0}); },
       3,
       [](Sapi5GrammarDesc* desc) {
         const_cast<Sapi5ArcCell*>(desc->arcs)[1].successorCount = 0x1000000;  // refused before it is read
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RuleDescription d;
    d.wordArc(d.word(u"call"), kBoth, 1);  // made before the fault is met
    c.spoil(d);
    Sapi5GrammarDesc* desc = d.desc();
    if (c.laidOut) c.laidOut(desc);
    EXPECT_EQ(parse(u"<direct>", desc), sapi5::kBadDescription);
    EXPECT_EQ(rule(g, u"<direct>")->nodeCount, c.nodesLeft);
    EXPECT_EQ(rule(g, u"<direct>")->spareNodes, 0u);
    // Through the store every refusal is a definition that failed.
    EXPECT_EQ(grm(g)->DefineRule(g, lexicon.lex(), u"<stored>", desc, kGrmRuleRoot), grm::kGrmParseFailed);
    ASSERT_EQ(GrmDeleteRule(g->grm.grammar, u"<direct>"), 0u);
    GrmDeleteRule(g->grm.grammar, u"<stored>");
  }
  // The record itself missing.
  Sapi5Parser parser;
  ASSERT_EQ(Sapi5Parser_Con(&parser, 0), 0u);
  EXPECT_EQ(Sapi5Parser_DefineRule(&parser, g->grm.grammar, u"<none>", nullptr, 0, GrmReportMessage),
            sapi5::kBadDescription);
  // Arcs counted but absent: refused before any room is taken.
  RuleDescription d;
  Sapi5GrammarDesc* desc = d.desc();
  desc->arcCount = 3;
  EXPECT_EQ(Sapi5Parser_DefineRule(&parser, g->grm.grammar, u"<none>", desc, 0, GrmReportMessage),
            sapi5::kBadDescription);
}

// The parser's own failures: the SAPI 5 parser's words in the CE 6 edition,
// the grammar compiler's in the CE 5 edition.
TEST_F(Sapi5ParserTest, EachEditionsFailureWords) {
  RuleDescription d;
  d.arc(6, kSapi5NoIndex, kBoth, 0);
  EXPECT_EQ(parse(u"<kind>", d.desc()), qx::kCe5 ? 0x82102100u : 0x88002100u);
  const Sapi5GrammarHeader header{kSapi5DescKind, u"renamed"};
  failNextAllocation(1);
  EXPECT_EQ(Sapi5Parser_Parse(nullptr, g->grm.grammar, &header, 0, GrmReportMessage),
            qx::kCe5 ? 0x8210200bu : 0x8800200au);
  plat::faults::reset();
  EXPECT_EQ(narrow(g->grm.grammar->name), "g");
}

TEST_F(Sapi5ParserTest, EditingAndListingAreNotSupported) {
  RuleDescription d;
  d.wordArc(d.word(u"call"), kBoth, 1);
  ASSERT_EQ(define(g, u"<R1>", d), 0u);
  // The store finds the rule modifiable and passes the parser's answer on.
  EXPECT_EQ(grm(g)->AddToRule(g, lexicon.lex(), u"<R1>", u"home"), sapi5::kNotSupported);
  EXPECT_EQ(grm(g)->RemoveFromRule(g, u"<R1>", u"call"), sapi5::kNotSupported);
  void* content = &content;
  EXPECT_EQ(grm(g)->GetRuleContent(g, u"<R1>", &content, 0), sapi5::kNotSupported);
  EXPECT_EQ(content, nullptr);
  uint32_t size = 0;
  EXPECT_EQ(Sapi5Parser_Archive(nullptr, g->grm.grammar, nullptr, &size, 0), sapi5::kNotSupported);
}

TEST_F(Sapi5ParserTest, EachFailedAllocationIsOutOfMemory) {
  RuleDescription d;
  const uint32_t dial = d.word(u"dial");
  d.wordArc(dial, kSapi5ArcBegins, 1, {1, 2});
  d.ruleArc(d.ruleName(u"<R2>"), 0, {3});
  d.arc(kSapi5ArcWildcard, kSapi5NoIndex, kSapi5ArcWildcardFlag, 2, {3});
  d.arc(kSapi5ArcTagEnd, kSapi5NoIndex, kSapi5ArcEnds, 4);
  const size_t before = liveBlocks();
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    EngineModeGrammar* o = nullptr;
    ASSERT_EQ(construct(&o), 0u);
    plat::faults::failAllocation(nth);
    const QxResult r = define(o, u"<R1>", d);
    plat::faults::reset();
    ASSERT_EQ(HeapObject__Delete(o), 0u);
    EXPECT_EQ(liveBlocks(), before);
    if (r == 0) break;
    EXPECT_EQ(qx::resultNumber(r), qx::generic(10));
    ASSERT_LT(nth, 200);
  }
}

}  // namespace
}  // namespace qtest

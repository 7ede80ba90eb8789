// Defining, clearing and deleting rules through the rule text parser.
#include "recognizer/grammar/body/grm_body.h"
#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "recognizer/grammar/words/grm_words.h"
#include "tests/recognizer/grammar/grammar_fixture.h"

namespace qtest {
namespace {

using GrmDefineTest = OpenGrammarTest;

GrmRule* findRule(GrmHandle* g, const char16_t* name) {
  GrmRule* rule = nullptr;
  GrmFindRule(g, name, &rule);
  return rule;
}

// Gives the grammar a network of one node over the rule, as a compilation
// leaves it for a modifiable rule.
void setNetworkOfOneReference(GrmHandle* g, GrmRule* rule) {
  g->network = static_cast<GrmNode**>(heap_Alloc(grm::heapOf(g), sizeof(GrmNode*)));
  g->network[0] = grm::newNode(g, reinterpret_cast<GrmItem*>(rule), kGrmNodeInitial | kGrmNodeFinal);
  g->networkCount = 1;
}

TEST_F(GrmDefineTest, DefinesABodyOfChainsAndRefusesASecondDefinition) {
  ASSERT_EQ(define(g, u"<A>", u"a <B> b | c | ", kGrmRuleRoot), 0u);
  GrmRule* a = findRule(g, u"<A>");
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->defined, 1u);
  EXPECT_EQ(a->flags, kGrmRuleRoot | kGrmRuleActivatable | kGrmRuleHasReferences);
  EXPECT_EQ(a->nullable[kGrmDeclaredNullable], 1u);
  ASSERT_EQ(a->nodeCount, 4u);
  EXPECT_EQ(grm::nodeFlags(a->nodes[0]), kGrmNodeInitial | kGrmNodeLinked);
  EXPECT_EQ(grm::nodeFlags(a->nodes[2]), kGrmNodeFinal | kGrmNodeLinked);
  EXPECT_EQ(grm::nodeFlags(a->nodes[3]), kGrmNodeInitial | kGrmNodeFinal);
  EXPECT_EQ(a->nodes[0]->successors[0], a->nodes[1]);
  GrmRule* b = findRule(g, u"<B>");
  ASSERT_NE(b, nullptr);  // referenced, not yet defined
  EXPECT_EQ(b->defined, 0u);
  EXPECT_EQ(b->refCount, 1u);
  EXPECT_EQ(g->editing, 0u);

  EXPECT_EQ(define(g, u"<A>", u"d"), 0x8210b407u);
  EXPECT_EQ(lastMessage(), "Cannot redefine <A>.  <A> is already defined.");
  EXPECT_EQ(a->nodeCount, 4u);
  EXPECT_EQ(g->editing, 0u);
  // A rule that was only referenced can still be defined.
  EXPECT_EQ(define(g, u"<B>", u"e"), 0u);
  EXPECT_EQ(b->defined, 1u);
}

TEST_F(GrmDefineTest, Refusals) {
  ASSERT_EQ(GrmDefineRule(g, nullptr, nullptr, u"<I>", nullptr, 0, kGrmRuleImport), 0u);
  EXPECT_EQ(findRule(g, u"<I>")->flags, kGrmRuleImport);
  struct Case {
    const char16_t* name;
    uint32_t flags;
    bool buffer;
    QxResult result;
    const char* message;
  } cases[] = {
      {u"<VOID>", 0, true, 0x8210b459, nullptr},
      {u"<NULL>", 0, true, 0x8210b45a, nullptr},
      {u"<I>", 0, true, 0x8210b451, "Cannot redefine <I>.  <I> is an import rule."},
      {u"<J>", kGrmRuleImport, true, 0x8210b451, "Cannot define an import rule."},
      {u"<K>", 0, false, 0x8210b402, nullptr},  // no body and no parser to create the rule
      {u"bad", 0, true, 0x8210b40c, nullptr},   // the parser cannot create the rule
      {u"<L>", kGrmRuleImport | kGrmRuleExported, false, 0x8210b45c, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(narrow(c.name));
    messages.clear();
    const std::u16string body = u"x";
    EXPECT_EQ(GrmDefineRule(g, &rules, lexicon.lex(), c.name, c.buffer ? body.data() : nullptr, textBytes(body),
                            c.flags),
              c.result);
    EXPECT_EQ(lastMessage(), c.message ? c.message : "");
    EXPECT_EQ(g->editing, 0u);
  }
  EXPECT_EQ(GrmDefineRule(nullptr, &rules, nullptr, u"<A>", nullptr, 0, 0), qx::result(0x8210a006));
}

TEST_F(GrmDefineTest, EveryChangeIsRefusedWhileInUseButQueriesWork) {
  ASSERT_EQ(define(g, u"<M>", u"m", kGrmRuleModifiable), 0u);
  g->contextUseCount = 1;
  const std::u16string body = u"n";
  const QxResult results[] = {
      define(g, u"<N>", body),
      GrmClearRule(g, u"<M>"),
      GrmDeleteRule(g, u"<M>"),
      GrmAddToRule(g, &rules, lexicon.lex(), u"<M>", body.data(), textBytes(body)),
      GrmRemoveFromRule(g, &rules, u"<M>", body.data(), textBytes(body)),
  };
  for (QxResult r : results) EXPECT_EQ(r, 0x8210b405u);
  EXPECT_EQ(lastMessage(), "Grammar is in use by a recognizer");
  char16_t content[8];
  uint32_t size = sizeof content;
  EXPECT_EQ(GrmGetRuleContent(g, &rules, u"<M>", content, &size, 0), 0u);
  EXPECT_EQ(narrow(content), "m");
  uint32_t count = 0;
  size = 0;
  EXPECT_EQ(GrmGetRuleNames(g, nullptr, 0, &size, &count), 0u);
  EXPECT_EQ(count, 1u);
  g->contextUseCount = 0;
}

TEST_F(GrmDefineTest, NotModifiableGrammarRefusesEveryChange) {
  GrmHandle* fixed = openEmpty(kGrmNoCompile | kGrmNotModifiable);
  const std::u16string body = u"n";
  EXPECT_EQ(define(fixed, u"<N>", body), 0x8210b461u);
  EXPECT_EQ(GrmClearRule(fixed, u"<N>"), 0x8210b461u);
  EXPECT_EQ(GrmAddToRule(fixed, &rules, lexicon.lex(), u"<N>", body.data(), textBytes(body)), 0x8210b461u);
  EXPECT_EQ(GrmRemoveFromRule(fixed, &rules, u"<N>", body.data(), textBytes(body)), 0x8210b461u);
  close(fixed);
}

TEST_F(GrmDefineTest, CompletionRunsOnTheNewWords) {
  lexicon.table[TableLexicon::text(u"known")] = {{2, "k"}};
  ASSERT_EQ(define(g, u"<A>", u"~known"), 0u);
  const GrmWord* known = g->words[0];
  EXPECT_EQ(known->recordCount, 1u);
  EXPECT_EQ(known->flags & (kGrmWordPending | kGrmWordAskLexicon), 0u);
  EXPECT_EQ(define(g, u"<B>", u"~unknown"), 0x8210f40cu);
  EXPECT_EQ(lastMessage(), "Error getting phonetic transcription for word (unknown).");
  EXPECT_EQ(g->editing, 0u);
}

// A word whose completion failed stays pending and is asked for again by
// every later completion. A definition fails for the words its own rule
// carries; another rule's word that fails again does not fail it.
TEST_F(GrmDefineTest, AFailedWordIsCompletedAgainByEveryLaterDefinition) {
  EXPECT_EQ(define(g, u"<bad>", u"~zzz"), 0x8210f40cu);
  EXPECT_EQ(define(g, u"<again>", u"~zzz c"), 0x8210f40cu);
  EXPECT_EQ(lastMessage(), "Error getting phonetic transcription for word (zzz).");
  lexicon.requests.clear();
  EXPECT_EQ(define(g, u"<ok>", u"b"), 0u);
  EXPECT_EQ(lexicon.requests.size(), 1u);  // zzz once more
  GrmWord** zzz = nullptr;
  uint32_t n = 0;
  ASSERT_EQ(GrmFindWords(g, u"zzz", 0, nullptr, 0, &zzz, &n), 0u);
  ASSERT_EQ(n, 1u);
  GrmWord* w = zzz[0];
  heap_Free(grm::heapOf(g), zzz);
  EXPECT_EQ(w->recordCount, 0u);
  EXPECT_TRUE(w->flags & kGrmWordPending);
  EXPECT_TRUE(w->flags & kGrmWordAskLexicon);
  // Once the lexicon knows the word, the next completion completes it.
  lexicon.table[TableLexicon::text(u"zzz")] = {{2, "Z"}};
  EXPECT_EQ(define(g, u"<more>", u"d"), 0u);
  EXPECT_EQ(w->flags & (kGrmWordPending | kGrmWordAskLexicon), 0u);
  ASSERT_EQ(w->recordCount, 1u);
  EXPECT_EQ(w->records[0].kind, 2u);
}

TEST_F(GrmDefineTest, OptionsAppliedToEachDefinition) {
  GrmHandle* h = openEmpty(kGrmNoCompile | kGrmAllRulesActivatable | kGrmRemovePronunciations);
  GrmPronRecord one{1, 0, 4, const_cast<char*>("ab\0")};
  lexicon.table[std::string("ab\0\0", 4)] = {{2, "ab"}};
  GrmWord* w = nullptr;
  ASSERT_EQ(GrmAddWord(h, u"ab", &one, 1, kGrmWordPending, 0, &w), 0u);
  ASSERT_EQ(define(h, u"<A>", u"a"), 0u);
  EXPECT_EQ(findRule(h, u"<A>")->flags, kGrmRuleModifiable);
  EXPECT_EQ(w->recordCount, 1u);  // the kind-1 record is gone, the lexicon's kind-2 answer stays
  EXPECT_EQ(w->records[0].kind, 2u);
  close(h);
}

TEST_F(GrmDefineTest, ClearRule) {
  ASSERT_EQ(define(g, u"<Top>", u"<Sub> z", kGrmRuleModifiable), 0u);
  ASSERT_EQ(define(g, u"<Sub>", u"s", kGrmRuleModifiable | kGrmRuleActivatable), 0u);
  ASSERT_EQ(define(g, u"<Fixed>", u"f"), 0u);
  GrmItem* sub = reinterpret_cast<GrmItem*>(findRule(g, u"<Sub>"));
  GrmEntryItem* entry = nullptr;
  ASSERT_EQ(GrmGetEntryItem(g, &sub, 1, &entry), 0u);

  // Referenced: kept, empty and undefined, its entry item gone.
  EXPECT_EQ(GrmClearRule(g, u"<Sub>"), 0u);
  GrmRule* kept = findRule(g, u"<Sub>");
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept->defined, 0u);
  EXPECT_EQ(kept->nodeCount, 0u);
  EXPECT_EQ(kept->flags, 0u);
  EXPECT_EQ(g->entryCount, 0u);
  EXPECT_EQ(GrmClearRule(g, u"<Sub>"), 0x8210b402u);
  EXPECT_EQ(lastMessage(), "Rule <Sub> not defined.");
  EXPECT_EQ(GrmClearRule(g, u"<Nope>"), 0x8210b402u);
  EXPECT_EQ(lastMessage(), "Rule <Nope> not found.");
  messages.clear();
  EXPECT_EQ(GrmClearRule(g, u"<Fixed>"), 0x8210b409u);
  EXPECT_TRUE(messages.empty());

  // Unreferenced: removed, and the rule it referenced loses the reference.
  EXPECT_EQ(GrmClearRule(g, u"<Top>"), 0u);
  EXPECT_EQ(findRule(g, u"<Top>"), nullptr);
  EXPECT_EQ(kept->refCount, 0u);
}

TEST_F(GrmDefineTest, ClearingAModifiableRootTakesItsNetworkNodeOut) {
  ASSERT_EQ(define(g, u"<R>", u"r", kGrmRuleRoot | kGrmRuleModifiable), 0u);
  setNetworkOfOneReference(g, findRule(g, u"<R>"));
  EXPECT_EQ(GrmClearRule(g, u"<R>"), 0u);
  EXPECT_EQ(g->networkCount, 0u);
  EXPECT_EQ(g->network, nullptr);
  EXPECT_EQ(findRule(g, u"<R>"), nullptr);
}

// A network that refers to a rule that is not a root (a compiled network
// keeps references to modifiable rules; a stored grammar may hold any) keeps
// the rule: clearing leaves it empty for the network to point at, and it
// cannot be deleted.
TEST_F(GrmDefineTest, ClearingARuleTheNetworkRefersToKeepsIt) {
  ASSERT_EQ(define(g, u"<M>", u"m", kGrmRuleModifiable | kGrmRuleActivatable), 0u);
  GrmRule* m = findRule(g, u"<M>");
  setNetworkOfOneReference(g, m);
  grm::recountRuleReferences(g);
  EXPECT_EQ(m->refCount, 1u);
  ASSERT_EQ(GrmClearRule(g, u"<M>"), 0u);
  EXPECT_EQ(findRule(g, u"<M>"), m);
  EXPECT_EQ(m->defined, 0u);
  EXPECT_EQ(m->nodeCount, 0u);
  EXPECT_EQ(g->network[0]->item, reinterpret_cast<GrmItem*>(m));
  EXPECT_EQ(GrmDeleteRule(g, u"<M>"), 0x8210b405u);
}

TEST_F(GrmDefineTest, ClearingARootThatAnotherRulesBodyNetworkCarries) {
  GrmHandle* h = nullptr;
  ASSERT_EQ(openText(&h, u"1 <Main> = a <M>; 17 <M> = m", kGrmNoCompile), 0u);
  GrmRule* main = findRule(h, u"<Main>");
  h->network = main->nodes;  // the network is <Main>'s body
  h->networkCount = main->nodeCount;
  ASSERT_EQ(GrmClearRule(h, u"<M>"), 0u);
  EXPECT_EQ(main->nodeCount, 1u);
  EXPECT_EQ(h->networkCount, 1u);
  EXPECT_EQ(h->network, main->nodes);
  EXPECT_EQ(grm::successorCount(main->nodes[0]), 0u);
  EXPECT_EQ(findRule(h, u"<M>"), nullptr);  // no reference left
  close(h);
}

TEST_F(GrmDefineTest, DeleteRule) {
  const size_t before = liveBlocks();
  GrmHandle* h = openEmpty(kGrmNoCompile);
  ASSERT_EQ(define(h, u"<Top>", u"t <Sub>"), 0u);
  ASSERT_EQ(define(h, u"<Sub>", u"s u | v"), 0u);
  struct Case {
    const char16_t* name;
    QxResult result;
  } refusals[] = {
      {u"<VOID>", 0x8210b459}, {u"<NULL>", 0x8210b45a}, {u"<Nope>", 0x8210b402},
      {u"<Sub>", 0x8210b405},  // <Top> still refers to it
  };
  for (const Case& c : refusals) EXPECT_EQ(GrmDeleteRule(h, c.name), c.result) << narrow(c.name);
  EXPECT_EQ(h->ruleCount, 2u);

  ASSERT_EQ(GrmDeleteRule(h, u"<Top>"), 0u);
  EXPECT_EQ(findRule(h, u"<Sub>")->refCount, 0u);
  EXPECT_EQ(h->words[1]->refCount, 1u);  // "t": the deleted body no longer holds it
  ASSERT_EQ(GrmDeleteRule(h, u"<Sub>"), 0u);
  EXPECT_EQ(h->ruleCount, 0u);
  EXPECT_EQ(h->rules, nullptr);
  close(h);
  EXPECT_EQ(liveBlocks(), before);  // the bodies were freed with their rules
}

// A compiled grammar's only root rule: the network is its body, or holds
// the reference to it; deleting the rule frees the network and the entry
// item over it. With another root rule in the network the rule is kept,
// since the other would be lost with the network.
TEST_F(GrmDefineTest, DeletingTheOnlyRootRuleTakesTheNetworkWithIt) {
  const size_t before = liveBlocks();
  for (const char16_t* text : {u"1 <top> = a b", u"1 <top> = a <sub>; <sub> = s | t", u"17 <m> = m"}) {
    SCOPED_TRACE(narrow(text));
    GrmHandle* h = nullptr;
    ASSERT_EQ(openText(&h, text), 0u);
    ASSERT_NE(h->networkCount, 0u);
    GrmRule* root = h->rules[0];
    ASSERT_EQ(GrmDeleteRule(h, root->name), 0u);
    EXPECT_EQ(h->network, nullptr);
    EXPECT_EQ(h->networkCount, 0u);
    EXPECT_EQ(h->entryCount, 0u);
    while (h->ruleCount) {  // what the root referred to is free to go
      EXPECT_EQ(h->rules[0]->refCount, 0u);
      ASSERT_EQ(GrmDeleteRule(h, h->rules[0]->name), 0u);
    }
    EXPECT_EQ(h->ruleCount, 0u);
    close(h);
    EXPECT_EQ(liveBlocks(), before);
  }
  GrmHandle* h = nullptr;
  ASSERT_EQ(openText(&h, u"1 <a> = a; 1 <b> = b"), 0u);
  EXPECT_EQ(GrmDeleteRule(h, u"<a>"), 0x8210b405u);
  EXPECT_EQ(h->ruleCount, 2u);
  close(h);
}

}  // namespace
}  // namespace qtest

// Creating and destroying grammar contexts: the joined network, the
// refusals, resolve-only contexts, use counts and the entry order.
#include "recognizer/grammar/binary/bnf_parser.h"
#include "recognizer/grammar/checks/grm_checks.h"
#include "recognizer/grammar/compile/grm_compile.h"
#include "recognizer/grammar/context/grm_ctx_rules.h"
#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "recognizer/grammar/store/grm_store.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/grammar/context/context_fixture.h"
#include "tests/recognizer/grammar/section_probe.h"

namespace qtest {
namespace {

class ContextCreateTest : public ContextTest {};

const char16_t* nameOf(const GrmNode* n) {
  if (n->item->kind != kGrmItemEntry) return grm::itemName(n->item);
  return grm::itemName(reinterpret_cast<const GrmEntryItem*>(n->item)->elements[0]);
}

TEST_F(ContextCreateTest, OneWordJoinsStartEntryWordAndEnd) {
  GrmHandle* g = grammar(u"1 <top> = stop");
  GrmCtxHandle* c = context({g});
  ASSERT_EQ(c->nodeCount, 4u);
  EXPECT_EQ(c->nodes[0], c->startNode);
  EXPECT_EQ(c->nodes[1], c->endNode);
  EXPECT_EQ(narrow(nameOf(c->nodes[2])), "stop");
  EXPECT_EQ(narrow(nameOf(c->nodes[3])), "<top>");
  EXPECT_EQ(grm::nodeFlags(c->startNode), uint32_t(kGrmNodeInitial));
  EXPECT_EQ(grm::nodeFlags(c->endNode), uint32_t(kGrmNodeFinal));
  ASSERT_EQ(grm::successorCount(c->startNode), 1u);
  EXPECT_EQ(c->startNode->successors[0], c->nodes[3]);
  EXPECT_EQ(c->nodes[3]->successors[0], c->nodes[2]);
  EXPECT_EQ(c->nodes[2]->successors[0], c->endNode);
  EXPECT_EQ(c->boundary->value, 0xFFFFFFFFu);
  EXPECT_EQ(c->boundary->text, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(c->boundary->records[0].data), c->boundary->records[0].size),
            "boundary");
  GrmHandle** listed = nullptr;
  uint32_t count = 0;
  EXPECT_EQ(GrmCtxGetGrammars(c, &listed, &count), 0u);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(listed[0], g);
  EXPECT_EQ(c->resource, g->resource);
}

TEST_F(ContextCreateTest, RefusalsLeaveNothingBehind) {
  GrmHandle* a = grammar(u"1 <a> = a");
  GrmHandle* b = grammar(u"1 <b> = b");
  GrmHandle* unready = grammar(u"1 <c> = c", kGrmNoCompile);
  b->formatName[0] = 'X';
  const size_t before = liveBlocks();
  GrmHandle* list[] = {a};
  GrmCtxHandle* c = nullptr;
  void* image = nullptr;
  EXPECT_EQ(GrmCtxCreate(rsrc, 1, nullptr, 1, 0, 0, nullptr, nullptr, &image, &c), grm::kCtxNullPointer);
  EXPECT_EQ(GrmCtxCreate(rsrc, 1, list, 1, 0, 0, nullptr, nullptr, &image, nullptr), grm::kCtxNullPointer);
  EXPECT_EQ(create({a, b}, 0, &c), grm::kCtxCannotMix);
  EXPECT_EQ(create({a, unready}, 0, &c), grm::kCtxCannotMix);
  EXPECT_EQ(c, nullptr);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(liveBlocks(), before);
  EXPECT_EQ(GrmCtxDestroy(nullptr), qx::kCe5 ? 0x82106007u : 0x82106006u);
}

TEST_F(ContextCreateTest, ResolveOnlyBuildsNoImageAndReportsMissingImports) {
  GrmHandle* importing = grammar(u"1 <Main> = a <X>; 4 <X> = ", kGrmNoCompile);
  GrmHandle* exporting = grammar(u"2 <X> = b", kGrmNoCompile);
  GrmCtxHandle* c = nullptr;
  EXPECT_EQ(create({importing}, kGrmCtxResolveOnly, &c), grm::kGrmImportNotFound);
  EXPECT_EQ(importing->contextUseCount, 0u);
  void* image = &c;
  ASSERT_EQ(GrmCtxCreate(rsrc, 1, std::vector<GrmHandle*>{importing, exporting}.data(), 2, 0, kGrmCtxResolveOnly,
                         nullptr, nullptr, &image, &c),
            0u);
  contexts.push_back(c);
  EXPECT_EQ(image, nullptr);
  EXPECT_EQ(c->nodeCount, 2u);
  EXPECT_EQ(c->stateCount, 0u);
  EXPECT_EQ(importing->contextUseCount, 1u);
  EXPECT_EQ(exporting->contextUseCount, 1u);
  destroy(c);
  EXPECT_EQ(importing->contextUseCount, 0u);
}

TEST_F(ContextCreateTest, UseCountsBlockClosingAndChangesUntilTheLastContextGoes) {
  GrmHandle* g = grammar(u"1 <top> = go | stop");
  GrmCtxHandle* first = context({g});
  GrmCtxHandle* second = context({g, g});
  EXPECT_EQ(g->contextUseCount, 3u);
  GrmHandle* handle = g;
  EXPECT_EQ(GrmClose(&handle), grm::kGrmInUse);
  EXPECT_EQ(lastMessage(), "Cannot close grammar which is being used by a context.");
  EXPECT_EQ(define(g, u"<more>", u"x"), grm::kGrmInUse);
  // Each context has its own copy of the network.
  EXPECT_NE(first->nodes[2], second->nodes[2]);
  first->nodes[2]->flagsAndCount |= kGrmNodeDisabled;
  EXPECT_FALSE(grm::nodeFlags(second->nodes[2]) & kGrmNodeDisabled);
  destroy(first);
  EXPECT_EQ(GrmClose(&handle), grm::kGrmInUse);
  destroy(second);
  EXPECT_EQ(g->contextUseCount, 0u);
  EXPECT_EQ(define(g, u"<more>", u"x"), 0u);
}

// Entry nodes: fewer elements first, names for other elements, and rule
// elements in creation order across the context's grammars, whatever their
// addresses: the second grammar is opened first.
TEST_F(ContextCreateTest, EntryNodesFollowRuleCreationOrder) {
  GrmHandle* later = grammar(u"9 <a> = p; 9 <b> = q");
  GrmHandle* earlier = grammar(u"9 <z> = r; 9 <m> = s; 1 <top> = t");
  GrmCtxHandle* c = context({earlier, later});
  std::vector<std::string> entries;
  for (uint32_t i = c->stateCount; i < c->nodeCount; ++i) entries.push_back(narrow(nameOf(c->nodes[i])));
  EXPECT_EQ(entries, (std::vector<std::string>{"<z>", "<m>", "<top>", "<a>", "<b>"}));

  const auto entryOf = [&](const char* name) {
    for (uint32_t i = c->stateCount; i < c->nodeCount; ++i)
      if (narrow(nameOf(c->nodes[i])) == name) return reinterpret_cast<const GrmEntryItem*>(c->nodes[i]->item);
    return static_cast<const GrmEntryItem*>(nullptr);
  };
  EXPECT_LT(GrmEntryItemCompare(c, entryOf("<m>"), entryOf("<a>")), 0);
  EXPECT_GT(GrmEntryItemCompare(c, entryOf("<m>"), entryOf("<z>")), 0);
  EXPECT_EQ(GrmEntryItemCompare(c, entryOf("<b>"), entryOf("<b>")), 0);
  GrmItem* two[] = {entryOf("<a>")->elements[0], entryOf("<b>")->elements[0]};
  const GrmEntryItem pair{kGrmItemEntry, later, two, 2};
  EXPECT_GT(GrmEntryItemCompare(c, &pair, entryOf("<z>")), 0);
}

TEST_F(ContextCreateTest, GrammarHookAndReservedQuery) {
  GrmHandle* a = grammar(u"1 <a> = a");
  GrmHandle* b = grammar(u"1 <b> = b");
  GrmCtxHandle* c = context({a, b});
  static GrmCtxHandle* seen;
  static uintptr_t seenWord;
  a->contextHook = [](GrmCtxHandle* context, uintptr_t argument, uintptr_t* answer, uint32_t options,
                      uintptr_t blockWord) -> QxResult {
    seen = context;
    seenWord = blockWord;
    *answer = argument + options;
    return 0x1234;
  };
  const uintptr_t block[] = {0, 0, 77};
  uintptr_t answer = 99;
  EXPECT_EQ(GrmCtxCallGrammarHook(c, 5, &answer, block, 2), 0u);
  EXPECT_EQ(answer, 0u);
  b->contextHook = a->contextHook;
  EXPECT_EQ(GrmCtxCallGrammarHook(c, 5, &answer, block, 2), 0x1234u);
  EXPECT_EQ(answer, 7u);
  EXPECT_EQ(seen, c);
  EXPECT_EQ(seenWord, 77u);
  a->contextHook = b->contextHook = nullptr;
  uintptr_t x = 1, y = 2;
  EXPECT_EQ(GrmCtxGetReserved(c, 1, 2, 3, 4, 5, &x, &y), 0u);
  EXPECT_EQ(x + y, 0u);
}

// A rule flagged both import and export: the flag check refuses the flags
// but leaves them set, and the exporting rule its import finds is itself
// (or, from another grammar, an import in turn). Expansion cannot resolve
// it and says so.
TEST_F(ContextCreateTest, AnImportThatExportsItselfIsNotExpanded) {
  GrmHandle* g = grammar(u"");
  ASSERT_EQ(GrmDefineRule(g, &rules, lexicon.lex(), u"<x>", nullptr, 0, kGrmRuleImport | kGrmRuleExported),
            grm::kGrmBadRuleFlags);
  GrmRule* x = nullptr;
  ASSERT_EQ(GrmFindRule(g, u"<x>", &x), 0u);
  EXPECT_EQ(x->flags, uint32_t(kGrmRuleImport | kGrmRuleExported));
  ASSERT_EQ(define(g, u"<r2>", u"b <x>", kGrmRuleRoot), 0u);
  GrmCtxHandle* c = nullptr;
  EXPECT_EQ(create({g}, 0, &c), grm::kGrmNotExpanded);
  // Imported from a grammar where the rule imports and exports itself.
  GrmHandle* importing = grammar(u"1 <top> = a <x>; 4 <x> = ");
  GrmHandle* plain = grammar(u"1 <p> = p");
  EXPECT_EQ(create({importing, plain, g}, 0, &c), grm::kGrmNotExpanded);
  EXPECT_EQ(g->contextUseCount + importing->contextUseCount, 0u);
}

#if !QX_EDITION_CE5
// The same rule restored from a binary grammar: the grammar opens and
// compiles (grammar mode leaves imports alone); a context refuses it.
TEST_F(ContextCreateTest, AStoredImportThatExportsItselfOpensButMakesNoContext) {
  BnfParser bnf{};
  ASSERT_EQ(BnfParser_Con(&bnf, 0), 0u);
  GrmHandle* g = grammar(u"", kGrmNoCompile);
  GrmDefineRule(g, &rules, lexicon.lex(), u"<x>", nullptr, 0, kGrmRuleImport | kGrmRuleExported);
  ASSERT_EQ(define(g, u"<r2>", u"b <x>", kGrmRuleRoot), 0u);
  uint32_t size = 0;
  ASSERT_EQ(GrmArchive(g, &bnf, nullptr, &size, 0), 0u);
  std::vector<uint8_t> stored(size);
  ASSERT_EQ(GrmArchive(g, &bnf, stored.data(), &size, 0), 0u);
  GrmHandle* restored = nullptr;
  ASSERT_EQ(GrmOpen(rsrc, SafeHandle{}, "binary", &bnf, stored.data(), size, lexicon.lex(), language,
                    &GrammarTest::logMessage, this, 0, nullptr, &restored),
            0u);
  grammars.push_back(restored);
  GrmCtxHandle* c = nullptr;
  EXPECT_EQ(create({restored}, 0, &c), grm::kGrmNotExpanded);
  EXPECT_EQ(create({restored}, kGrmCtxMinimize, &c), grm::kGrmNotExpanded);
  EXPECT_EQ(restored->contextUseCount, 0u);
}
#endif

// A cleared modifiable rule that another rule still refers to is empty and
// undefined: every context refuses the reference, whatever else the grammar
// holds, unless the rule was declared able to match nothing, which is
// passed over.
TEST_F(ContextCreateTest, AReferenceToAClearedRuleIsExpandedInEveryGrammar) {
  const struct Case {
    const char16_t* text;
    QxResult result;
  } cases[] = {
      {u"1 <top> = a <m> b; 16 <m> = c | d", grm::kGrmRuleUndefined},
      {u"1 <top> = a <m> b; 16 <m> = c | d; 16 <n> = e", grm::kGrmRuleUndefined},
      {u"1 <top> = a <m> b; 16 <m> = c | ", 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(narrow(k.text));
    GrmHandle* g = grammar(k.text);
    ASSERT_EQ(GrmClearRule(g, u"<m>"), 0u);
    GrmCtxHandle* c = nullptr;
    ASSERT_EQ(create({g}, 0, &c), k.result);
    if (k.result != 0) continue;
    // start, end, a, b: a leads straight to b
    ASSERT_EQ(c->stateCount, 4u);
    EXPECT_EQ(text(c, successors(c, 0)[0]), u"a");
    EXPECT_EQ(text(c, successors(c, successors(c, 0)[0])[0]), u"b");
  }
}

// A grammar without nodes joins a context after one with nodes.
TEST_F(ContextCreateTest, AGrammarWithoutNodesJoinsAfterOthers) {
  GrmHandle* a = grammar(u"1 <a> = a");
  GrmHandle* none = grammar(u"");
  ASSERT_EQ(none->networkCount, 0u);
  GrmCtxHandle* c = context({a, none});
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->nodeCount, 4u);
  EXPECT_EQ(c->stateCount, 3u);
}

TEST_F(ContextCreateTest, AllRulesAndExportedRulesOfTheGrammars) {
  GrmHandle* a = grammar(u"1 <a> = a; 2 <x> = x");
  GrmHandle* b = grammar(u"3 <x> = y; 1 <b> = b");
  GrmCtxHandle* c = context({a, b});
  GrmRule** rules = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(GrmCtxGetAllRules(c, &rules, &count), 0u);
  std::vector<std::string> names;
  for (uint32_t i = 0; i < count; ++i) names.push_back(narrow(rules[i]->name));
  EXPECT_EQ(names, (std::vector<std::string>{"<a>", "<x>", "<x>", "<b>"}));
  EXPECT_EQ(GrmCtxFreeMemory(c, rules), 0u);
  GrmRule* found = nullptr;
  GrmHandle* home = nullptr;
  ASSERT_EQ(GrmCtxFindExportedRule(c, u"<x>", &found, &home), 0u);
  EXPECT_EQ(found, a->rules[1]);  // the earlier grammar's
  EXPECT_EQ(home, a);
  EXPECT_EQ(GrmCtxFindExportedRule(c, u"<a>", &found, &home), 0x8210b45du);  // not exported
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(GrmCtxFindExportedRule(nullptr, u"<x>", &found, &home), grm::kCtxNullPointer);
  EXPECT_EQ(GrmCtxGetAllRules(nullptr, &rules, &count), grm::kCtxNullPointer);
}

// Every allocation of a creation failing in turn: each gives a failure
// word and leaves no block behind (counted where the heap is tracked), no
// use count raised and, in the CE 5 edition, no section held, until
// creation succeeds.
TEST_F(ContextCreateTest, EachFailedAllocationFailsCleanly) {
  GrmHandle* g = grammar(u"1 <top> = a b | {t} c; 9 <x> = d");
  for (uint32_t options : {0u, uint32_t(kGrmCtxMinimize)}) {
    for (int nth = 1;; ++nth) {
      const size_t before = liveBlocks();
      GrmCtxHandle* c = nullptr;
      void* image = nullptr;
      failNextAllocation(nth);
      const QxResult r = GrmCtxCreate(rsrc, 1, &g, 1, 0, options, nullptr, nullptr, &image, &c);
      plat::faults::reset();
      if (r == 0) {
        EXPECT_EQ(GrmCtxDestroy(c), 0u);
        EXPECT_EQ(liveBlocks(), before);
        break;
      }
      EXPECT_TRUE(grm::outOfMemory(r)) << std::hex << r << " at " << nth;
      EXPECT_EQ(liveBlocks(), before) << nth;
      EXPECT_EQ(g->contextUseCount, 0u);
#if QX_EDITION_CE5
      EXPECT_FALSE(sectionTakenElsewhere(g));
#endif
    }
  }
}

}  // namespace
}  // namespace qtest

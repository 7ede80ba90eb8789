// The grammar object: construction over the parser factory and the
// language object, its failures, the queries and edits of the Grm
// interface, and Term while a grammar context uses the grammar.
#include "recognizer/api/grammar/grm_object.h"

#include <cstring>

#include "recognizer/grammar/context/grm_context.h"
#include "recognizer/grammar/rules/grm_rule_edit.h"
#include "tests/recognizer/api/grammar/grm_object_fixture.h"
#include "tools/fixtures/langdata_writer.h"
#include "tools/fixtures/samples.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {
namespace {

constexpr uint32_t kBoth = kSapi5ArcBegins | kSapi5ArcEnds;

class GrmObjectApiTest : public GrmObjectTest {
 protected:
  void SetUp() override {
    GrmObjectTest::SetUp();
    for (const char16_t* w : {u"call", u"home", u"work"}) lexicon.table[TableLexicon::text(w)] = {{2, "su"}};
  }
  // A rule of one word per text, each its own alternative, values from 1.
  static RuleDescription words(std::initializer_list<const char16_t*> texts) {
    RuleDescription d;
    uint32_t value = 1;
    for (const char16_t* t : texts) d.wordArc(d.word(t), kBoth, value++);
    return d;
  }
  static std::vector<std::string> names(void* buffer, uint32_t count) {
    std::vector<std::string> out;
    for (uint32_t i = 0; i < count; ++i) out.push_back(narrow(static_cast<const char16_t* const*>(buffer)[i]));
    return out;
  }
};

TEST_F(GrmObjectApiTest, FreshObject) {
  const size_t before = liveBlocks();
  EngineModeGrammar* o = make(u"fresh");
  const GrmIface* m = grm(o);
  ASSERT_NE(m, nullptr);
  EXPECT_EQ(ooc::interfaceOf(o, kGrmInterfaceId), &o->grm.grmIface);
  EXPECT_EQ(ooc::interfaceOf(o, kAsrBaseInterfaceId), &o->grm.asr.baseIface);
  EXPECT_EQ(ooc::interfaceOf(o, kRecInterfaceId), nullptr);
  const auto& base = ooc::asrBase(o);
  EXPECT_EQ(base.IsKindOf(o, kTypeGrammar), 1);
  EXPECT_EQ(base.IsKindOf(o, kTypeEngineModeGrammar), 1);
  EXPECT_EQ(base.IsKindOf(o, kTypeRecognizer), 0);
#if QX_EDITION_CE5
  // The descriptors filled on first construction, each over its base's.
  EXPECT_STREQ(ooc::classOf(o)->name, "EngineModeGrammar");
  EXPECT_STREQ(ooc::classOf(o)->base->name, "GrmObject");
#else
  EXPECT_EQ(OOC_IsInstanceOf(o, "GrmObject"), 1);
  EXPECT_EQ(OOC_IsInstanceOf(o, "EngineModeGrammar"), 1);
#endif

  const char16_t* name = nullptr;
  ASSERT_EQ(m->GetName(o, &name), 0u);
  EXPECT_EQ(std::u16string(name), u"fresh");
  EXPECT_EQ(m->GetKind(o), 0u);
  EXPECT_EQ(m->GetDataVersion(o), nullptr);  // revision 0
  EXPECT_STREQ(o->grm.dataVersion, kDataVersion);
  EXPECT_NE(o->grm.dataVersion, kDataVersion);  // its own copy
  EXPECT_EQ(m->GetLanguageName(o), nullptr);
  EXPECT_EQ(m->GetHandle(o), o->grm.grammar);
  uint32_t spelling = 7;
  ASSERT_EQ(m->IsSpelling(o, &spelling), 0u);
  EXPECT_EQ(spelling, 0u);
  // The grammar: opened empty in the engine's format, owned through the
  // object's Grm interface, with 128 zero bytes for a language block.
  EXPECT_STREQ(o->grm.grammar->formatName, "BNF+EMV1.0");
  EXPECT_EQ(o->grm.grammar->owner, &o->grm.grmIface);
  EXPECT_EQ(o->grm.grammar->lexicon, lexicon.lex());
  EXPECT_EQ(std::memcmp(o->grm.grammar->languageBlock, std::vector<uint8_t>(128).data(), 128), 0);

  void* buffer = nullptr;
  uint32_t count = 9;
  ASSERT_EQ(m->GetRuleNames(o, 0, &buffer, &count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_NE(buffer, nullptr);  // a block of no bytes
  EXPECT_EQ(m->FreeRuleNames(o, buffer), 0u);

  ASSERT_EQ(destroy(o), 0u);
  EXPECT_EQ(liveBlocks(), before);
}

TEST_F(GrmObjectApiTest, LanguageObjectGivesNameAndBlock) {
  const std::vector<uint8_t> data = fixtures::writeLangData(fixtures::sampleLangData());
  LngObject language;
  ASSERT_EQ(LngObject_Con(&language, nullptr, rsrc, data.data(), uint32_t(data.size())), 0u);
  EngineModeGrammar* o = make(u"g", &language, nullptr);
  EXPECT_STREQ(grm(o)->GetLanguageName(o), "ENU full");
  EXPECT_EQ(std::memcmp(o->grm.grammar->languageBlock, LngObject_GetLanguageBlock(&language), 128), 0);
  EXPECT_EQ(o->grm.dataVersion, nullptr);
  ASSERT_EQ(destroy(o), 0u);
  EXPECT_EQ(ooc::slots(&language).Term(&language), 0u);
}

TEST_F(GrmObjectApiTest, FailedConstructionLeavesOnlyTheStorage) {
  const size_t before = liveBlocks();
  for (int nth = 1;; ++nth) {
    SCOPED_TRACE(nth);
    EngineModeGrammar* o = nullptr;
    plat::faults::failAllocation(nth + 1);  // past the storage itself
    const QxResult r = construct(&o);
    plat::faults::reset();
    if (r == 0) {
      ASSERT_EQ(HeapObject__Delete(o), 0u);
      EXPECT_EQ(liveBlocks(), before);
      break;
    }
    // The CE 5 store takes a parse that ran out of memory for a failed one.
    if (!(qx::kCe5 && r == 0x8210b40c)) {
      EXPECT_EQ(qx::resultNumber(r), qx::generic(10));
    }
    heap_Free(qtest::objectHeap(), o);
    EXPECT_EQ(liveBlocks(), before);
    ASSERT_LT(nth, 100);
  }
  // The parser factory's failure is returned as it is; a failed object may
  // also be deleted.
  parsers.failure = 0x80001234;
  EngineModeGrammar* o = nullptr;
  EXPECT_EQ(construct(&o), 0x80001234u);
  EXPECT_EQ(HeapObject__Delete(o), 0u);
  EXPECT_EQ(liveBlocks(), before);
}

TEST_F(GrmObjectApiTest, RulesAndWordsThroughTheInterface) {
  EngineModeGrammar* o = make();
  const GrmIface* m = grm(o);
  RuleDescription a = words({u"call", u"home"});
  RuleDescription b = words({u"work"});
  ASSERT_EQ(define(o, u"<R1>", a), 0u);
  ASSERT_EQ(define(o, u"<R2>", b, 0), 0u);

  void* buffer = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(m->GetRuleNames(o, 0, &buffer, &count), 0u);
  EXPECT_EQ(names(buffer, count), (std::vector<std::string>{"<R1>", "<VOID>", "<R2>"}));
  EXPECT_EQ(m->FreeRuleNames(o, buffer), 0u);
  ASSERT_EQ(m->GetRuleNames(o, kGrmRuleRoot, &buffer, &count), 0u);
  EXPECT_EQ(names(buffer, count), (std::vector<std::string>{"<R1>"}));
  EXPECT_EQ(m->FreeRuleNames(o, buffer), 0u);

  ASSERT_EQ(m->GetWords(o, &buffer, &count), 0u);
  ASSERT_EQ(count, 3u);
  const auto* entries = static_cast<const GrmWordEntry*>(buffer);
  EXPECT_EQ(narrow(entries[0].text), "call");
  EXPECT_EQ(entries[0].value, 1u);
  EXPECT_EQ(narrow(entries[2].text), "work");
  EXPECT_EQ(m->FreeWords(o, buffer), 0u);

  // A rule is defined once; clearing and deleting a word go to the store.
  EXPECT_EQ(define(o, u"<R2>", b), grm::kGrmRuleDefined);
  EXPECT_EQ(m->DeleteWord(o, GrmWordKey{1, u"work"}), grm::kGrmInUse);  // a node still carries it
  EXPECT_EQ(m->ClearRule(o, u"<R2>"), 0u);
  EXPECT_EQ(m->DeleteWord(o, GrmWordKey{1, u"work"}), 0u);
  ASSERT_EQ(m->GetWords(o, &buffer, &count), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(m->FreeWords(o, buffer), 0u);
  EXPECT_EQ(m->ClearRule(o, u"<none>"), grm::kGrmRuleNotFound);
}

TEST_F(GrmObjectApiTest, TermIsRefusedWhileAContextUsesTheGrammar) {
  EngineModeGrammar* o = make();
  RuleDescription d = words({u"call"});
  ASSERT_EQ(define(o, u"<R1>", d), 0u);
  GrmCtxHandle* c = nullptr;
  void* image = nullptr;
  ASSERT_EQ(GrmCtxCreate(rsrc, 1, &o->grm.grammar, 1, 0, 0, nullptr, nullptr, &image, &c), 0u);
  EXPECT_EQ(HeapObject__Delete(o), grm::kGrmInUse);
  // Still whole: it answers, and refuses changes while in use.
  const char16_t* name = nullptr;
  EXPECT_EQ(grm(o)->GetName(o, &name), 0u);
  EXPECT_EQ(std::u16string(name), u"g");
  RuleDescription more = words({u"home"});
  EXPECT_EQ(define(o, u"<R2>", more), grm::kGrmInUse);
  ASSERT_EQ(GrmCtxDestroy(c), 0u);
  EXPECT_EQ(destroy(o), 0u);
}

}  // namespace
}  // namespace qtest

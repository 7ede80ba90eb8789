#include "sapi/recognizer/wrappers/engine_grammar.h"

#include <gtest/gtest.h>

#include <string>

#include "recognizer/framework/ooc_object.h"
#include "recognizer/lexicon/chain/lex_chain.h"
#include "recognizer/lexicon/lexobject/lex_object.h"
#include "runtime/qx_edition.h"
#include "tests/recognizer/api/rule_description.h"
#include "tests/runtime/resource_fixture.h"
#include "tests/sapi/recognizer/conversion_engine.h"
#include "tests/recognizer/object_heap.h"

namespace {

// A lexicon that gives "unheard" a phoneme string and the phoneme string
// no speech units (no usable pronunciation), and knows no other word; the
// grammar's boundary and garbage phonemes ("#...") get a speech unit.
QxResult answerPhonemes(void*, TranscriptionRecord* request, uint32_t mask, void* queue) {
  static const uint8_t kUnit[2] = {1, 0};
  static const char kPhonemes[] = "zz\0";
  const auto* bytes = static_cast<const char*>(request->data);
  if (request->kind == kTrecPhonemes)
    return bytes[0] == '#' && (mask & kTrecSpeechUnits) ? lex::queueCopy(queue, kUnit, sizeof kUnit, kTrecSpeechUnits, 0)
                                                         : 0;
  if (request->kind == kTrecText && std::u16string(reinterpret_cast<const char16_t*>(bytes)) == u"unheard" &&
      (mask & kTrecPhonemes))
    return lex::queueCopy(queue, kPhonemes, sizeof kPhonemes, kTrecPhonemes, 0);
  return 0;
}
const LexIface kSilent = [] {
  LexIface t{};
  t.Lookup = answerPhonemes;
  return t;
}();
const LexIface* const kSilentField = &kSilent;

class EngineGrammarTest : public qtest::ResourceTest {
 protected:
  void SetUp() override {
    ResourceTest::SetUp();
    ASSERT_EQ(qtest::startObjects(), 0u);
  }
  void TearDown() override {
    EXPECT_EQ(qtest::stopObjects(), 0u);
    ResourceTest::TearDown();
  }
};

TEST_F(EngineGrammarTest, PronunciationAndMissingRuleWordsAreNoFailures) {
  const void* grm = qtest::newEngineModeGrammar(rsrc, &kSilentField);
  ASSERT_NE(grm, nullptr);
  auto* grammar = new CEngineGrammar(grm);
  ASSERT_EQ(grammar->Open(), S_OK);
  EXPECT_EQ(grammar->State(), SPGS_ENABLED);
  qtest::RuleDescription d;
  d.wordArc(d.word(u"unheard"), kSapi5ArcBegins | kSapi5ArcEnds, 0);
  // The engine's own answer names the word without a usable pronunciation.
  const GrmIface& table = *ooc::interfaceTable<GrmIface>(grm);
  void* object = ooc::interfaceObject<GrmIface>(grm);
  EXPECT_EQ(table.DefineRule(object, &kSilentField, u"<R2>", d.desc(), 1) & 0x1FFFu, kWordWithoutPronunciation);
  EXPECT_EQ(grammar->DefineRule(&kSilentField, u"<R1>", d.desc(), 1), S_OK);
  EXPECT_EQ(table.ClearRule(object, u"<R9>") & 0x1FFFu, kRuleNotFound);
  EXPECT_EQ(grammar->ClearRule(u"<R9>"), S_OK);
  EXPECT_EQ(grammar->ClearRule(u"<R1>"), S_OK);

  // A word the lexicon does not know at all is a failure.
  qtest::RuleDescription unknown;
  unknown.wordArc(unknown.word(u"stranger"), kSapi5ArcBegins | kSapi5ArcEnds, 1);
  EXPECT_EQ(table.DefineRule(object, &kSilentField, u"<R4>", unknown.desc(), 1), 0x8210f40cu);
  EXPECT_EQ(grammar->DefineRule(&kSilentField, u"<R6>", unknown.desc(), 1),
            qx::kCe5 ? HRESULT(0x8210f40cu) : E_INVALIDARG);

  // Any other failure reaches the runtime as E_INVALIDARG (the CE 5 edition passes the word on).
  d.arcs()[0].kind = 9;
  const QxResult word = table.DefineRule(object, &kSilentField, u"<R7>", d.desc(), 1);
  EXPECT_NE(word & 0x80000000u, 0u);
  EXPECT_EQ(grammar->DefineRule(&kSilentField, u"<R3>", d.desc(), 1), qx::kCe5 ? HRESULT(word) : E_INVALIDARG);
  EXPECT_EQ(CloseAndDelete(grammar), S_OK);
}

}  // namespace

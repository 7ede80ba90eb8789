/*
 * Builds the engine objects a test asks for and records them in one list, so that teardown can
 * undo them. SetUp makes the factory first; the helpers then create the lexicon, grammars,
 * contexts, recognizers and front ends through its create interface and pass the object, not the
 * interface, to keep(). A failed creation is reported through EXPECT and leaves the helper
 * returning null, so the test goes on. TearDown cuts the links between objects, deletes from
 * newest to oldest and takes the factory last.
 */
#include "tests/recognizer/api/api_fixture.h"

#include <algorithm>

#include "recognizer/api/api_ids.h"
#include "recognizer/lexicon/lexobject/lex_object.h"
#include "tests/tools/decode/command/tone_language.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {

const std::vector<uint8_t>& toneLanguageData() {
  // Held in a function static because SetUp gives the factory a pointer into this block, and the
  // address has to stay valid from test to test.
  static const std::vector<uint8_t> block = decodetest::toneLanguage().block;
  return block;
}

void ApiTest::SetUp() {
  FrameworkTest::SetUp();
  const std::vector<uint8_t>& data = toneLanguageData();
  factory = static_cast<Sapi5Factory*>(HeapObject__Alloc(qtest::objectHeap(), kSapi5FactorySize));
  ASSERT_NE(factory, nullptr);
  ASSERT_EQ(Sapi5Factory_Con(factory, data.data(), uint32_t(data.size())), 0u);
}

void ApiTest::TearDown() {
  // Front ends let go of their recognizers, recognizers of their contexts.
  for (void* o : kept) {
    // The list is untyped, so the exact class decides the cast. The links are cut in a pass of
    // their own, before the first object is deleted.
    if (ooc::classOf(o) == FrontEnd_GetClass()) static_cast<FrontEnd*>(o)->dataIface->Disconnect(o);
    if (ooc::classOf(o) == RecGrmObject_GetClass()) RecObject_ReleaseContext(o);
  }
  for (auto it = kept.rbegin(); it != kept.rend(); ++it) EXPECT_EQ(HeapObject__Delete(*it), 0u);
  kept.clear();
  if (factory) {
    EXPECT_EQ(HeapObject__Delete(factory), 0u);
  }
  FrameworkTest::TearDown();
}

QxResult ApiTest::drop(void* object) {
  const QxResult r = HeapObject__Delete(object);
  // An object whose deletion is refused stays in the list, and TearDown tries it again.
  if (r == 0) std::erase(kept, object);
  return r;
}

const void* ApiTest::lexicon() {
  if (!lex) {
    EXPECT_EQ(create().GetLexicon(factory, &lex), 0u);
    keep(ooc::interfaceObject<LexIface>(lex));
  }
  return lex;
}

const void* ApiTest::grammar(const char16_t* name) {
  const Sapi5GrammarHeader header{kSapi5DescKind, name};
  const void* g = nullptr;
  EXPECT_EQ(create().CreateGrammar(factory, lexicon(), &header, nullptr, nullptr, &g), 0u);
  if (g) keep(grmObject(g));
  return g;
}

QxResult ApiTest::defineWordList(const void* g, const char16_t* rule, bool tags) {
  RuleDescription d;
  const uint32_t alpha = d.word(u"alpha"), bravo = d.word(u"bravo");
  if (!tags) {
    // Each arc both begins and ends the rule, so one word is a whole path. The last argument is
    // the word's value: alpha 0, bravo 1.
    d.wordArc(alpha, kBothEnds, 0);
    d.wordArc(bravo, kBothEnds, 1);
  } else {
    // Arcs: tag start 10 -> alpha -> tag end 10, tag start 11 -> bravo -> tag end 11.
    d.arc(kSapi5ArcTagStart, kSapi5NoIndex, kSapi5ArcBegins, 0x10, {1});
    // The braces name the following arcs by their place in the order of these calls: alpha is arc
    // 1 and leads to 2, bravo is arc 4 and leads to 5. An arc inserted earlier shifts them all.
    d.wordArc(alpha, 0, 0, {2});
    d.arc(kSapi5ArcTagEnd, kSapi5NoIndex, kSapi5ArcEnds, 0x10);
    d.arc(kSapi5ArcTagStart, kSapi5NoIndex, kSapi5ArcBegins, 0x11, {4});
    d.wordArc(bravo, 0, 1, {5});
    d.arc(kSapi5ArcTagEnd, kSapi5NoIndex, kSapi5ArcEnds, 0x11);
  }
  return grm(g).DefineRule(grmObject(g), lexicon(), rule, d.desc(), kGrmRuleRoot);
}

QxResult ApiTest::defineLoop(const void* g, const char16_t* rule) {
  RuleDescription d;
  // Arc 0 leads to arc 1 and back, and the end lies on bravo, so a path holds whole pairs.
  d.wordArc(d.word(u"alpha"), kSapi5ArcBegins, 2, {1});
  d.wordArc(d.word(u"bravo"), kSapi5ArcEnds, 3, {0});
  return grm(g).DefineRule(grmObject(g), lexicon(), rule, d.desc(), kGrmRuleRoot);
}

const void* ApiTest::context(std::vector<const void*> grammars, uint32_t options) {
  const void* c = nullptr;
  EXPECT_EQ(create().CreateContextWithResults(factory, grammars.data(), uint32_t(grammars.size()), options, nullptr,
                                              nullptr, &c),
            0u);
  if (c) keep(ctxObject(c));
  return c;
}

RecGrmObject* ApiTest::recognizer() {
  const void* r = nullptr;
  EXPECT_EQ(create().CreateRecognizer(factory, &r), 0u);
  if (!r) return nullptr;
  auto* o = static_cast<RecGrmObject*>(ooc::interfaceObject<RecIface>(r));
  keep(o);
  return o;
}

FrontEnd* ApiTest::frontEnd(RecGrmObject* r) {
  void* fe = nullptr;
  EXPECT_EQ(create().CreateFrontEnd(factory, &fe), 0u);
  if (!fe) return nullptr;
  auto* f = static_cast<FrontEnd*>(fe);
  EXPECT_EQ(f->dataIface->Connect(f, r), 0u);
  const FxParam detection[] = {{kFxBOSEnable, 1}, {kFxTrailingSilenceDetectionMode, 1}};
  EXPECT_EQ(f->fxIface->SetParams(f, detection, 2), 0u);
  keep(f);
  return f;
}

void ApiTest::listen(RecGrmObject* r, const void* c) {
  // Attached first, so that the recognizer has the context when the activation notices reach it
  // through its notify interface.
  ASSERT_EQ(rec(r).SetContext(r, attachable(c), nullptr, 0, nullptr), 0u);
  const void* notify = ooc::interfaceOf(r, kRecNotifyInterfaceId);
  ASSERT_EQ(ctx(c).ActivateAllRules(ctxObject(c), notify), 0u);
}

void* ApiTest::result(RecGrmObject* r) {
  void* out = nullptr;
  EXPECT_EQ(rec(r).GetResult(r, &out), 0u);
  if (out) keep(out);
  return out;
}

std::string ApiTest::words(void* result, uint32_t utterance, uint32_t* confidence) {
  const auto* iface = ooc::interfaceOf(result, kResultInterfaceId);
  if (!iface) return "<no Result>";
  const ResultIface& t = *ooc::interfaceTable<ResultIface>(iface);
  uint32_t size = 0, conf = 0;
  // The first call, without a buffer, asks for the size in bytes, hence the division by 2 for the
  // characters. Failures come back as bracketed text, which shows up in a failed comparison.
  if (t.GetWords(result, utterance, &conf, nullptr, &size) != 0) return "<no utterance>";
  std::u16string text(size / 2, u'\0');
  if (t.GetWords(result, utterance, &conf, text.data(), &size) != 0) return "<failed>";
  if (confidence) *confidence = conf;
  std::string out;
  for (char16_t c : text) {
    if (!c) break;
    out.push_back(char(c));
  }
  return out;
}

}  // namespace qtest

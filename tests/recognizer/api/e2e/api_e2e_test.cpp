// The recognizer library as the recognizer server uses it, reached only
// through what the shared library exports (CE 6: OOC_INIT, OOC_TERMINATE,
// HeapObject__Alloc, HeapObject__Delete and Sapi5Factory_Con; CE 5:
// Sapi5Factory_Con, with the program's own allocation and deletion helpers,
// as that edition's server has them) and the interfaces the factory hands out: the factory over language data trained
// from tones (with its extra-event data), grammars from rule descriptions,
// a context, a front end and a recognizer hear 16 kHz PCM of the tones, and
// the results come back as result objects with words, tags and
// confidences; then a table of wrong calls and the statuses they answer.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "recognizer/api/api_ids.h"
#include "recognizer/api/context/ctx_iface.h"
#include "recognizer/api/factory/sapi5_factory.h"
#include "recognizer/api/grammar/grm_object.h"
#include "recognizer/api/recognizer/rec_iface.h"
#include "recognizer/api/recognizer/rec_notify_iface.h"
#include "recognizer/api/result/result_iface.h"
#include "recognizer/frontend/facade/front_end.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/api/hearing.h"
#include "tests/recognizer/api/rule_description.h"
#include "tests/tools/decode/command/tone_audio.h"
#include "tests/recognizer/object_heap.h"

#if QX_EDITION_CE5
// The CE 5 library exports no allocation or deletion: the program allocates
// on its heap and deletes through the object's class and heap word.
extern "C" void* HeapObject__Alloc(HeapHandle heap, size_t size) {
  void* object = heap_Alloc(heap, size);
  // The heap word is written here because HeapObject__Delete later reads it to find the heap to
  // free into. A failed allocation goes back to the caller as null, with nothing written through
  // it.
  if (object) static_cast<HeapObject*>(object)->heap = heap;
  return object;
}
extern "C" QxResult HeapObject__Delete(void* object) {
  // Term runs before the memory goes. If it refuses, its status is returned and the block is left
  // allocated, so the object still exists for the caller.
  const QxResult r = ooc::classOf(object)->Term(object);
  if (r != 0) return r;
  heap_Free(ooc::heapOf(object), object);
  return 0;
}
#endif

namespace {

using decodetest::kAlpha;
using decodetest::kBravo;
using decodetest::kSilence;

constexpr uint32_t kBoth = kSapi5ArcBegins | kSapi5ArcEnds;

// An interface pointer leads to a method table, and the methods take the object itself as first
// argument. So calls here pair the two helpers: table<GrmIface>(g).DefineRule(object<GrmIface>(g),
// ...).
template <class Table>
const Table& table(const void* iface) {
  return *ooc::interfaceTable<Table>(iface);
}
template <class Table>
void* object(const void* iface) {
  return ooc::interfaceObject<Table>(iface);
}
const void* interfaceOf(void* o, uint32_t id) { return ooc::interfaceOf(o, id); }
// What Rec's SetContext takes of a context: the CE 5 recognizer its Ctx
// interface, the CE 6 one the object.
#if QX_EDITION_CE5
const void* attachable(const void* ctx) { return ctx; }
#else
void* attachable(const void* ctx) { return object<CtxIface>(ctx); }
#endif

// Fixture that owns the heap, the factory, one lexicon shared by the grammars, and whatever the
// helpers make. Grammars and contexts go into owned and are deleted by TearDown; recognizers and
// front ends made by ear go into ears and are deleted by unplug.
class ApiEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    std::ifstream in(QOLM_TONE_LANGUAGE_DATA, std::ios::binary);
    data.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    // A missing or unreadable file gives an empty vector, so this stops the test with the path in
    // the message before the factory is built over no data.
    ASSERT_FALSE(data.empty()) << QOLM_TONE_LANGUAGE_DATA;
    ASSERT_EQ(qtest::startObjects(), 0u);
    ASSERT_EQ(heap_Open2(&heap), 0u);
    factory = static_cast<Sapi5Factory*>(HeapObject__Alloc(heap, kSapi5FactorySize));
    ASSERT_NE(factory, nullptr);
    // The factory is given a pointer into data, which is a member, so the bytes stay in place
    // until TearDown has deleted the factory.
    ASSERT_EQ(Sapi5Factory_Con(factory, data.data(), uint32_t(data.size())), 0u);
    ASSERT_EQ(create().GetLexicon(factory, &lexicon), 0u);
  }
  void TearDown() override {
    // Deletion runs from the newest object to the oldest, so a context goes before the grammars it
    // was built from. The lexicon, the factory and the heap follow in that order, the reverse of
    // SetUp.
    for (auto it = owned.rbegin(); it != owned.rend(); ++it) EXPECT_EQ(HeapObject__Delete(*it), 0u);
    // TearDown also runs after a SetUp that stopped at a failed ASSERT, so the lexicon, factory
    // and heap may still be null here.
    if (lexicon) {
      EXPECT_EQ(HeapObject__Delete(object<LexIface>(lexicon)), 0u);
    }
    if (factory) {
      EXPECT_EQ(HeapObject__Delete(factory), 0u);
    }
    if (heap) {
      EXPECT_EQ(heap_Close(heap), 0u);
    }
    EXPECT_EQ(qtest::stopObjects(), 0u);
  }

  const Sapi5FactoryIface& create() const { return *factory->createIface; }

  // Makes an empty grammar with CreateGrammar, then gives it one root rule from the description.
  // The object enters owned between the two steps, so a grammar whose rule is refused is still
  // deleted.
  const void* grammar(const char16_t* name, const char16_t* rule, qtest::RuleDescription& d) {
    const Sapi5GrammarHeader header{kSapi5DescKind, name};
    const void* g = nullptr;
    EXPECT_EQ(create().CreateGrammar(factory, lexicon, &header, nullptr, nullptr, &g), 0u);
    owned.push_back(object<GrmIface>(g));
    EXPECT_EQ(table<GrmIface>(g).DefineRule(object<GrmIface>(g), lexicon, rule, d.desc(), kGrmRuleRoot), 0u);
    return g;
  }
  // alpha or bravo, each between tags.
  const void* wordList(const char16_t* name = u"words") {
    qtest::RuleDescription d;
    const uint32_t alpha = d.word(u"alpha"), bravo = d.word(u"bravo");
    // Arcs count from 0 in the order they are added, and the braces list the arcs that may follow.
    // Arcs 0, 1, 2 are the alpha path and 3, 4, 5 the bravo path; the flags let a path begin at 0
    // or 3 and end at 2 or 5. The tag values 0xa and 0xb come back in the results as "Sa Ea" and
    // "Sb Eb".
    d.arc(kSapi5ArcTagStart, kSapi5NoIndex, kSapi5ArcBegins, 0xa, {1});
    d.wordArc(alpha, 0, 0, {2});
    d.arc(kSapi5ArcTagEnd, kSapi5NoIndex, kSapi5ArcEnds, 0xa);
    d.arc(kSapi5ArcTagStart, kSapi5NoIndex, kSapi5ArcBegins, 0xb, {4});
    d.wordArc(bravo, 0, 1, {5});
    d.arc(kSapi5ArcTagEnd, kSapi5NoIndex, kSapi5ArcEnds, 0xb);
    return grammar(name, u"<words>", d);
  }
  // One or more times alpha bravo.
  const void* loop() {
    qtest::RuleDescription d;
    // Arc 0 (alpha) leads to arc 1 (bravo), which may end the rule or lead back to arc 0. So
    // "alpha bravo alpha bravo" fits, while alpha alone does not.
    d.wordArc(d.word(u"alpha"), kSapi5ArcBegins, 2, {1});
    d.wordArc(d.word(u"bravo"), kSapi5ArcEnds, 3, {0});
    return grammar(u"loop", u"<pairs>", d);
  }
  const void* context(std::vector<const void*> grammars) {
    const void* c = nullptr;
    EXPECT_EQ(create().CreateContextWithResults(factory, grammars.data(), uint32_t(grammars.size()), 0, nullptr,
                                                nullptr, &c),
              0u);
    // The context enters owned after its grammars, which puts it ahead of them when TearDown
    // deletes in reverse.
    owned.push_back(object<CtxIface>(c));
    return c;
  }
  // A recognizer with its front end, listening to the context.
  struct Ear {
    // The interface as the factory hands it out, used to reach the method table; recognizer is the
    // object behind it, which those methods take as first argument.
    const void* rec;
    void* recognizer;
    FrontEnd* frontEnd;
  };
  // Builds the chain that audio takes: the front end is connected to the recognizer as its data
  // sink, the context is attached to the recognizer, and then the context's rules are switched on.
  Ear ear(const void* ctx) {
    Ear e{};
    EXPECT_EQ(create().CreateRecognizer(factory, &e.rec), 0u);
    e.recognizer = object<RecIface>(e.rec);
    void* fe = nullptr;
    EXPECT_EQ(create().CreateFrontEnd(factory, &fe), 0u);
    e.frontEnd = static_cast<FrontEnd*>(fe);
    EXPECT_EQ(e.frontEnd->dataIface->Connect(fe, e.recognizer), 0u);
    // SetParams is told the number of entries, so the 2 in the call below must follow the length
    // of this array.
    const FxParam detection[] = {{kFxBOSEnable, 1}, {kFxTrailingSilenceDetectionMode, 1}};
    EXPECT_EQ(e.frontEnd->fxIface->SetParams(fe, detection, 2), 0u);
    EXPECT_EQ(table<RecIface>(e.rec).SetContext(e.recognizer, attachable(ctx), nullptr, 0, nullptr), 0u);
    // The rules are activated through the context, but the call carries the recognizer's notify
    // interface so that the recognizer can be told of the change.
    EXPECT_EQ(table<CtxIface>(ctx).ActivateAllRules(object<CtxIface>(ctx), interfaceOf(e.recognizer,
                                                                                         kRecNotifyInterfaceId)),
              0u);
    // These objects are not in owned, so TearDown does not delete them: a test that calls ear must
    // call unplug before it ends.
    ears.push_back(e);
    return e;
  }
  // Undoes ear link by link: the front end is disconnected before it is deleted, and the context
  // released before its recognizer is deleted. The contexts and grammars stay in owned. Clearing
  // the list keeps a later call from deleting the same objects twice.
  void unplug() {
    for (const Ear& e : ears) {
      EXPECT_EQ(e.frontEnd->dataIface->Disconnect(e.frontEnd), 0u);
      EXPECT_EQ(HeapObject__Delete(e.frontEnd), 0u);
      EXPECT_EQ(table<RecIface>(e.rec).ReleaseContext(e.recognizer), 0u);
      EXPECT_EQ(HeapObject__Delete(e.recognizer), 0u);
    }
    ears.clear();
  }

  // An utterance of the result, read through Result and ResGrm.
  struct Heard {
    std::string words, tags;
    // The type starts at 9 so that the 0 the tests expect has to come from GetType and cannot be a
    // leftover default.
    uint32_t confidence = 0, type = 9, utterances = 0;
    void* grammar = nullptr;
  };
  static std::string narrow(const std::u16string& s) {
    std::string out;
    for (char16_t c : s) {
      // The buffer is sized by the engine and may hold a terminator. Stopping at the first null
      // keeps it out of the string, where it would make the comparison with the expected words
      // fail.
      if (!c) break;
      out.push_back(char(c));
    }
    return out;
  }
  Heard heard(const Ear& e, const std::vector<decodetest::Stretch>& audio) {
    Heard h;
    const qtest::Hearing run = qtest::hearThrough(e.frontEnd, decodetest::audio(audio, 5));
    EXPECT_EQ(run.status, 0u);
    EXPECT_EQ(run.finished, 1u);
    void* result = nullptr;
    EXPECT_EQ(table<RecIface>(e.rec).GetResult(e.recognizer, &result), 0u);
    // Without a result the defaults go back: empty words and zero utterances, which the callers'
    // own comparisons then report.
    if (!result) return h;
    const void* r = interfaceOf(result, kResultInterfaceId);
    const void* g = interfaceOf(result, kResGrmInterfaceId);
    EXPECT_EQ(interfaceOf(result, kSourceExtensionInterfaceId), nullptr);
    const ResultIface& t = table<ResultIface>(r);
    EXPECT_EQ(t.GetNbrOfUtterances(result, &h.utterances), 0u);
    EXPECT_EQ(t.GetType(result, &h.type), 0u);
    // Asks twice: the call with a null buffer yields the size in bytes, the second fills the
    // buffer. Since a char16_t takes two bytes, a size of 12 makes a string of 6 units. Words and
    // tags both pass h.confidence, so what stays there is what the last call wrote.
    const auto text = [&](auto method, std::string* out) {
      uint32_t size = 0;
      EXPECT_EQ(method(result, 0, &h.confidence, nullptr, &size), 0u);
      std::u16string s(size / 2, u'\0');
      EXPECT_EQ(method(result, 0, &h.confidence, s.data(), &size), 0u);
      *out = narrow(s);
    };
    text(t.GetWords, &h.words);
    // A result that does not answer ResGrm leaves the tags empty.
    if (g) text(table<ResGrmIface>(g).GetTags, &h.tags);
    ResultInfo info{};
    EXPECT_EQ(t.GetInfo(result, 0, &info), 0u);
    h.grammar = info.grammar;
    // The words and tags have been copied into h by now, and h.grammar points to the grammar
    // object, not into the result, so h stays usable after this.
    EXPECT_EQ(HeapObject__Delete(result), 0u);
    return h;
  }

  std::vector<char> data;
  HeapHandle heap = nullptr;
  Sapi5Factory* factory = nullptr;
  const void* lexicon = nullptr;
  std::vector<void*> owned;
  std::vector<Ear> ears;
};

TEST_F(ApiEndToEnd, RecognizesAWordListOnTheTreePathAndALoopOnTheWordNetwork) {
  const void* words = wordList();
  const void* pairs = loop();
  struct Case {
    const void* grammar;
    std::vector<decodetest::Stretch> audio;
    std::string words, tags;
  };
  // The loop grammar has no tag arcs, hence its empty tags. Its two cases take the loop once and
  // twice.
  const std::vector<Case> cases = {
      {words, {{kSilence, 0.5}, {kAlpha, 0.4}, {kSilence, 1.0}}, "alpha", "Sa Ea"},
      {words, {{kSilence, 0.4}, {kBravo, 0.5}, {kSilence, 1.0}}, "bravo", "Sb Eb"},
      {pairs, {{kSilence, 0.5}, {kAlpha, 0.5}, {kBravo, 0.5}, {kSilence, 1.0}}, "alpha bravo", ""},
      {pairs,
       {{kSilence, 0.5}, {kAlpha, 0.4}, {kBravo, 0.4}, {kAlpha, 0.4}, {kBravo, 0.4}, {kSilence, 1.0}},
       "alpha bravo alpha bravo",
       ""},
  };
  for (const Case& c : cases) {
    // A fresh recognizer, front end and context serve each case, so nothing carries over from the
    // previous one. unplug removes the first two at the end of the pass; the context waits for
    // TearDown.
    const Ear e = ear(context({c.grammar}));
    const Heard h = heard(e, c.audio);
    EXPECT_EQ(h.words, c.words);
    EXPECT_EQ(h.tags, c.tags);
    EXPECT_GE(h.utterances, 1u);
    EXPECT_EQ(h.type, 0u);
    EXPECT_GT(h.confidence, 0u);
    EXPECT_LE(h.confidence, 10000u);
    // The result names the grammar object, not the interface pointer CreateGrammar gave, so the
    // case's pointer is converted before comparing.
    EXPECT_EQ(h.grammar, object<GrmIface>(c.grammar));
    unplug();
  }
  // One recognizer hears one utterance after another, its state restored between.
  const Ear e = ear(context({words}));
  uint32_t size = 0;
  const RecIface& rec = table<RecIface>(e.rec);
  // With a null buffer the call reports the size of the block, which the second call then fills.
  // The block is taken before any audio is heard.
  ASSERT_EQ(rec.GetStateBlock(e.recognizer, nullptr, &size), 0u);
  std::vector<uint8_t> state(size);
  ASSERT_EQ(rec.GetStateBlock(e.recognizer, state.data(), &size), 0u);
  for (decodetest::Word w : {kBravo, kAlpha, kBravo}) {
    // Going back to the state saved before the first utterance gives all three the same starting
    // point. The word changes from one pass to the next, so a result left over from the last
    // utterance would not match.
    ASSERT_EQ(rec.SetStateBlock(e.recognizer, state.data(), size), 0u);
    EXPECT_EQ(heard(e, {{kSilence, 0.5}, {w, 0.5}, {kSilence, 1.0}}).words, w == kAlpha ? "alpha" : "bravo");
  }
  unplug();
}

TEST_F(ApiEndToEnd, WrongCallsAnswerTheirStatus) {
  const void* words = wordList();
  // The word network and the context serve the CE 6 recognizer's cases.
  [[maybe_unused]] const void* pairs = loop();
  [[maybe_unused]] const void* ctx = context({words});
  const void* rec = nullptr;
  ASSERT_EQ(create().CreateRecognizer(factory, &rec), 0u);
  void* r = object<RecIface>(rec);
  owned.push_back(r);
  const RecIface& t = table<RecIface>(rec);
  // Start, Notify, SetFrameOffset and DetachSource belong to the recognizer's DataSink interface,
  // though they take the same object r as the Rec methods.
  const DataSinkMethods& sink = table<DataSinkIface>(interfaceOf(r, kDataSinkInterfaceId)).sink;
  const RecParam unknownParam{12, 0}, badMode{kRecParamTrailingSilenceDetectionMode, 3};
  std::vector<char> notData = data;
  notData[0] = 17;
  uint8_t tiny[4] = {};
  int someone = 0;
  struct Case {
    const char* call;
    std::function<QxResult()> run;
    QxResult status;
  };
  // The cases share one recognizer and run in this order. Those that need it without a context
  // must stay ahead of the network blob case, which attaches one.
  const std::vector<Case> cases = {
      {"factory over data not of type 16",
       [&] {
         void* f = HeapObject__Alloc(heap, kSapi5FactorySize);
         const QxResult s = Sapi5Factory_Con(f, notData.data(), uint32_t(notData.size()));
         // The refused construction left no object to terminate, so the block is given straight
         // back to the heap instead of going through HeapObject__Delete.
         heap_Free(heap, f);
         return s;
       },
       0x85F03600},
#if !QX_EDITION_CE5
      // (The CE 5 edition accepts it: the context objects' test.)
      {"context of two grammars of one name",
       [&] {
         const void* again = wordList(u"words");
         const void* made = nullptr;
         const void* both[] = {words, again};
         return create().CreateContextWithResults(factory, both, 2, 0, nullptr, nullptr, &made);
       },
       0x85F0341D},
#endif
#if QX_EDITION_CE5
      // This edition keeps no activation-set flag: the engine refuses to start.
      {"start before a context", [&] { return sink.Start(r); }, 0x85F02100},
#else
      {"start before a context", [&] { return sink.Start(r); }, 0x85F03525},
#endif
      {"context before any", [&] {
         void* c = nullptr;
         return t.GetContext(r, &c);
       },
       qx::result(0x85F02011)},
      {"result before a context", [&] {
         void* res = nullptr;
         return t.GetResult(r, &res);
       },
       qx::result(0x85F02011)},
#if !QX_EDITION_CE5
      // The context blob methods and the own-network mode are the CE 6 recognizer's.
      {"context blob before a context", [&] {
         void* blob = nullptr;
         uint32_t size = 0;
         return t.GetContextBlob(r, 0, 0, &blob, &size);
       },
       0x85F02011},
      {"own-network mode on a grammar context",
       [&] { return t.SetContext(r, object<CtxIface>(ctx), nullptr, 6, nullptr); }, 0x85F03528},
#endif
      {"unknown parameter", [&] { return t.SetParams(r, &unknownParam, 1); }, qx::result(0x85F02012)},
      {"trailing-silence mode 3", [&] { return t.SetParams(r, &badMode, 1); }, qx::result(0x85F02012)},
      {"notify code 5", [&] { return sink.Notify(r, 5); }, 0x85F02100},
      {"frame offset before a start", [&] { return sink.SetFrameOffset(r, 3); }, qx::result(0x85F02011)},
      {"detach of a source never attached", [&] { return sink.DetachSource(r, &someone); },
       qx::result(0x85F02011)},
      {"reserved method 17", [&] {
         uintptr_t out = 1;
         return t.Reserved17(r, 0, 0, 0, 0, 0, 0, &out);
       },
       0x85F03C06},
      {"state block too small", [&] {
         uint32_t size = 4;
         return t.GetStateBlock(r, tiny, &size);
       },
       qx::result(0x85F02009)},
      {"state block that is none", [&] { return t.SetStateBlock(r, tiny, sizeof tiny); }, 0x85F02100},
#if !QX_EDITION_CE5
      {"network blob of a word network", [&] {
         // Attaching has to succeed here, so that the status the case returns is GetContextBlob's
         // refusal and not the missing context of the earlier blob case.
         EXPECT_EQ(t.SetContext(r, object<CtxIface>(context({pairs})), nullptr, 0, nullptr), 0u);
         void* blob = nullptr;
         uint32_t size = 0;
         return t.GetContextBlob(r, 0, 0, &blob, &size);
       },
       0x85F03528},
#endif
  };
  for (const Case& c : cases) EXPECT_EQ(c.run(), c.status) << c.call;
  // The network blob case leaves its context attached, and that context entered owned after the
  // recognizer, so TearDown deletes it first. Releasing here parts the two beforehand. In the CE 5
  // build no case attaches a context, and the release is still expected to answer 0.
  EXPECT_EQ(t.ReleaseContext(r), 0u);
}

}  // namespace

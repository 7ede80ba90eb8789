/*
 * Runs the engine wrappers over test language data: opening and its failures, logs, grammars,
 * contexts, dictionaries, the lexicon's cache, and one utterance decoded from generated audio. A
 * CEngineInstance obtains a factory and creates the other objects; a grammar is made over a
 * lexicon and a context over grammars. The tests close users before what they use, and the
 * instance after them. Expectations branch on qx::kCe5 where the editions differ.
 */
#include "sapi/recognizer/wrappers/engine_instance.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/plat_heap.h"
#include "recognizer/api/api_ids.h"
#include "recognizer/api/context/ctx_iface.h"
#include "recognizer/grammar/context/grm_context.h"
#include "tests/recognizer/api/hearing.h"
#include "tests/recognizer/api/rule_description.h"
#include "tests/sapi/recognizer/engine_fixture.h"
#include "tests/tools/decode/command/tone_audio.h"
#include "tools/fixtures/dictionary_writer.h"
#include "tests/recognizer/object_heap.h"

namespace {

using qtest::EngineTest;

// A factory function that makes nothing, to drive Open down the path where it has no factory to
// work with.
const void* noFactory(HeapHandle, const void*, uint32_t, DataFileRecord*) { return nullptr; }

// The CE 5 edition's heap keeps no count of its blocks.
size_t sharedHeapBlocks() {
  return qx::kCe5 ? 0 : plat::heapBlockCount(static_cast<const plat::Heap*>(qtest::objectHeap()));
}

// Asks the engine's own grammar through its interface, not the wrapper, and turns a null name into
// an empty string.
std::u16string grammarName(CEngineGrammar* g) {
  const char16_t* name = nullptr;
  EXPECT_EQ(ooc::interfaceTable<GrmIface>(g->Grm())->GetName(ooc::interfaceObject<GrmIface>(g->Grm()), &name), 0u);
  return name ? name : u"";
}

// Defines alpha (value 0) or bravo (value 1) as the top-level rule <R1>.
HRESULT defineWords(CEngineGrammar* g, CLexicon* lexicon) {
  // Each arc both begins and ends the rule, so the two words are alternatives, not a sequence:
  // saying either one completes <R1>.
  qtest::RuleDescription d;
  d.wordArc(d.word(u"alpha"), kSapi5ArcBegins | kSapi5ArcEnds, 0);
  d.wordArc(d.word(u"bravo"), kSapi5ArcBegins | kSapi5ArcEnds, 1);
  return g->DefineRule(lexicon->Lex(), u"<R1>", d.desc(), 1);
}

TEST_F(EngineTest, InstanceOverTheLanguageData) {
  auto instance = openInstance();
  ASSERT_NE(instance->Factory(), nullptr);
  uint32_t hertz = 0;
  EXPECT_EQ(instance->Methods().GetSampleRate(instance->FactoryObject(), &hertz), 0u);
  EXPECT_EQ(hertz, 16000u);
  // Without a log file the instance still has a log object, one that does nothing, so GetLog() can
  // be used here without a null check.
  EXPECT_TRUE(instance->GetLog()->IsNullLog());
  EXPECT_EQ(instance->Reserved(), 0u);
  closeAll(instance);
}

TEST_F(EngineTest, InstanceWithoutDataOrFactory) {
  CEngineInstance missing(u"\\absent.bin", nullptr, qtest::testFactory);
  EXPECT_EQ(missing.Open(), qx::kCe5 ? E_FAIL : HRESULT(0x80070002u));
  EXPECT_EQ(missing.Factory(), nullptr);
  // An instance whose Open failed is still closed, and the close succeeds.
  EXPECT_EQ(missing.Close(), S_OK);

  // A factory whose constructor refuses the data leaves nothing on the heap.
  scratch.root().write("junk.bin", std::string(64, 'j'));
  // Counted before the instance is built, so that anything a failed Open leaves on the shared heap
  // would raise the second count.
  const size_t blocks = sharedHeapBlocks();
  CEngineInstance refused(u"\\junk.bin", nullptr, qtest::testFactory);
  EXPECT_EQ(refused.Open(), E_OUTOFMEMORY);
  EXPECT_EQ(sharedHeapBlocks(), blocks);
  CLexicon* lexicon = nullptr;
  // Without a factory nothing can be created: the call fails and leaves the lexicon pointer null.
  EXPECT_TRUE(FAILED(refused.CreateLexicon(u"\\", nullptr, 0, &lexicon)));
  EXPECT_EQ(lexicon, nullptr);
  EXPECT_EQ(refused.Close(), S_OK);

  // The server's own factory function, as the engine object uses it.
  CEngineInstance plain(u"\\lang.bin", nullptr, CreateSapi5Factory);
  EXPECT_EQ(plain.Open(), S_OK);
  EXPECT_NE(plain.Factory(), nullptr);
  EXPECT_EQ(plain.Close(), S_OK);

  // No factory at all: a log file name never reaches a StartLog.
  CEngineInstance none(u"\\lang.bin", u"\\log.txt", noFactory);
  // The same answer as for the factory that refused its data above: in both cases Open ends up
  // without a factory.
  EXPECT_EQ(none.Open(), E_OUTOFMEMORY);
  EXPECT_TRUE(none.GetLog()->IsNullLog());
  EXPECT_EQ(none.Close(), S_OK);
}

TEST_F(EngineTest, LogOnlyWhenTheFactoryHandsOneOut) {
  // The library's factory hands out no log: the engine runs without one.
  auto plain = openInstance(u"\\log.txt");
  EXPECT_TRUE(plain->GetLog()->IsNullLog());
  closeAll(plain);

  auto logging = openInstance(u"\\log.txt", qtest::loggingFactory);
  EXPECT_FALSE(logging->GetLog()->IsNullLog());
  CFrontEnd* frontEnd = nullptr;
  ASSERT_EQ(logging->CreateFrontEnd(&frontEnd), S_OK);
  EXPECT_EQ(frontEnd->GetSourceExtension(), nullptr);
  EXPECT_EQ(CloseAndDelete(frontEnd), S_OK);
  EXPECT_EQ(logging->GetLog()->NewSpeaker(), S_OK);
  // A second reference, which keeps the log alive past the closing of the instance so that the
  // moment of its deletion can be seen.
  const CRefPtr kept = logging->GetLog();
  closeAll(logging);
  // The instance let go of its log at Close; the last reference deletes it.
  EXPECT_NE(qtest::loggingCalls.back(), "deleted");
  const_cast<CRefPtr&>(kept).Reset(nullptr);
  // Opening the instance accounts for the StartLog line and the speaker heading, NewSpeaker for
  // the sp0 line, and the Reset above for the last one. The attach and detach lie in between,
  // where the front end comes and goes.
  const std::vector<std::string> expected{"StartLog \\log.txt 0 10240", "text #speaker#name", "attach null 1",
                                          "detach null", "text speaker#sp0", "deleted"};
  EXPECT_EQ(qtest::loggingCalls, expected);
}

TEST_F(EngineTest, GrammarsAreNumberedAcrossInstances) {
  auto first = openInstance();
  auto second = openInstance();
  CLexicon* lexicon1 = nullptr;
  CLexicon* lexicon2 = nullptr;
  ASSERT_EQ(first->CreateLexicon(u"\\", nullptr, 0, &lexicon1), S_OK);
  ASSERT_EQ(second->CreateLexicon(u"\\", nullptr, 0, &lexicon2), S_OK);
  CEngineGrammar* g[3] = {};
  // Created in turn from the first, second and first instance, so consecutive numbers mean that
  // the instances share one counter.
  ASSERT_EQ(first->CreateGrammar(lexicon1, &g[0]), S_OK);
  ASSERT_EQ(second->CreateGrammar(lexicon2, &g[1]), S_OK);
  ASSERT_EQ(first->CreateGrammar(lexicon1, &g[2]), S_OK);
  const std::u16string name = grammarName(g[0]);
  if (qx::kCe5) {
    for (CEngineGrammar* each : g) EXPECT_EQ(grammarName(each), u"SAPI Grammar");
  } else {
    // The prefix with its space has 13 characters and the number 4 digits. The starting number is
    // read from the first name, as it depends on how many grammars were made earlier in the
    // process.
    ASSERT_EQ(name.size(), 17u);
    ASSERT_EQ(name.substr(0, 13), u"SAPI Grammar ");
    const int n = std::stoi(std::string(name.begin() + 13, name.end()));
    for (int i = 1; i < 3; ++i) {
      char expected[16];
      // The number wraps to stay at four digits: after 9999 the next name is expected to end in
      // 0000.
      std::snprintf(expected, sizeof expected, "%04d", (n + i) % 10000);
      EXPECT_EQ(grammarName(g[i]), u"SAPI Grammar " + std::u16string(expected, expected + 4));
    }
  }
  for (CEngineGrammar* each : g) EXPECT_EQ(CloseAndDelete(each), S_OK);
  EXPECT_EQ(CloseAndDelete(lexicon1), S_OK);
  EXPECT_EQ(CloseAndDelete(lexicon2), S_OK);
  closeAll(first);
  closeAll(second);
}

TEST_F(EngineTest, ContextsHoldTheEnabledGrammars) {
  auto instance = openInstance();
  CLexicon* lexicon = nullptr;
  ASSERT_EQ(instance->CreateLexicon(u"\\", nullptr, 0, &lexicon), S_OK);
  for (size_t count : {size_t(3), size_t(11)}) {
    std::vector<CEngineGrammar*> grammars(count);
    for (size_t i = 0; i < count; ++i) {
      ASSERT_EQ(instance->CreateGrammar(lexicon, &grammars[i]), S_OK);
      ASSERT_EQ(defineWords(grammars[i], lexicon), S_OK);
      // Indexes divisible by 3 keep the state they were created with, and only those count outside
      // the CE 5 edition. Of 3 grammars that is 1 (index 0), of 11 it is 4 (0, 3, 6 and 9), which
      // is what (count + 2) / 3 gives.
      if (i % 3 == 1) grammars[i]->SetState(SPGS_DISABLED);
      if (i % 3 == 2) grammars[i]->SetState(SPGS_EXCLUSIVE);
    }
    CEngineContext* context = nullptr;
    // The CE 5 edition takes every grammar, whatever its state (all of one
    // name, which its contexts accept).
    const size_t enabled = qx::kCe5 ? count : (count + 2) / 3;
    ASSERT_EQ(instance->CreateContext(grammars.data(), count, &context), S_OK);
    // The compiled grammar context is reached through the engine context, so it is inspected
    // before that is closed.
    GrmCtxHandle* compiled = ooc::interfaceTable<CtxIface>(context->Ctx())->GetGrammarContext(context->Object());
    ASSERT_NE(compiled, nullptr);
    EXPECT_EQ(compiled->grammarCount, enabled);
    EXPECT_EQ(CloseAndDelete(context), S_OK);
    for (CEngineGrammar* g : grammars) EXPECT_EQ(CloseAndDelete(g), S_OK);
  }
  EXPECT_EQ(CloseAndDelete(lexicon), S_OK);
  closeAll(instance);
}

#if QX_EDITION_CE5
// A new, empty user dictionary in the factory's language, which a lexicon
// takes as any loaded one.
TEST_F(EngineTest, NewEmptyDictionary) {
  auto instance = openInstance();
  CDictionary* dictionary = nullptr;
  ASSERT_EQ(instance->CreateDictionary(&dictionary), S_OK);
  ASSERT_NE(dictionary, nullptr);
  EXPECT_NE(dictionary->Dct(), nullptr);
  CLexicon* lexicon = nullptr;
  ASSERT_EQ(instance->CreateLexicon(u"\\", nullptr, 0, &lexicon), S_OK);
  EXPECT_EQ(lexicon->AttachDictionary(dictionary), S_OK);
  EXPECT_EQ(lexicon->DetachDictionary(), S_OK);
  EXPECT_EQ(CloseAndDelete(lexicon), S_OK);
  closeAll(instance);
  // This instance is never opened and so has no factory. The pointer still holds the earlier
  // dictionary, and the null below shows that the failed call cleared it.
  CEngineInstance none(u"\\absent.bin", nullptr, qtest::testFactory);
  EXPECT_EQ(none.CreateDictionary(&dictionary), E_FAIL);
  EXPECT_EQ(dictionary, nullptr);
  EXPECT_EQ(none.Close(), S_OK);
}
#endif

TEST_F(EngineTest, LexiconKeepsItsCacheInTheFile) {
  auto instance = openInstance();
  // The same file the engine knows as \cache.bin, seen from the host.
  const auto path = scratch.root().path() / "cache.bin";
  CLexicon* lexicon = nullptr;
  // No file and no capacity: no cache.
  ASSERT_EQ(instance->CreateLexicon(u"\\", u"\\cache.bin", 0, &lexicon), S_OK);
  EXPECT_EQ(lexicon->Cache(), nullptr);
  EXPECT_EQ(CloseAndDelete(lexicon), S_OK);
  EXPECT_FALSE(std::filesystem::exists(path));
  // A new cache, written at every close.
  ASSERT_EQ(instance->CreateLexicon(u"\\", u"\\cache.bin", 8, &lexicon), S_OK);
  ASSERT_NE(lexicon->Cache(), nullptr);
  lexicon->SetCacheFile(u"\\cache.bin");
  EXPECT_EQ(CloseAndDelete(lexicon), S_OK);
  ASSERT_TRUE(std::filesystem::exists(path));
  const auto saved = std::filesystem::file_size(path);
  // The file's cache, read back without complaint.
  ASSERT_EQ(instance->CreateLexicon(u"\\", u"\\cache.bin", 0, &lexicon), S_OK);
  // The capacity is 0 this time, which gave no cache while the file was absent, so this one must
  // come from the file.
  EXPECT_NE(lexicon->Cache(), nullptr);
  EXPECT_EQ(CloseAndDelete(lexicon), S_OK);
  EXPECT_TRUE(debug.text().empty());
  // A file whose size word disagrees with its size: a message and a new
  // cache (the CE 5 edition reads it unchecked, as the cache's own image).
  std::filesystem::resize_file(path, saved + 4);
  ASSERT_EQ(instance->CreateLexicon(u"\\", u"\\cache.bin", 8, &lexicon), S_OK);
  EXPECT_NE(lexicon->Cache(), nullptr);
  EXPECT_EQ(CloseAndDelete(lexicon), S_OK);
  // The debug output was still empty before the file grew by 4 bytes, so the single message
  // belongs to the last opening.
  EXPECT_EQ(debug.utf8(),
            qx::kCe5 ? "" : "KestErr: Detected corruption in the cache-file '\\cache.bin', started with new empty cache.\n");
  closeAll(instance);
}

TEST_F(EngineTest, UserDictionaryComesAndGoes) {
  const std::vector<uint8_t> bytes = fixtures::writeDictionary({fixtures::phonemeEntry(u"charlie", {"a"}, "ENU")});
  scratch.root().write("user.dct", std::string(bytes.begin(), bytes.end()));
  auto instance = openInstance();
  CLexicon* lexicon = nullptr;
  EXPECT_EQ(instance->CreateLexicon(u"\\", nullptr, 0, u"\\absent.dct", &lexicon),
            qx::kCe5 ? E_FAIL : HRESULT(0x80070002u));
  // A null dictionary name is an error in this overload, not a request for a lexicon without one.
  // LoadDictionary below refuses null too, but with E_INVALIDARG.
  EXPECT_EQ(instance->CreateLexicon(u"\\", nullptr, 0, nullptr, &lexicon), E_FAIL);
  ASSERT_EQ(instance->CreateLexicon(u"\\", nullptr, 0, u"\\user.dct", &lexicon), S_OK);
  ASSERT_NE(lexicon->Dictionary(), nullptr);
  EXPECT_EQ(lexicon->DetachDictionary(), S_OK);
  EXPECT_EQ(lexicon->Dictionary(), nullptr);
  CDictionary* dictionary = nullptr;
  EXPECT_EQ(instance->LoadDictionary(nullptr, true, &dictionary), E_INVALIDARG);
  ASSERT_EQ(instance->LoadDictionary(u"\\user.dct", true, &dictionary), S_OK);
  // The detach above left the lexicon free to take another dictionary. From here on the test
  // closes only the lexicon and the instance, not the dictionary itself.
  EXPECT_EQ(lexicon->AttachDictionary(dictionary), S_OK);
  EXPECT_EQ(CloseAndDelete(lexicon), S_OK);
  closeAll(instance);
}

// The road of an utterance through the wrappers: tones heard by the front
// end, the recognizer's result handed to the result callback.
class Results : public IResultCallback {
 public:
  // Copies what the test compares into fields, to be read after FetchResult has returned.
  HRESULT OnResult(CResult& result) override {
    HRESULT hr = S_OK;
    utterances = result.GetNbrOfUtterances(&hr);
    type = result.GetType(&hr);
    if (const ResultInfo* info = result.GetInfo(0, &hr)) items = info->itemCount;
    uint32_t size = 0, confidence = 0;
    // Called twice: without a buffer to learn the size in bytes, then with one of size / 2
    // characters, so 12 bytes make room for 6. Assigning from c_str() drops everything from the
    // first zero on.
    if (SUCCEEDED(result.GetWords(0, &confidence, nullptr, &size))) {
      std::u16string text(size / 2, u'\0');
      if (SUCCEEDED(result.GetWords(0, &confidence, text.data(), &size))) words = text.c_str();
    }
    EXPECT_NE(result.ResGrm(), nullptr);
    // An utterance index far out of range gives null and a failure in hr.
    EXPECT_EQ(result.GetInfo(99, &hr), nullptr);
    EXPECT_TRUE(FAILED(hr));
    return S_OK;
  }
  // type starts at 9 because 0 is the expected value: a callback that never came would otherwise
  // pass that check.
  uint32_t utterances = 0, type = 9, items = 0;
  std::u16string words;
};

// Order matters here: the rule is defined before the context is built from its grammar, the
// context is set on the recognizer before its rules are activated, and the front end is connected
// before it hears anything.
TEST_F(EngineTest, ResultReachesTheCallback) {
  auto instance = openInstance();
  CLexicon* lexicon = nullptr;
  CEngineGrammar* grammar = nullptr;
  CEngineContext* context = nullptr;
  CRecognizer* recognizer = nullptr;
  CFrontEnd* frontEnd = nullptr;
  ASSERT_EQ(instance->CreateLexicon(u"\\", nullptr, 0, &lexicon), S_OK);
  ASSERT_EQ(instance->CreateGrammar(lexicon, &grammar), S_OK);
  ASSERT_EQ(defineWords(grammar, lexicon), S_OK);
  ASSERT_EQ(instance->CreateContext(&grammar, 1, &context), S_OK);
  ASSERT_EQ(instance->CreateRecognizer(&recognizer), S_OK);
  ASSERT_EQ(instance->CreateFrontEnd(&frontEnd), S_OK);
  Results results;
  recognizer->SetCallbacks(nullptr, &results);
  FrontEnd* fe = frontEnd->Object();
  ASSERT_EQ(fe->dataIface->Connect(fe, recognizer->Object()), 0u);
  const FxParam detection[] = {{kFxBOSEnable, 1}, {kFxTrailingSilenceDetectionMode, 1}};
  ASSERT_EQ(fe->fxIface->SetParams(fe, detection, 2), 0u);
#if QX_EDITION_CE5
  // This edition's recognizer takes the context's Ctx interface.
  ASSERT_EQ(recognizer->Table().SetContext(recognizer->Object(), context->Ctx(), nullptr, 0, nullptr), 0u);
#else
  ASSERT_EQ(recognizer->Table().SetContext(recognizer->Object(), context->Object(), nullptr, 0, nullptr), 0u);
#endif
  recognizer->SetContextInUse(true);
  // The recognizer's notify interface goes along with the activation of the rules.
  const void* notify = ooc::interfaceOf(recognizer->Object(), kRecNotifyInterfaceId);
  ASSERT_EQ(ooc::interfaceTable<CtxIface>(context->Ctx())->ActivateAllRules(context->Object(), notify), 0u);

  using decodetest::kAlpha;
  using decodetest::kSilence;
  // The tone for alpha lies between two silences, the second twice as long as the first, which
  // leaves the trailing silence detection set above something to find.
  const qtest::Hearing h = qtest::hearThrough(fe, decodetest::audio({{kSilence, 0.5}, {kAlpha, 0.4}, {kSilence, 1.0}}, 3));
  ASSERT_EQ(h.status, 0u);
  // The result reaches the callback by way of this call, so the fields are compared only
  // afterwards.
  ASSERT_EQ(recognizer->FetchResult(), S_OK);
  EXPECT_EQ(results.utterances > 0, true);
  EXPECT_EQ(results.type, 0u);
  EXPECT_EQ(results.items, 1u);
  EXPECT_EQ(results.words, u"alpha");

  // The links are undone before the objects go: first front end from recognizer, then recognizer
  // from context. After that each object is closed ahead of the ones it was built on.
  ASSERT_EQ(fe->dataIface->Disconnect(fe), 0u);
  ASSERT_EQ(recognizer->Table().ReleaseContext(recognizer->Object()), 0u);
  EXPECT_EQ(CloseAndDelete(frontEnd), S_OK);
  EXPECT_EQ(CloseAndDelete(recognizer), S_OK);
  EXPECT_EQ(CloseAndDelete(context), S_OK);
  EXPECT_EQ(CloseAndDelete(grammar), S_OK);
  EXPECT_EQ(CloseAndDelete(lexicon), S_OK);
  closeAll(instance);
}

}  // namespace

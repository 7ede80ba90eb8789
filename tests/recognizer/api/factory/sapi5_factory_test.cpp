// The engine factory: its answers, the interfaces and kinds of what it
// makes, and constructions that fail at every allocation leaving nothing
// behind (a caller's audio source included).
#include <functional>

#include "platform/plat_faults.h"
#include "recognizer/api/api_ids.h"
#include "recognizer/frontend/audio/as_object.h"
#include "recognizer/lexicon/cache/lex_cache.h"
#include "recognizer/lexicon/dctobject/dct_object.h"
#include "runtime/qx_heap.h"
#include "recognizer/lexicon/g2p/g2p.h"
#include "tests/recognizer/api/api_fixture.h"
#include "tools/fixtures/langdata_frontend_chunks.h"
#include "tools/fixtures/langdata_writer.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {
namespace {

class Sapi5FactoryTest : public ApiTest {
 protected:
  // Runs `make` with the n-th allocation failing, for n = 1, 2, ... until it
  // succeeds; every failure, after `afterFailure`, must leave the heap as it
  // was before `prepare`, which runs without faults. `undo` deletes what
  // the success made.
  struct Sweep {
    std::function<void()> prepare = [] {};
    std::function<QxResult()> make;
    std::function<void()> undo;
    std::function<void()> afterFailure = [] {};
  };
  void everyAllocationFails(const Sweep& s) {
    for (int n = 1; n < 2000; ++n) {
      const size_t before = liveBlocks();
      s.prepare();
      plat::faults::failAllocation(n);
      const QxResult r = s.make();
      plat::faults::reset();
      if (r == 0) {
        s.undo();
        return;
      }
      EXPECT_NE(r & 0x80000000u, 0u) << n;
      s.afterFailure();
      EXPECT_EQ(liveBlocks(), before) << "allocation " << n << " failing: " << std::hex << r;
    }
    ADD_FAILURE() << "never succeeded";
  }
};

// Front-end language data of 192-sample frames.
std::vector<uint8_t> frames192() {
  fixtures::FrontEndData d = fixtures::withFeatureChunks();
  d.frameShift = 192;
  fixtures::LangDataDesc desc = fixtures::frontEndLangData(d, "ENU 192");
  desc.languageCode = "ENU";
  desc.transcriptionKind = "Broad";
  return fixtures::writeLangData(desc);
}

TEST_F(Sapi5FactoryTest, AnswersTheLanguagesTimingAndCode) {
  const std::vector<uint8_t> data = frames192();
  auto* f = static_cast<Sapi5Factory*>(HeapObject__Alloc(qtest::objectHeap(), kSapi5FactorySize));
  ASSERT_EQ(Sapi5Factory_Con(f, data.data(), uint32_t(data.size())), 0u);
  uint32_t hertz = 0, milliseconds = 0;
  EXPECT_EQ(f->createIface->GetSampleRate(f, &hertz), 0u);
  EXPECT_EQ(f->createIface->GetFrameDuration(f, &milliseconds), 0u);
  EXPECT_EQ(hertz, 16000u);
  EXPECT_EQ(milliseconds, 12u);
  void* source = nullptr;
  ASSERT_EQ(f->createIface->CreateAudioSource(f, &source), 0u);
  EXPECT_EQ(static_cast<AsObject*>(source)->frameMilliseconds, 12u);
  EXPECT_EQ(HeapObject__Delete(source), 0u);
  // A pointer, not a result word.
  EXPECT_EQ(std::u16string(f->createIface->GetLanguageCode(f)), u"ENU");
  void* log = &hertz;
#if QX_EDITION_CE5
  // A plain factory's StartLog is the placeholder, which answers its first argument.
  EXPECT_EQ(f->createIface->StartLog(f, u"log.txt", 0, 10240, &log), QxResult(reinterpret_cast<uintptr_t>(f)));
#else
  EXPECT_EQ(f->createIface->StartLog(f, u"log.txt", 0, 10240, &log), 0u);
#endif
  EXPECT_EQ(log, &hertz);
  EXPECT_EQ(HeapObject__Delete(f), 0u);
}

TEST_F(Sapi5FactoryTest, RefusesLanguageDataThatIsNotOfType16AndKeepsNothing) {
  std::vector<uint8_t> data = toneLanguageData();
  data[0] = 17;
  const size_t before = liveBlocks();
  void* f = HeapObject__Alloc(qtest::objectHeap(), kSapi5FactorySize);
  EXPECT_EQ(Sapi5Factory_Con(f, data.data(), uint32_t(data.size())), qx::result(0x85F03600));
  heap_Free(qtest::objectHeap(), f);
  EXPECT_EQ(liveBlocks(), before);
}

// What each method makes answers the interfaces and kinds of its class; no
// object answers interface 22.
TEST_F(Sapi5FactoryTest, ObjectsAnswerTheirInterfacesAndKinds) {
  const void* g = grammar();
  ASSERT_EQ(defineWordList(g), 0u);
  const void* c = context({g});
  RecGrmObject* r = recognizer();
  const void* lexicon2 = nullptr;
  ASSERT_EQ(create().GetLexicon(factory, &lexicon2), 0u);
  keep(ooc::interfaceObject<LexIface>(lexicon2));
  EXPECT_NE(lexicon2, lexicon());
  struct Case {
    void* object;
    std::vector<uint32_t> ids;
    std::vector<uint32_t> kinds;
  };
  const std::vector<Case> cases = {
      {r, {kRecInterfaceId, kDataSinkInterfaceId, kRecNotifyInterfaceId, kAsrBaseInterfaceId},
       {kTypeRecognizer, kTypeGrammarRecognizer}},
      {ctxObject(c), {kCtxInterfaceId, kCtxGrmInterfaceId, kAsrBaseInterfaceId}, {kTypeContext, kTypeGrammarContext}},
      {grmObject(g), {kGrmInterfaceId, kAsrBaseInterfaceId}, {kTypeGrammar, kTypeEngineModeGrammar}},
  };
  for (const Case& k : cases) {
    for (uint32_t id : k.ids) EXPECT_NE(ooc::interfaceOf(k.object, id), nullptr) << id;
    EXPECT_EQ(ooc::interfaceOf(k.object, kSourceExtensionInterfaceId), nullptr);
    for (uint32_t kind : k.kinds) EXPECT_TRUE(ooc::asrBase(k.object).IsKindOf(k.object, kind)) << std::hex << kind;
    EXPECT_FALSE(ooc::asrBase(k.object).IsKindOf(k.object, kTypeResult));
  }
}

TEST_F(Sapi5FactoryTest, MakesDictionariesCachesAndRefusesWhatDoesNotFit) {
  const void* dct = nullptr;
  ASSERT_EQ(create().CreateDictionary(factory, nullptr, &dct), 0u);
  keep(ooc::interfaceObject<DctIface>(dct));
  // The out argument is cleared before anything else.
  dct = &dct;
  uint8_t garbage[16] = {1, 2, 3};
  const uint32_t size = sizeof garbage;
  EXPECT_NE(create().CreateDictionaryEx(factory, 0, garbage, &size, 1, &dct), 0u);
  EXPECT_EQ(dct, nullptr);
#if QX_EDITION_CE5
  // The cache object itself, handed out as soon as it is allocated: one
  // that refuses its capacity has undone itself, and its caller frees it.
  // A capacity beyond 16 bits is refused before anything is allocated.
  void* cache = nullptr;
  ASSERT_EQ(create().CreateLexCache(factory, 10, &cache), 0u);
  keep(cache);
  void* refused = nullptr;
  EXPECT_EQ(create().CreateLexCache(factory, 0x10000, &refused), qx::result(0x80202007));
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(create().CreateLexCache(factory, 0, &refused), qx::result(0x80202007));
  ASSERT_NE(refused, nullptr);
  heap_Free(ooc::heapOf(refused), refused);
#else
  const void* cache = nullptr;
  ASSERT_EQ(create().CreateLexCache(factory, 10, &cache), 0u);
  keep(ooc::interfaceObject<LexCacheIface>(cache));
  EXPECT_EQ(create().CreateLexCache(factory, 0x10000, &cache), qx::result(0x80202007));
  EXPECT_EQ(create().CreateLexCache(factory, 0, &cache), qx::result(0x80202007));
#endif
}

// The grammar compiler's messages reach the callback given to CreateGrammar
// in the CE 6 edition; the CE 5 edition's grammars get no callback.
TEST_F(Sapi5FactoryTest, GrammarMessagesReachTheCallbackInCe6Only) {
  int messages = 0;
  const GrmMessageCallback count = [](const char16_t*, void* context) -> QxResult {
    ++*static_cast<int*>(context);
    return 0;
  };
  const Sapi5GrammarHeader header{kSapi5DescKind, u"g"};
  const void* g = nullptr;
  ASSERT_EQ(create().CreateGrammar(factory, lexicon(), &header, count, &messages, &g), 0u);
  keep(grmObject(g));
  ASSERT_EQ(defineWordList(g), 0u);
  defineWordList(g);  // the rule exists already
  EXPECT_EQ(messages > 0, !qx::kCe5) << messages;
}

TEST_F(Sapi5FactoryTest, AFailedConstructionKeepsNothing) {
  const std::vector<uint8_t>& data = toneLanguageData();
  void* f = nullptr;
  everyAllocationFails({.make =
                            [&] {
                              f = HeapObject__Alloc(qtest::objectHeap(), kSapi5FactorySize);
                              if (!f) return qx::result(0x8760200A);
                              const QxResult r = Sapi5Factory_Con(f, data.data(), uint32_t(data.size()));
                              if (r != 0) heap_Free(qtest::objectHeap(), f);
                              return r;
                            },
                        .undo = [&] { EXPECT_EQ(HeapObject__Delete(f), 0u); }});
}

TEST_F(Sapi5FactoryTest, FailedCreationsKeepNothing) {
  const void* made = nullptr;
  everyAllocationFails({.make = [&] { return create().CreateRecognizer(factory, &made); },
                        .undo = [&] { EXPECT_EQ(HeapObject__Delete(ooc::interfaceObject<RecIface>(made)), 0u); }});
  // A context that fails leaves its grammar free to close.
  lexicon();
  const void* g = nullptr;
  const Sapi5GrammarHeader header{kSapi5DescKind, u"g"};
  everyAllocationFails({.prepare =
                            [&] {
                              ASSERT_EQ(create().CreateGrammar(factory, lexicon(), &header, nullptr, nullptr, &g), 0u);
                              ASSERT_EQ(defineWordList(g), 0u);
                            },
                        .make = [&] { return create().CreateContextWithResults(factory, &g, 1, 0, nullptr, nullptr, &made); },
                        .undo =
                            [&] {
                              EXPECT_EQ(HeapObject__Delete(ctxObject(made)), 0u);
                              EXPECT_EQ(HeapObject__Delete(grmObject(g)), 0u);
                            },
                        .afterFailure = [&] { EXPECT_EQ(HeapObject__Delete(grmObject(g)), 0u); }});
  void* fe = nullptr;
  everyAllocationFails({.make = [&] { return create().CreateFrontEnd(factory, &fe); },
                        .undo = [&] { EXPECT_EQ(HeapObject__Delete(fe), 0u); }});
  // A front end over the caller's source that fails leaves the source with the caller.
  void* source = nullptr;
  everyAllocationFails({.prepare = [&] { ASSERT_EQ(create().CreateAudioSource(factory, &source), 0u); },
                        .make = [&] { return create().CreateFrontEndOnSource(factory, source, &fe); },
                        .undo = [&] { EXPECT_EQ(HeapObject__Delete(fe), 0u); },
                        .afterFailure = [&] { EXPECT_EQ(HeapObject__Delete(source), 0u); }});
}

}  // namespace
}  // namespace qtest

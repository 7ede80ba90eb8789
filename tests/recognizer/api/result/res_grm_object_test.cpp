// The result objects over engine results of the test's own, handed out by
// a recognizer of the test's own: strings and their sizes, the utterance's
// description, the result kinds, and the engine result given back.
#include <cstring>

#include "recognizer/api/api_ids.h"
#include "runtime/qx_heap.h"
#include "tests/recognizer/api/api_fixture.h"

namespace qtest {
namespace {

// A recognizer that hands out one engine result and counts its return.
struct FakeRecognizer {
  const RecIface* iface;  // first: its offset is 0
  LowLevelResult* result = nullptr;
  int given = 0, returned = 0;
  uint32_t mode = 0;
  FakeRecognizer();
};

FakeRecognizer* fake(void* o) { return static_cast<FakeRecognizer*>(o); }

RecIface fakeMethods() {
  RecIface t{};
  t.GetEngineResult = [](void* o, void** handle) -> QxResult {
    *handle = fake(o)->result;
    ++fake(o)->given;
    return 0;
  };
  t.FreeEngineResult = [](void* o, void* handle) -> QxResult {
    EXPECT_EQ(handle, fake(o)->result);
    ++fake(o)->returned;
    return 0;
  };
  t.GetContextKind = [](void* o) { return fake(o)->mode; };
  return t;
}
const RecIface kFakeMethods = fakeMethods();

FakeRecognizer::FakeRecognizer() : iface(&kFakeMethods) {}

// An engine result of hypotheses given as their word states.
struct EngineResult {
  std::vector<std::vector<AsrAlternative>> alternatives;
  std::vector<std::vector<AsrItem>> items;
  std::vector<AsrHypothesis> hypotheses;
  LowLevelResult record{};

  EngineResult(uint32_t kind, const std::vector<std::vector<uint32_t>>& states, int32_t confidence = 8000) {
    for (const auto& h : states) {
      items.emplace_back();
      for (uint32_t s : h) {
        alternatives.push_back({{confidence, 100, s}});
        items.back().push_back({1, 160 * s, 160 * s + 160, nullptr});
      }
    }
    size_t a = 0;
    for (auto& list : items) {
      for (AsrItem& item : list) item.alternatives = alternatives[a++].data();
      hypotheses.push_back({uint32_t(list.size()), confidence, 100, 0, 1000, list.data()});
    }
    record = {uint32_t(hypotheses.size()), hypotheses.data(), kind};
  }
};

class ResGrmObjectTest : public ApiTest {
 protected:
  void* make(EngineResult& e, const void* c, uint32_t maxNBest = 3, QxResult expected = 0) {
    rec.result = &e.record;
    void* out = nullptr;
#if QX_EDITION_CE5
    void* results = factory;  // the CE 5 factory is its own result factory
    const ResultFactoryIface& t = *factory->resultsIface;
#else
    void* results = factory->results;
    const ResultFactoryIface& t = *factory->results->resultsIface;
#endif
    EXPECT_EQ(t.CreateResult(results, &rec.iface, ctxObject(c), maxNBest, 0, &out), expected);
#if QX_EDITION_CE5
    // The CE 5 result factory hands the object out as soon as it is
    // allocated; one whose construction failed has undone itself, and its
    // caller frees the storage alone.
    if (expected != 0) {
      EXPECT_NE(out, nullptr);
      if (out) heap_Free(ooc::heapOf(out), out);
      return nullptr;
    }
#endif
    if (out) keep(out);
    return out;
  }
  static const ResultIface& result(void* o) {
    return *ooc::interfaceTable<ResultIface>(ooc::interfaceOf(o, kResultInterfaceId));
  }
  static const ResGrmIface& resGrm(void* o) {
    return *ooc::interfaceTable<ResGrmIface>(ooc::interfaceOf(o, kResGrmInterfaceId));
  }
  FakeRecognizer rec;
};

// States of the word-list context: 0 start, 1 end, 2 alpha, 3 bravo.
constexpr uint32_t kAlphaState = 2, kBravoState = 3;

TEST_F(ResGrmObjectTest, HandsOutItsStringsWithTheirSizes) {
  const void* g = grammar();
  ASSERT_EQ(defineWordList(g), 0u);
  const void* c = context({g});
  EngineResult e(0, {{0, kAlphaState, 1}});
  void* o = make(e, c);
  ASSERT_NE(o, nullptr);
  uint32_t count = 0, confidence = 0, size = 0;
  ASSERT_EQ(result(o).GetNbrOfUtterances(o, &count), 0u);
  EXPECT_EQ(count, 1u);
  ASSERT_EQ(result(o).GetWords(o, 0, &confidence, nullptr, &size), 0u);
  EXPECT_EQ(size, 12u);
  EXPECT_EQ(confidence, 8000u);
  char16_t text[8];
  std::fill(std::begin(text), std::end(text), u'#');
  uint32_t small = size - 1;
  EXPECT_EQ(result(o).GetWords(o, 0, &confidence, text, &small), qx::result(0x85F02009));
  EXPECT_EQ(small, 12u);
  EXPECT_EQ(text[0], u'#');
  ASSERT_EQ(result(o).GetWords(o, 0, &confidence, text, &size), 0u);
  EXPECT_EQ(std::u16string(text), u"alpha");
  // No tags: the empty string, which still needs its NUL.
  size = 0;
  ASSERT_EQ(resGrm(o).GetTags(o, 0, &confidence, nullptr, &size), 0u);
  EXPECT_EQ(size, 2u);
  uint32_t one = 1;
  EXPECT_EQ(resGrm(o).GetTags(o, 0, &confidence, text, &one), qx::result(0x85F02009));
  ASSERT_EQ(resGrm(o).GetTags(o, 0, &confidence, text, &size), 0u);
  EXPECT_EQ(text[0], 0);
  uint32_t type = 9;
  ASSERT_EQ(result(o).GetType(o, &type), 0u);
  EXPECT_EQ(type, 0u);
  ResultInfo info{};
  ASSERT_EQ(result(o).GetInfo(o, 0, &info), 0u);
  EXPECT_EQ(info.grammar, grmObject(g));
  EXPECT_EQ(std::memcmp(info.tag, "JBOs", 4), 0);
  EXPECT_EQ(info.confidence, 8000u);
  EXPECT_EQ(info.itemCount, 1u);
  EXPECT_EQ(result(o).GetInfo(o, 1, &info), 0x82113454u);
  EXPECT_EQ(ooc::interfaceOf(o, kSourceExtensionInterfaceId), nullptr);
  EXPECT_TRUE(ooc::asrBase(o).IsKindOf(o, kTypeResult));
  EXPECT_TRUE(ooc::asrBase(o).IsKindOf(o, kTypeGrammarResult));
  EXPECT_EQ(drop(o), 0u);
  EXPECT_EQ(rec.returned, 1);
}

TEST_F(ResGrmObjectTest, TellsWordsFromTags) {
  const void* g = grammar();
  ASSERT_EQ(defineWordList(g, u"<tagged>", true), 0u);
  const void* c = context({g});
  EngineResult e(0, {{0, kBravoState, 1}});
  void* o = make(e, c);
  ASSERT_NE(o, nullptr);
  const auto read = [&](auto method) {
    uint32_t size = 0, confidence = 0;
    EXPECT_EQ(method(o, 0, &confidence, nullptr, &size), 0u);
    std::u16string text(size / 2, u'\0');
    EXPECT_EQ(method(o, 0, &confidence, text.data(), &size), 0u);
    return std::u16string(text.c_str());
  };
  EXPECT_EQ(read(result(o).GetWords), u"bravo");
  EXPECT_EQ(read(resGrm(o).GetTags), u"S11 E11");
  EXPECT_EQ(read(resGrm(o).GetString), u"S11 bravo E11");
}

TEST_F(ResGrmObjectTest, KnowsItsKindsAndGivesBackWhatItCannotTake) {
  const void* g = grammar();
  ASSERT_EQ(defineWordList(g), 0u);
  const void* c = context({g});
  struct Case {
    uint32_t kind;
    QxResult made, type;
    uint32_t typeValue;
  };
  const std::vector<Case> cases = {
      {0, 0, 0, 0},
      {3, 0, 0, 1},  // the extra-event detector beat the words
      {1, 0, qx::result(0x85F02019), 0},
      {5, qx::result(0x85F02019), 0, 0},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.kind);
    EngineResult e(k.kind, {{0, kAlphaState, 1}, {0, kBravoState, 1}});
    const int returned = rec.returned;
    const size_t before = liveBlocks();
    void* o = make(e, c, 1, k.made);
    if (!o) {
      EXPECT_EQ(rec.returned, returned + 1);
      EXPECT_EQ(liveBlocks(), before);
      continue;
    }
    uint32_t type = 9, count = 0;
    EXPECT_EQ(result(o).GetType(o, &type), k.type);
    if (k.type == 0) {
      EXPECT_EQ(type, k.typeValue);
    }
    // At most the recognizer's N-best count of utterances.
    EXPECT_EQ(result(o).GetNbrOfUtterances(o, &count), 0u);
    EXPECT_EQ(count, 1u);
  }
}

}  // namespace
}  // namespace qtest

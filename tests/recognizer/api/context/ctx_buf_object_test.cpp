// The buffer context over the tone language: the minimal image, entries
// added from given transcriptions and through the factory's lexicon, user
// words inserted, entries removed, the image copied out, and contexts
// loaded from blobs, merged or refused.
#include <cstring>

#include "recognizer/api/api_ids.h"
#include "recognizer/api/context/ctx_buf_object.h"
#include "recognizer/api/result/res_buf_object.h"
#include "recognizer/framework/binblock.h"
#include "tests/recognizer/api/api_fixture.h"

namespace qtest {
namespace {

constexpr const char* kVersion = "838860801";

class CtxBufTest : public ApiTest {
 protected:
  CtxBufObject* empty(bool texts = true, bool values = true) {
    auto* o = static_cast<CtxBufObject*>(HeapObject__Alloc(OOC_GetHeap(), sizeof(CtxBufObject)));
    EXPECT_EQ(CtxBufObject_ConEmpty(o, factory, factory->resource, nullptr, factory->language, kVersion, texts, values),
              0u);
    keep(o);
    return o;
  }
  QxResult load(bool editable, std::vector<const std::vector<uint8_t>*> blobs, CtxBufObject** out = nullptr,
                const char* version = kVersion) {
    std::vector<const void*> data;
    std::vector<uint32_t> sizes;
    for (const auto* b : blobs) {
      data.push_back(b->data());
      sizes.push_back(uint32_t(b->size()));
    }
    auto* o = static_cast<CtxBufObject*>(HeapObject__Alloc(OOC_GetHeap(), sizeof(CtxBufObject)));
    const QxResult r = CtxBufObject_Con(o, factory, factory->resource, nullptr, factory->language, editable,
                                        data.data(), sizes.data(), uint32_t(data.size()), version);
    if (r == 0) keep(o);
    else HeapObject_Free(o, o);
    if (out) *out = r == 0 ? o : nullptr;
    return r;
  }
  static std::vector<uint8_t> blob(CtxBufObject* o, bool names = true, bool values = true) {
    void* b = nullptr;
    uint32_t size = 0;
    EXPECT_EQ(CtxObject_GetBlob(o, names, values, &b, &size), 0u);
    std::vector<uint8_t> out(static_cast<uint8_t*>(b), static_cast<uint8_t*>(b) + size);
    CtxObject_FreeBlob(o, b);
    return out;
  }
  static std::vector<std::u16string> texts(CtxBufObject* o) {
    const char16_t* const* t = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(CtxBufObject_GetTexts(o, &t, &n), 0u);
    return std::vector<std::u16string>(t, t + n);
  }
  static std::vector<uint32_t> values(CtxBufObject* o) {
    const uint32_t* v = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(CtxBufObject_GetValues(o, &v, &n), 0u);
    return std::vector<uint32_t>(v, v + n);
  }
  static uint32_t imageWord(const CtxBufObject* o, uint32_t word) {
    uint32_t v = 0;
    std::memcpy(&v, static_cast<const uint8_t*>(o->image) + 4 * word, 4);
    return v;
  }
  static PublicTranscription units(const std::vector<uint16_t>& u, uint32_t type = kCtxBufSpeechUnits) {
    return PublicTranscription{type, u.data(), uint32_t(u.size() * 2), {}, nullptr, nullptr, -1};
  }
  // Entries of the words alpha and bravo, looked up by their texts.
  CtxBufEntry word(const char16_t* text, uint32_t value) { return CtxBufEntry{value, text, 0, nullptr}; }
};

TEST_F(CtxBufTest, TheEmptyContextHoldsTheStartAndTheEnd) {
  CtxBufObject* o = empty();
  EXPECT_EQ(texts(o), (std::vector<std::u16string>{u".START", u".STOP"}));
  EXPECT_EQ(values(o), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF}));
  EXPECT_EQ(o->imageSize, 232u);
  EXPECT_EQ(imageWord(o, 1), 232u);
  EXPECT_EQ(imageWord(o, 39), 2u);
  EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(o->image) + 8, LngObject_GetLanguageBlock(factory->language), 128), 0);
  EXPECT_EQ(ooc::apiSlots(o).GetInterface(o, kCtxBufInterfaceId), &o->ctxBufIface);
  EXPECT_EQ(CtxObject_GetGrammarContext(o), nullptr);
  EXPECT_TRUE(o->ctx.asr.baseIface->IsKindOf(o, kTypeBufferContext));
  // Without tables the counts are 0.
  CtxBufObject* bare = empty(false, false);
  EXPECT_TRUE(texts(bare).empty());
  EXPECT_TRUE(values(bare).empty());
  EXPECT_EQ(CtxBufObject_Reserved8(o), 1u);
}

TEST_F(CtxBufTest, AnEntryOfTwoTranscriptionsIsOneStateWithTwoStrings) {
  CtxBufObject* o = empty();
  const std::vector<uint16_t> a{3, 4}, b{5};
  const PublicTranscription given[] = {units(a), units(b)};
  uint32_t index = 0;
  ASSERT_EQ(CtxBufObject_AddEntry(o, nullptr, given, 2, u"word", 7, nullptr, 0, nullptr, 0, &index), 0u);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(imageWord(o, 39), 3u);  // states
  EXPECT_EQ(imageWord(o, 40), 4u);  // strings: the two ends' and the new two
  EXPECT_EQ(imageWord(o, 38), 5u);  // their units (the ends' pause, the new three)
  EXPECT_EQ(texts(o).back(), u"word");
  EXPECT_EQ(values(o).back(), 7u);
  EXPECT_EQ(o->engineDataDependent, 0u);
  // A type the context does not take, and a lookup without a lexicon.
  const PublicTranscription other = units(a, 4);
  EXPECT_EQ(CtxBufObject_AddEntry(o, nullptr, &other, 1, u"x", 1, nullptr, 0, nullptr, 0, &index), 0x85F0210Au);
  const PublicTranscription lookUp = units(a, kCtxBufLookUp);
  EXPECT_EQ(CtxBufObject_AddEntry(o, nullptr, &lookUp, 1, u"x", 1, nullptr, 0, nullptr, 0, &index), 0x85F0363Bu);
  EXPECT_EQ(texts(o).size(), 3u);
}

TEST_F(CtxBufTest, ListsWithAWordTheLexiconDoesNotKnowAreLeftOut) {
  CtxBufObject* o = empty();
  const CtxBufEntry known[] = {word(u"alpha", 10), word(u"bravo", 11)};
  const CtxBufEntry unknown[] = {word(u"alpha", 20), word(u"qqqq", 21)};
  CtxBufEntryListEx lists[] = {{1, unknown + 1, 9}, {2, known, 9}};
  ASSERT_EQ(CtxBufObject_AddEntriesSkipping(o, lexicon(), lists, 2, nullptr, 0, nullptr, 0), 0u);
  EXPECT_EQ(lists[0].added, 0u);
  EXPECT_EQ(lists[1].added, 1u);
  EXPECT_EQ(texts(o), (std::vector<std::u16string>{u".START", u".STOP", u"alpha", u"bravo"}));
  EXPECT_EQ(values(o), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 10, 11}));
  const CtxBufEntryList plain[] = {{2, unknown}};
  EXPECT_EQ(qx::resultNumber(CtxBufObject_AddEntries(o, lexicon(), plain, 1, nullptr, 0, nullptr, 0)), 0x1630u);
  EXPECT_EQ(texts(o).size(), 4u);
  EXPECT_EQ(imageWord(o, 39), 4u);
}

}  // namespace
}  // namespace qtest

namespace qtest {
namespace {

// A result factory that makes result buffer objects.
struct ResBufFactory {
  const ResultFactoryIface* iface;
  ResourceHandle resource;
  static QxResult create(void* factory, const void* recognizer, void* context, uint32_t maxNBest, uint32_t time,
                         void** result) {
    void* o = HeapObject__Alloc(OOC_GetHeap(), sizeof(ResBufObject));
    const QxResult r = ResBufObject_Con(o, nullptr, static_cast<ResBufFactory*>(factory)->resource, recognizer,
                                        context, maxNBest, time);
    if (r != 0) {
      HeapObject__Delete(o);
      return r;
    }
    *result = o;
    return 0;
  }
};
const ResultFactoryIface kResBufFactoryTable{ResBufFactory::create, offsetof(ResBufFactory, iface)};

TEST_F(CtxBufTest, ARecognizerHearsTheEntriesAndTheResultNamesThem) {
  ResBufFactory results{&kResBufFactoryTable, factory->resource};
  auto* o = static_cast<CtxBufObject*>(HeapObject__Alloc(OOC_GetHeap(), sizeof(CtxBufObject)));
  ASSERT_EQ(CtxBufObject_ConEmpty(o, factory, factory->resource, &results.iface, factory->language, kVersion, 1, 1),
            0u);
  keep(o);
  const CtxBufEntry entries[] = {word(u"alpha", 10), word(u"bravo", 11)};
  const CtxBufEntryList list{2, entries};
  ASSERT_EQ(CtxBufObject_AddEntries(o, lexicon(), &list, 1, nullptr, 0, nullptr, 0), 0u);
  RecGrmObject* r = recognizer();
  ASSERT_EQ(rec(r).SetContext(r, o, nullptr, 0, nullptr), 0u);
  const uint32_t active[] = {2, 3};
  ASSERT_EQ(rec(r).SetActiveRules(r, active, 2), 0u);
  FrontEnd* fe = frontEnd(r);
  const Hearing h = hear(fe, tones({{decodetest::kSilence, 0.5}, {decodetest::kBravo, 0.5}, {decodetest::kSilence, 1.0}}));
  ASSERT_EQ(h.status, 0u);
  void* res = result(r);
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(words(res), "bravo");
  EXPECT_EQ(CtxBufObject_RemoveEntry(o, 2), qx::result(0x85F02000) | 5393u);  // the recognizer holds it
}

}  // namespace
}  // namespace qtest

// The buffer context over the tone language: the minimal image, entries
// added from given transcriptions and through the factory's lexicon, and a
// recognizer hearing them through a result buffer.
#include <cstring>

#include "recognizer/api/api_ids.h"
#include "recognizer/api/context/ctx_buf_object.h"
#include "recognizer/api/result/res_buf_object.h"
#include "recognizer/framework/binblock.h"
#include "tests/recognizer/api/context/ctx_buf_fixture.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {
namespace {

TEST_F(CtxBufTest, TheEmptyContextHoldsTheStartAndTheEnd) {
  CtxBufObject* o = empty();
  EXPECT_EQ(texts(o), (std::vector<std::u16string>{u".START", u".STOP"}));
  EXPECT_EQ(values(o), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF}));
  EXPECT_EQ(o->imageSize, 232u);
  // Word 1 of the image repeats its size in bytes, and word 39 counts the states, here the start
  // and the end.
  EXPECT_EQ(imageWord(o, 1), 232u);
  EXPECT_EQ(imageWord(o, 39), 2u);
  // The language block follows the first two words directly and fills bytes 8 to 135.
  EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(o->image) + 8, LngObject_GetLanguageBlock(factory->language), 128), 0);
  EXPECT_EQ(ooc::interfaceOf(o, kCtxBufInterfaceId), &o->ctxBufIface);
  EXPECT_EQ(CtxObject_GetGrammarContext(o), nullptr);
  EXPECT_TRUE(o->ctx.asr.baseIface->IsKindOf(o, kTypeBufferContext));
  // Without tables the counts are 0.
  CtxBufObject* bare = empty(false, false);
  EXPECT_TRUE(texts(bare).empty());
  EXPECT_TRUE(values(bare).empty());
  EXPECT_EQ(CtxBufObject_Reserved8(o), 1u);
}

#if QX_EDITION_CE5
// The CE 5 class answers CtxBuf at getter position 5 beside Ctx (6) and no
// CtxGrm (7); its Ctx table carries what the CE 6 class keeps as class
// operations, with the image's search setting A at entry 11.
TEST_F(CtxBufTest, TheCe5ClassAnswersItsGetterPositionsAndItsCtxTable) {
  CtxBufObject* o = empty();
  EXPECT_EQ(ooc5::interfaceAt(o, ooc5::kCtxBufPosition), &o->ctxBufIface);
  EXPECT_EQ(ooc5::interfaceAt(o, ooc5::kCtxPosition), &o->ctx.ctxIface);
  EXPECT_EQ(ooc5::interfaceAt(o, ooc5::kCtxGrmPosition), nullptr);
  EXPECT_EQ(ooc5::interfaceAt(o, ooc5::kResBufPosition), nullptr);
  EXPECT_STREQ(ooc::classOf(o)->name, "CtxBufObject");
  EXPECT_EQ(ooc::classOf(o)->instanceSize, sizeof(CtxBufObject));
  const CtxIface& t = ctx(&o->ctx.ctxIface);
  uint32_t setting = 0;
  ASSERT_EQ(t.GetSearchSettingA(o, &setting), 0u);
  EXPECT_EQ(setting, 700u);
  EXPECT_EQ(t.GetEngineContext(o), o->engineContext);
  EXPECT_EQ(t.GetGrammarContext(o), nullptr);
  EXPECT_EQ(t.GetContextObject(o), o);
  uint32_t* indices = nullptr;
  // Starts at 9 so that the 0 expected below proves the call writes the count even when there are
  // no active rules.
  uint32_t count = 9;
  EXPECT_EQ(t.GetActiveRules(o, &indices, &count), 0u);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(t.DeactivateAllRules(o, nullptr), 0u);
  void* blob = nullptr;
  uint32_t size = 0;
  ASSERT_EQ(t.GetBlob(o, 1, 1, &blob, &size), 0u);
  // The blob wraps the image, which alone takes 232 bytes, so it has to be larger.
  EXPECT_GT(size, 232u);
  EXPECT_EQ(t.FreeBlob(o, blob), 0u);
  const CtxBufIface& b = *ooc::interfaceTable<CtxBufIface>(ooc5::interfaceAt(o, ooc5::kCtxBufPosition));
  const char16_t* const* table = nullptr;
  ASSERT_EQ(b.GetTexts(o, &table, &count), 0u);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(b.Reserved9(o, nullptr, nullptr, 0, nullptr, 0, nullptr, 0), 1u);
}
#endif

TEST_F(CtxBufTest, AnEntryOfTwoTranscriptionsIsOneStateWithTwoStrings) {
  CtxBufObject* o = empty();
  const std::vector<uint16_t> a{3, 4}, b{5};
  const PublicTranscription given[] = {units(a), units(b)};
  uint32_t index = 0;
  // Both transcriptions go in with one call and share one text and one value. The start and the
  // end hold indices 0 and 1, so the new entry gets 2.
  ASSERT_EQ(CtxBufObject_AddEntry(o, nullptr, given, 2, u"word", 7, nullptr, 0, nullptr, 0, &index), 0u);
  EXPECT_EQ(index, 2u);
  EXPECT_EQ(imageWord(o, 39), 3u);  // states
  EXPECT_EQ(imageWord(o, 40), 4u);  // strings: the two ends' and the new two
  // The first transcription brings two units and the second one, which leaves 2 of the 5 for the
  // two ends.
  EXPECT_EQ(imageWord(o, 38), 5u);  // their units (the ends' pause, the new three)
  EXPECT_EQ(texts(o).back(), u"word");
  EXPECT_EQ(values(o).back(), 7u);
  // Units given directly do not bind the context to the engine data, unlike user-word items.
  EXPECT_EQ(o->engineDataDependent, 0u);
  // A type the context does not take, and a lookup without a lexicon.
  const PublicTranscription other = units(a, 4);
  EXPECT_EQ(CtxBufObject_AddEntry(o, nullptr, &other, 1, u"x", 1, nullptr, 0, nullptr, 0, &index), 0x85F0210Au);
  const PublicTranscription lookUp = units(a, kCtxBufLookUp);
  EXPECT_EQ(CtxBufObject_AddEntry(o, nullptr, &lookUp, 1, u"x", 1, nullptr, 0, nullptr, 0, &index), 0x85F0363Bu);
  // Both refused entries left the tables as they were: the start, the end and the one word.
  EXPECT_EQ(texts(o).size(), 3u);
}

TEST_F(CtxBufTest, ListsWithAWordTheLexiconDoesNotKnowAreLeftOut) {
  CtxBufObject* o = empty();
  const CtxBufEntry known[] = {word(u"alpha", 10), word(u"bravo", 11)};
  const CtxBufEntry unknown[] = {word(u"alpha", 20), word(u"qqqq", 21)};
  // The first list begins at the second unknown entry, so it holds just "qqqq". The 9 in the last
  // field is a marker: the 0 and 1 expected afterwards show that the call sets it for a skipped
  // list as well as for an added one.
  CtxBufEntryListEx lists[] = {{1, unknown + 1, 9}, {2, known, 9}};
  // Succeeds although one list was skipped; a caller learns of that from the list's added field
  // alone.
  ASSERT_EQ(CtxBufObject_AddEntriesSkipping(o, lexicon(), lists, 2, nullptr, 0, nullptr, 0), 0u);
  EXPECT_EQ(lists[0].added, 0u);
  EXPECT_EQ(lists[1].added, 1u);
  EXPECT_EQ(texts(o), (std::vector<std::u16string>{u".START", u".STOP", u"alpha", u"bravo"}));
  EXPECT_EQ(values(o), (std::vector<uint32_t>{0xFFFFFFFF, 0xFFFFFFFF, 10, 11}));
  const CtxBufEntryList plain[] = {{2, unknown}};
  // The plain call fails instead of skipping. Its list starts with "alpha", which the lexicon
  // knows, yet the context keeps its 4 texts and 4 states: the list goes in whole or not at all.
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
  // The engine calls this when it needs a result object. On failure the object is deleted here and
  // *result stays untouched, so the caller has nothing to release.
  static QxResult create(void* factory, const void* recognizer, void* context, uint32_t maxNBest, uint32_t time,
                         void** result) {
    void* o = HeapObject__Alloc(qtest::objectHeap(), sizeof(ResBufObject));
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
ResultFactoryIface resBufFactoryTable() {
  ResultFactoryIface t{};
  t.CreateResult = ResBufFactory::create;
  // The distance from the object's start to its interface member, by which the object is found
  // again from an interface pointer. It is 0 here, as iface comes first.
  t.offset = offsetof(ResBufFactory, iface);
  return t;
}
// Lives as long as the process, since result factories point to the table instead of holding a
// copy.
const ResultFactoryIface kResBufFactoryTable = resBufFactoryTable();

TEST_F(CtxBufTest, ARecognizerHearsTheEntriesAndTheResultNamesThem) {
  ResBufFactory results{&kResBufFactoryTable, factory->resource};
  // Built by hand because empty() passes no result factory, and this test needs the recognizer's
  // results to come from its own.
  auto* o = static_cast<CtxBufObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(CtxBufObject)));
  ASSERT_EQ(CtxBufObject_ConEmpty(o, factory, factory->resource, &results.iface, factory->language, kVersion, 1, 1),
            0u);
  keep(o);
  const CtxBufEntry entries[] = {word(u"alpha", 10), word(u"bravo", 11)};
  const CtxBufEntryList list{2, entries};
  ASSERT_EQ(CtxBufObject_AddEntries(o, lexicon(), &list, 1, nullptr, 0, nullptr, 0), 0u);
  RecGrmObject* r = recognizer();
  ASSERT_EQ(rec(r).SetContext(r, attachable(&o->ctx.ctxIface), nullptr, 0, nullptr), 0u);
  // The entries follow the start and the end, so alpha is state 2 and bravo state 3. There are no
  // grammar rules to switch on here, so the states are named to the recognizer directly instead of
  // through listen().
  const uint32_t active[] = {2, 3};
  ASSERT_EQ(rec(r).SetActiveRules(r, active, 2), 0u);
  FrontEnd* fe = frontEnd(r);
  // The longer silence after the tone gives the front end's trailing-silence detection something
  // to end the utterance on.
  const Hearing h = hear(fe, tones({{decodetest::kSilence, 0.5}, {decodetest::kBravo, 0.5}, {decodetest::kSilence, 1.0}}));
  ASSERT_EQ(h.status, 0u);
  void* res = result(r);
  ASSERT_NE(res, nullptr);
  EXPECT_EQ(words(res), "bravo");
  // The same call succeeds on a context that no recognizer has attached.
  EXPECT_EQ(CtxBufObject_RemoveEntry(o, 2), qx::result(0x85F02000) | 5393u);  // the recognizer holds it
}

}  // namespace
}  // namespace qtest

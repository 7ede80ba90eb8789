// The decorators of the recognizer, context and grammar objects around the
// factory's own objects over the tone language: wiring, forwarding with
// every argument, the recognizer's calling protocol, the state block check,
// the contexts' blob counts and argument checks, and the grammar's counts.
#include <algorithm>
#include <cstring>
#include <vector>

#include "recognizer/api/api_ids.h"
#include "recognizer/api/context/ctx_buf_object.h"
#include "recognizer/api/decorators/context/ctx_decorators.h"
#include "recognizer/api/decorators/grammar/grm_decorators.h"
#include "recognizer/api/decorators/rec/rec_decorators.h"
#include "tests/recognizer/api/api_fixture.h"
#include "tests/recognizer/api/decorators/log_and_blocks.h"
#include "tests/recognizer/api/decorators/stand_in_object.h"
#include "tools/fixtures/langdata_writer.h"
#include "tests/recognizer/object_heap.h"

namespace qtest {
namespace {

// Runs the recognizer, context and grammar decorators around objects that the API fixture builds,
// and compares their answers with fixed result words or with what the inner object answers itself.
// A test makes an object, wraps it with decorate, which swaps the decorator into the fixture's
// list of kept objects, and then calls through tables looked up with GetInterface, passing the
// decorator as the object. The checking decorators carry state from call to call, so the order of
// calls inside a test matters: a context comes before its rules, rules before Start, and whatever
// is attached or handed out goes back before the fixture deletes the decorator.
class EngineDecoratorTest : public ApiTest {
 protected:
  // A decorator of the size of D around `inner` (an object the test keeps),
  // deleted at the end in the inner object's place.
  template <class D>
  D* decorate(void* inner, QxResult (*con)(void*, void*)) {
    // The block has the size of D and comes from the object heap, because the decorator is later
    // deleted like any other heap object.
    auto* d = static_cast<D*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(D)));
    // EXPECT rather than ASSERT, since gtest's fatal assertions can't be used in a function that
    // returns a value.
    EXPECT_EQ(con(d, inner), 0u);
    // Deleting a decorator takes its inner object along, so leaving inner in the list would delete
    // it twice. An inner object that was not kept is not found here, and its decorator then stays
    // out of the list too.
    std::replace(kept.begin(), kept.end(), inner, static_cast<void*>(d));
    return d;
  }
  // Finds the method table of one interface of an object. The result is dereferenced unchecked, so
  // the object must answer the id, and T must be the table type belonging to that id.
  template <class T>
  static const T& iface(void* o, uint32_t id) {
    return *ooc::interfaceTable<T>(ooc::apiSlots(o).GetInterface(o, id));
  }
  // A grammar with the word list and a context over it.
  const void* listContext() {
    const void* g = grammar();
    EXPECT_EQ(defineWordList(g), 0u);
    return context({g});
  }
};

TEST_F(EngineDecoratorTest, ThePlainRecognizerDecoratorPassesEveryCallOn) {
  RecGrmObject* r = recognizer();
  const void* c = listContext();
  auto* d = decorate<RecDecorator>(r, RecDecorator_Con);
  // Construction also rewires the inner object: from now on it names the decorator as its outer
  // object.
  EXPECT_EQ(ooc::apiSlots(r).GetOuter(r), d);
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, kRecInterfaceId), &d->recIface);
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, 4), &r->rec.asr.baseIface);  // not wrapped: the recognizer's
  EXPECT_EQ(ooc::apiSlots(d).Reserved1(d, nullptr), ooc::apiSlots(r).Reserved1(r, nullptr));
  const RecIface& rec = iface<RecIface>(d, kRecInterfaceId);
  ASSERT_EQ(rec.SetContext(d, ctxObject(c), nullptr, 0, nullptr), 0u);
  // The local rec hides the fixture's accessor of the same name, hence the qualified ApiTest::rec
  // for calls that go straight to the recognizer.
  EXPECT_EQ(rec.GetContextKind(d), ApiTest::rec(r).GetContextKind(r));
  EXPECT_STREQ(rec.GetLanguageName(d), ApiTest::rec(r).GetLanguageName(r));

  // Eight arguments reach the recognizer in place: the blob is the one it
  // writes itself for the same arguments.
  void* direct = nullptr;
  void* passed = nullptr;
  uint32_t directSize = 0, passedSize = 0;
  ASSERT_EQ(ApiTest::rec(r).GetContextBlobEx(r, 0, 1, 2, 0, 1, 1, &direct, &directSize), 0u);
  ASSERT_EQ(rec.GetContextBlobEx(d, 0, 1, 2, 0, 1, 1, &passed, &passedSize), 0u);
  // Fatal on purpose: memcmp below reads directSize bytes from both blobs and would run past a
  // shorter one.
  ASSERT_EQ(passedSize, directSize);
  EXPECT_EQ(std::memcmp(passed, direct, directSize), 0);
  // Each blob goes back through the object that handed it out, one by the decorator and one by the
  // recognizer.
  EXPECT_EQ(rec.FreeContextBlobEx(d, passed), 0u);
  EXPECT_EQ(ApiTest::rec(r).FreeContextBlobEx(r, direct), 0u);
  // The method of the variable argument list answers its first argument.
  uint32_t size = 0;
  // The answer is the decorator's own address converted to a result, not a status; size keeps its
  // 0, so no length was written.
  EXPECT_EQ(rec.GetContextBlobV(d, 1, 1, nullptr, &size), QxResult(uintptr_t(d)));
  EXPECT_EQ(size, 0u);
  // RecNotify goes on to the recognizer's own.
  const void* notify = ooc::apiSlots(d).GetInterface(d, kRecNotifyInterfaceId);
  ASSERT_EQ(notify, &d->notifyIface);
  // The context is given the decorator's notify interface, so its notice passes the decorator
  // before it reaches the recognizer.
  EXPECT_EQ(ctx(c).ActivateAllRules(ctxObject(c), notify), 0u);
  EXPECT_EQ(rec.Commit(d), 0u);  // the recognizer knows its rules are on
  EXPECT_EQ(rec.ReleaseContext(d), 0u);
}

TEST_F(EngineDecoratorTest, AnInnerObjectWithoutTheInterfacesIsAnsweredNotSupported) {
  std::vector<int> calls;
  decotest::StandIn* inner = decotest::newStandIn(&calls, 0);
  auto* d = static_cast<RecDecorator*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(RecDecorator)));
  ASSERT_EQ(RecDecorator_Con(d, inner), 0u);
  const QxResult notSupported = qx::result(0x80002001);
  EXPECT_EQ(d->recIface->Commit(d), notSupported);
  // The kind and the language name are not result words and can't carry the refusal, so they
  // answer 0 and null.
  EXPECT_EQ(d->recIface->GetContextKind(d), 0u);
  EXPECT_EQ(d->recIface->GetLanguageName(d), nullptr);
  EXPECT_EQ(d->sinkIface->sink.Start(d), notSupported);
  EXPECT_EQ(d->notifyIface->OnCtxActivateAllRules(d, nullptr), notSupported);
  auto* e = static_cast<RecErrorDecorator*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(RecErrorDecorator)));
  ASSERT_EQ(RecErrorDecorator_Con(e, d), 0u);  // decorators stack
  // The notice travels from e through d and is refused there; e passes the refusal up and leaves
  // its rules bit unset.
  EXPECT_EQ(e->base.notifyIface->OnCtxActivateAllRules(e, nullptr), notSupported);
  EXPECT_EQ(e->state, uint32_t(kRecStateAlive));  // nothing changed
  EXPECT_TRUE(calls.empty());
  EXPECT_EQ(HeapObject__Delete(e), 0u);  // all three go
}

// Walks the checking decorator through a whole life: no context, context without rules, rules on,
// running, stopped, result pending, running again, and back to the bare alive state. Each refusal
// is tested at the point where just one condition is lacking, so moving a call changes the
// expected word.
TEST_F(EngineDecoratorTest, TheRecognizersCallingProtocol) {
  RecGrmObject* r = recognizer();
  const void* c = listContext();
  auto* d = decorate<RecErrorDecorator>(r, RecErrorDecorator_Con);
  const RecIface& rec = iface<RecIface>(d, kRecInterfaceId);
  const DataSinkMethods& sink = iface<DataSinkIface>(d, kDataSinkInterfaceId).sink;
  const void* notify = ooc::apiSlots(d).GetInterface(d, kRecNotifyInterfaceId);
  const QxResult wrongState = qx::result(0x85F02011), noContext = 0x85F03634, noRules = 0x85F03525;
  void* result = nullptr;
  uint32_t one = 1;
  RecParam param{0, 0};
  uintptr_t out = 0;

  EXPECT_EQ(sink.Start(d), noContext);
  EXPECT_EQ(rec.GetResult(d, &result), wrongState);
  EXPECT_EQ(rec.ReleaseContext(d), noContext);
  EXPECT_EQ(rec.GetParams(d, &param, 0), qx::result(0x85F02007));
  // The argument arrays must agree with their count: first a count of 4 with both arrays null,
  // then a count of 1 with one of them null. Neither attempt attaches the context, or the valid
  // call after them would be refused as a second one.
  EXPECT_EQ(rec.SetContext(d, ctxObject(c), nullptr, 4, nullptr), qx::result(0x85F02012));
  EXPECT_EQ(rec.SetContext(d, ctxObject(c), nullptr, 1, &one), qx::result(0x85F02012));
  ASSERT_EQ(rec.SetContext(d, ctxObject(c), nullptr, 0, nullptr), 0u);
  EXPECT_EQ(rec.SetContext(d, ctxObject(c), nullptr, 0, nullptr), 0x85F03637u);
  EXPECT_EQ(sink.Start(d), noRules);
  EXPECT_EQ(rec.Commit(d), noRules);
  // Rules come on through the context's notice to the decorator.
  ASSERT_EQ(ctx(c).ActivateAllRules(ctxObject(c), notify), 0u);
  // Masked, because the alive bit and others are set in the same word.
  EXPECT_EQ(d->state & kRecStateRules, uint32_t(kRecStateRules));
  EXPECT_EQ(rec.Reserved17(d, 0, 0, 0, 0, 0, 0, &out), wrongState);  // never started
  ASSERT_EQ(sink.Start(d), 0u);
  EXPECT_EQ(rec.SetParams(d, &param, 1), wrongState);  // not while running
  // A refused deletion returns its word and leaves the decorator whole; the test goes on using d.
  EXPECT_EQ(HeapObject__Delete(d), wrongState);        // nor deleted
  // An unknown notice reaches the recognizer, then is answered as bad.
  EXPECT_EQ(sink.Notify(d, 7), 0x85F02100u);
  ASSERT_EQ(sink.Stop(d), 0u);
  // What the recognizer itself answers is left open here; the point is that the decorator no
  // longer holds the call back.
  EXPECT_NE(rec.Reserved17(d, 0, 0, 0, 0, 0, 0, &out), wrongState);  // started once: it goes on
  EXPECT_EQ(sink.Notify(d, 2), 0u);  // the end found: a result is pending
  EXPECT_EQ(d->state & kRecStateResult, uint32_t(kRecStateResult));
  // Starting again clears it.
  ASSERT_EQ(sink.Start(d), 0u);
  EXPECT_EQ(d->state & kRecStateResult, 0u);
  ASSERT_EQ(sink.Stop(d), 0u);
  // The second run ended without a notice of 2, so there is nothing to fetch and the answer is the
  // same as before the first run.
  EXPECT_EQ(rec.GetResult(d, &result), wrongState);
  EXPECT_EQ(HeapObject__Delete(d), wrongState);  // a context is attached
  ASSERT_EQ(rec.ReleaseContext(d), 0u);
  // Releasing the context drops the rules bit with it, and the decorator can be deleted by the
  // fixture again.
  EXPECT_EQ(d->state, uint32_t(kRecStateAlive));
}

TEST_F(EngineDecoratorTest, StateBlocksAreCheckedBeforeTheRecognizerSeesThem) {
  RecGrmObject* r = recognizer();
  auto* d = decorate<RecErrorDecorator>(r, RecErrorDecorator_Con);
  const RecIface& rec = iface<RecIface>(d, kRecInterfaceId);
  uint32_t size = 0;
  // Two calls: a null buffer asks for the size, then a buffer of that size takes the block.
  ASSERT_EQ(rec.GetStateBlock(d, nullptr, &size), 0u);
  std::vector<uint8_t> own(size);
  ASSERT_EQ(rec.GetStateBlock(d, own.data(), &size), 0u);
  EXPECT_EQ(rec.GetStateBlock(d, own.data(), nullptr), qx::result(0x85F02006));
  uint32_t zero = 0;
  EXPECT_EQ(rec.GetStateBlock(d, own.data(), &zero), qx::result(0x85F02007));

  std::vector<uint8_t> newer = own;
  const uint32_t version2 = 0x20000;
  // Overwrites the version word at bytes 4 to 7 and nothing else, so this block can be refused for
  // its version alone.
  std::memcpy(newer.data() + 4, &version2, 4);
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    uint32_t size;
    QxResult result;
  };
  // Type 16, where an object-state block has type 96.
  const std::vector<uint8_t> other = fixtures::writeBlock(16, {});
  const std::vector<uint8_t> foreign = decotest::stateBlockOf("XYZ");
  // A block of another type is answered with plain 1, unlike the error words of the other
  // refusals. The last row is the recognizer's own unchanged block, which shows that the checks
  // let a good one through.
  const Case cases[] = {
      {"another type", other, uint32_t(other.size()), 1},
      {"a newer version", newer, size, 0x85F03648},
      {"another language", foreign, uint32_t(foreign.size()), 0x85F0345B},
      {"data without a size", own, 0, qx::result(0x85F02007)},
      {"its own block", own, size, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(rec.SetStateBlock(d, c.block.data(), c.size), c.result) << c.what;
  EXPECT_EQ(rec.SetStateBlock(d, nullptr, 4), qx::result(0x85F02007));
}

TEST_F(EngineDecoratorTest, ContextDecoratorsCountBlobsAndCheckArguments) {
  const void* c = listContext();
  void* inner = ctxObject(c);
  auto* d = decorate<CtxGrmErrorDecorator>(inner, CtxGrmErrorDecorator_Con);
  // CtxGrm's GetCtx answers the inner object's own Ctx.
  const CtxGrmIface& grm = iface<CtxGrmIface>(d, kCtxGrmInterfaceId);
  // Calls made through this pointer go straight to the inner context and pass by the decorator's
  // blob count.
  EXPECT_EQ(grm.GetCtx(d), c);
  const CtxIface& ctx = iface<CtxIface>(d, kCtxInterfaceId);
  EXPECT_EQ(ooc::interfaceObject<CtxIface>(ooc::apiSlots(d).GetInterface(d, kCtxInterfaceId)), d);

  void* blob = nullptr;
  uint32_t size = 0;
  int dummy = 0;
  // With no blob out the decorator refuses by its count, so the address of dummy, which is no
  // blob, doesn't get to the context.
  EXPECT_EQ(ctx.FreeBlob(d, &dummy), qx::result(0x80002010));
  EXPECT_EQ(ctx.GetBlob(d, 1, 1, nullptr, &size), qx::result(0x80002006));
  ASSERT_EQ(ctx.GetBlob(d, 1, 1, &blob, &size), 0u);
  EXPECT_EQ(HeapObject__Delete(d), qx::result(0x80002112));  // a blob is out
  EXPECT_EQ(ctx.FreeBlob(d, nullptr), qx::result(0x80002006));
  ASSERT_EQ(ctx.FreeBlob(d, blob), 0u);
  ASSERT_EQ(ctx.GetBlobEx(d, 0, 2, 0, 1, 1, &blob, &size), 0u);
  ASSERT_EQ(ctx.FreeBlobEx(d, blob), 0u);
  const GrmRuleStatePair pair{kGrmRuleEnable, nullptr};
  // A list without a count and a count without a list are told apart: 0x80002007 for the zero
  // count, 0x80002006 for the null pointer.
  EXPECT_EQ(grm.SetRuleStates(d, &pair, 0, nullptr), qx::result(0x80002007));
  EXPECT_EQ(grm.SetRuleStates(d, nullptr, 1, nullptr), qx::result(0x80002006));
  EXPECT_EQ(grm.GetRuleIds(d, nullptr, &size), qx::result(0x80002006));

  // The plain heap-object decorator uses the context without owning it.
  auto* plain = static_cast<CtxDecorator*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(CtxDecorator)));
  // Built over the same inner context that d already wraps, so two decorators share it for a
  // while.
  ASSERT_EQ(CtxDecorator_Con(plain, inner), 0u);
  EXPECT_EQ(CtxDecorator_GetCtx(plain), &plain->ctxIface);
  ASSERT_EQ(plain->ctxIface->GetBlob(plain, 1, 1, &blob, &size), 0u);
  EXPECT_EQ(plain->ctxIface->FreeBlob(plain, blob), 0u);
  EXPECT_EQ(HeapObject__Delete(plain), 0u);
  EXPECT_EQ(ctx.GetBlob(d, 1, 1, &blob, &size), 0u);  // the context lives on
  EXPECT_EQ(ctx.FreeBlob(d, blob), 0u);
}

TEST_F(EngineDecoratorTest, TheBufferContextDecoratorChecksItsArrays) {
  auto* o = static_cast<CtxBufObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(CtxBufObject)));
  ASSERT_EQ(CtxBufObject_ConEmpty(o, factory, factory->resource, nullptr, factory->language, "838860801", 1, 1), 0u);
  // Must come before decorate, which can only replace an entry that is already in the list.
  keep(o);
  auto* d = decorate<CtxBufErrorDecorator>(o, CtxBufErrorDecorator_Con);
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, kCtxInterfaceId), &d->ctxIface);
  const CtxIface& ctx = iface<CtxIface>(d, kCtxInterfaceId);
  const CtxBufIface& buf = iface<CtxBufIface>(d, kCtxBufInterfaceId);
  void* blob = nullptr;
  uint32_t size = 0;
  // No grammar context stands behind a buffer context.
  EXPECT_EQ(ctx.GetBlobEx(d, 0, 2, 0, 1, 1, &blob, &size), qx::result(0x80002001));
  const char16_t* const* texts = nullptr;
  ASSERT_EQ(buf.GetTexts(d, &texts, &size), 0u);
  // Two texts are there before anything is added, so the first new one gets index 2.
  EXPECT_EQ(size, 2u);

  const uint16_t units[] = {1, 2};
  PublicTranscription t{kCtxBufSpeechUnits, units, 4, {}, nullptr, nullptr, -1};
  CtxBufEntry entry{7, u"w", 1, &t};
  CtxBufEntryList list{1, &entry};
  const uint32_t descending[] = {1, 0}, ascending[] = {0, 1};
  uint32_t index = 0;
  struct Case {
    const char* what;
    QxResult result;
    QxResult expected;
  };
  // The calls run while the array is initialised, from top to bottom, and the loop afterwards just
  // compares. The refused calls add nothing; the two good ones at the end add one text each,
  // taking the count from 2 to 4.
  const Case cases[] = {
      {"predecessors descending", buf.AddEntries(d, nullptr, &list, 1, descending, 2, nullptr, 0),
       qx::result(0x80002007)},
      {"no lists", buf.AddEntries(d, nullptr, nullptr, 0, nullptr, 0, nullptr, 0), qx::result(0x80002007)},
      {"successors without a count", buf.AddEntries(d, nullptr, &list, 1, nullptr, 0, ascending, 0),
       qx::result(0x80002007)},
      {"no items", buf.InsertItems(d, &t, 0, 0), qx::result(0x80002007)},
      {"an entry neither looked up nor given", buf.AddEntry(d, nullptr, nullptr, 0, u"w", 7, nullptr, 0, nullptr,
                                                            0, &index),
       qx::result(0x80002007)},
      {"a lexicon without a text", buf.AddEntry(d, lexicon(), nullptr, 0, nullptr, 7, nullptr, 0, nullptr, 0, &index),
       qx::result(0x80002006)},
      {"an entry added", buf.AddEntry(d, nullptr, &t, 1, u"w", 7, nullptr, 0, nullptr, 0, &index), 0},
      {"lists added", buf.AddEntries(d, nullptr, &list, 1, ascending, 2, nullptr, 0), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(c.result, c.expected) << c.what;
  EXPECT_EQ(index, 2u);
  ASSERT_EQ(buf.GetTexts(d, &texts, &size), 0u);
  EXPECT_EQ(size, 4u);
}

TEST_F(EngineDecoratorTest, TheGrammarDecoratorCountsWhatItHandsOut) {
  const void* g = grammar();
  ASSERT_EQ(defineWordList(g), 0u);
  auto* d = decorate<GrmErrorDecorator>(grmObject(g), GrmErrorDecorator_Con);
  const GrmIface& grm = iface<GrmIface>(d, kGrmInterfaceId);
  int dummy = 0;
  EXPECT_EQ(grm.FreeRuleContent(d, &dummy), qx::result(0x80002010));
  EXPECT_EQ(grm.GetWords(d, nullptr, nullptr), qx::result(0x80002006));
  void* words = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(grm.GetWords(d, &words, &count), 0u);
  EXPECT_GT(count, 0u);
  EXPECT_EQ(HeapObject__Delete(d), qx::result(0x80002112));
  ASSERT_EQ(grm.FreeWords(d, words), 0u);
  // The count is back at 0, so a second release of the same words is refused.
  EXPECT_EQ(grm.FreeWords(d, words), qx::result(0x80002010));
  // A null transcription list goes on even with none out.
  EXPECT_EQ(grm.FreeWordTranscriptions(d, nullptr), ApiTest::grm(g).FreeWordTranscriptions(grmObject(g), nullptr));
  int description = 0;
  // The int serves merely as a non-null address; both calls have to be refused before a rule
  // description is read from it.
  EXPECT_EQ(grm.DefineRule(d, lexicon(), u"<imp>", &description, kGrmRuleImport), qx::result(0x80002007));
  EXPECT_EQ(grm.DefineRule(d, lexicon(), nullptr, &description, 0), qx::result(0x80002006));
  const char16_t* name = nullptr;
  ASSERT_EQ(grm.GetName(d, &name), 0u);
  // Wrapped in a string to compare the characters; two char16_t pointers would be compared by
  // address.
  EXPECT_EQ(std::u16string(name), u"g");
}

}  // namespace
}  // namespace qtest

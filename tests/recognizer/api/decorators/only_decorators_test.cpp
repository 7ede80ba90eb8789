// The decorators of the interfaces that only the decorators know, around a
// stand-in object: wiring and forwarding of every class, a missing inner
// interface, and the calling protocols of the checking classes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "recognizer/api/decorators/only/only_decorators.h"
#include "tests/recognizer/api/decorators/log_and_blocks.h"
#include "tests/recognizer/api/decorators/stand_in_object.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/recognizer/frontend/decorators/log_capture.h"
#include "tools/fixtures/langdata_writer.h"
#include "tests/recognizer/object_heap.h"

namespace {

using decotest::StandIn;

const QxResult kWrongState = qx::result(0x80002011);
const QxResult kInvalid = qx::result(0x80002007);
const QxResult kBadIndex = qx::result(0x8000200F);
// Answer to a release when nothing is handed out.
const QxResult kNothingOut = qx::result(0x80002010);
const QxResult kNotSupported = qx::result(0x80002001);
const QxResult kBadPointer = qx::result(0x80604006);

class OnlyDecoratorTest : public qtest::FrameworkTest {
 protected:
  void SetUp() override {
    FrameworkTest::SetUp();
    // Counted after the base class has set up, so that blocks it may have allocated don't disturb
    // the comparison at the end.
    blocks_ = liveBlocks();
  }
  void TearDown() override {
    if (d_) {
      // Deletion must succeed, so a test that leaves a source attached or an item out fails here.
      EXPECT_EQ(HeapObject__Delete(d_), 0u);
    }
    EXPECT_EQ(liveBlocks(), blocks_);
    FrameworkTest::TearDown();
  }
  // The decorator of the size of D around a new stand-in.
  template <class D>
  D* wrap(QxResult (*con)(void*, void*), uint64_t mask = ~uint64_t(0)) {
    // Bit n of the mask stands for interface id n; the default offers them all. A second wrap
    // overwrites d_ and inner_, so the first decorator must be dropped before it or its blocks
    // stay behind.
    inner_ = decotest::newStandIn(&calls_, mask);
    auto* d = static_cast<D*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(D)));
    EXPECT_EQ(con(d, inner_), 0u);
    d_ = d;
    return d;
  }
  template <class T>
  const T& iface(uint32_t id) const {
    return *ooc::interfaceTable<T>(ooc::apiSlots(d_).GetInterface(d_, id));
  }
  const DataSinkMethods& sink() const { return iface<DataSinkIface>(kFxIfaceDataSink).sink; }
  // The calls that reached the stand-in since the last look.
  std::vector<int> reached() {
    std::vector<int> r;
    r.swap(calls_);
    return r;
  }
  // Deletes the decorator now (expecting it to go).
  void drop() {
    EXPECT_EQ(HeapObject__Delete(d_), 0u);
    d_ = nullptr;
  }

  // The outermost decorator, the one whose deletion takes all the others along.
  void* d_ = nullptr;
  // Borrowed for setting answers and counts; it belongs to the decorator around it.
  StandIn* inner_ = nullptr;
  std::vector<int> calls_;
  size_t blocks_ = 0;
};

// One table covers all the classes, since every constructor has the same signature. Each round
// checks the wiring in both directions, the lookup of wrapped and unwrapped ids, one forwarded
// sink call where there is a sink, and the deletion.
TEST_F(OnlyDecoratorTest, EveryClassWrapsItsInterfacesAndPassesCallsOn) {
  struct Case {
    const char* name;
    QxResult (*con)(void*, void*);
    size_t size;
    uint32_t id;
    bool sink;
  };
  // The size must be that of the struct the constructor fills. SemResError and SpaLog are listed
  // with the plain class's struct, while SpaError has a larger record of its own to name; a new
  // row must follow its constructor, or the block is too small.
  const Case cases[] = {
      {"SemRes", SemResDecorator_Con, sizeof(SemResDecorator), kSemResInterfaceId, false},
      {"SemResError", SemResErrorDecorator_Con, sizeof(SemResDecorator), kSemResInterfaceId, false},
      {"ResEditor", ResEditorDecorator_Con, sizeof(ResEditorDecorator), kResEditorInterfaceId, false},
      {"ResEditorError", ResEditorErrorDecorator_Con, sizeof(ResEditorDecorator), kResEditorInterfaceId, false},
      {"ITN", ITNDecorator_Con, sizeof(ITNDecorator), kItnInterfaceId, false},
      {"ITNError", ITNErrorDecorator_Con, sizeof(ITNDecorator), kItnInterfaceId, false},
      {"ITNCmp", ITNCmpDecorator_Con, sizeof(ITNCmpDecorator), kItnCmpInterfaceId, false},
      {"ITNCmpError", ITNCmpErrorDecorator_Con, sizeof(ITNCmpDecorator), kItnCmpInterfaceId, false},
      {"Spa", SpaDecorator_Con, sizeof(SpaDecorator), kSpaInterfaceId, true},
      {"SpaError", SpaErrorDecorator_Con, sizeof(SpaErrorDecorator), kSpaInterfaceId, true},
      {"SpaLog", SpaLogDecorator_Con, sizeof(SpaDecorator), kSpaInterfaceId, true},
      {"SpellEng", SpellEngDecorator_Con, sizeof(SpellEngDecorator), kSpellEngInterfaceId, false},
      {"SpellEngError", SpellEngErrorDecorator_Con, sizeof(SpellEngErrorDecorator), kSpellEngInterfaceId, false},
      {"AsrSpellEngLog", AsrSpellEngLogDecorator_Con, sizeof(AsrSpellEngLogDecorator), kSpellEngInterfaceId, false},
      {"SpellTree", SpellTreeDecorator_Con, sizeof(SpellTreeDecorator), kSpellTreeInterfaceId, false},
      {"SpellTreeError", SpellTreeErrorDecorator_Con, sizeof(SpellTreeErrorDecorator), kSpellTreeInterfaceId, false},
      {"SpellTreeLog", SpellTreeLogDecorator_Con, sizeof(SpellTreeDecorator), kSpellTreeInterfaceId, false},
      {"Splitter", SplitterDecorator_Con, sizeof(SplitterDecorator), kSplitterInterfaceId, true},
      {"SplitterError", SplitterErrorDecorator_Con, sizeof(SplitterErrorDecorator), kSplitterInterfaceId, true},
      {"Usw", UswDecorator_Con, sizeof(UswDecorator), kUswInterfaceId, true},
      {"UswError", UswErrorDecorator_Con, sizeof(UswErrorDecorator), kUswInterfaceId, true},
      {"UswLog", UswLogDecorator_Con, sizeof(UswDecorator), kUswInterfaceId, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    inner_ = decotest::newStandIn(&calls_);
    inner_->countA = 1;  // a splitter lets its frame format be asked
    // Kept in a local and not in d_, because each round deletes its own decorator and TearDown
    // should find nothing left to delete.
    void* d = HeapObject__Alloc(qtest::objectHeap(), c.size);
    ASSERT_EQ(c.con(d, inner_), 0u);
    EXPECT_EQ(ooc::apiSlots(inner_).GetOuter(inner_), d);
    EXPECT_EQ(ooc::apiSlots(d).GetOuter(d), d);
    void* own = ooc::apiSlots(d).GetInterface(d, c.id);
    ASSERT_NE(own, nullptr);
    // The decorator's own interface word.
    const auto at = static_cast<char*>(own) - static_cast<char*>(d);
    // A distance of 0 would be the object's start, and one outside the block would be the inner
    // object's interface handed out unwrapped.
    EXPECT_TRUE(at > 0 && size_t(at) < c.size) << at;
    // An id the decorator does not wrap is the inner object's answer.
    EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, kAMResultInterfaceId), &inner_->amResult);
    EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, 60), nullptr);
    if (c.sink) {
      void* sinkIface = ooc::apiSlots(d).GetInterface(d, kFxIfaceDataSink);
      ASSERT_NE(sinkIface, nullptr);
      EXPECT_EQ(ooc::interfaceObject<DataSinkIface>(sinkIface), d);
      uint32_t bytes = 0, samples = 0;
      EXPECT_EQ(ooc::interfaceTable<DataSinkIface>(sinkIface)->sink.GetFrameFormat(d, &bytes, &samples), 0u);
      EXPECT_EQ(bytes, 8u);
      EXPECT_EQ(reached().back(), 709);
    }
    // Deleting the decorator deletes the stand-in.
    EXPECT_EQ(HeapObject__Delete(d), 0u);
    // Compared in every round, so a leak is reported under the name of the class that caused it.
    EXPECT_EQ(liveBlocks(), blocks_);
  }
}

TEST_F(OnlyDecoratorTest, ForwardingKeepsEveryArgument) {
  wrap<ITNDecorator>(ITNDecorator_Con);
  const ItnIface& itn = iface<ItnIface>(kItnInterfaceId);
  EXPECT_EQ(itn.Method3(d_, 1, 2, 3), 0u);
  inner_->answer = 0x80001234;
  const DecoPair pair{1, 2};
  EXPECT_EQ(itn.SetParams(d_, &pair, 1), 0x80001234u);  // the inner word unchanged
  // One entry per call, in order: 3803 from Method3 and 3805 from SetParams.
  EXPECT_EQ(reached(), (std::vector<int>{3803, 3805}));
  drop();

  wrap<SpaDecorator>(SpaDecorator_Con);
  EXPECT_STREQ(iface<SpaIface>(kSpaInterfaceId).GetLanguageName(d_, 0), "eng");
}

TEST_F(OnlyDecoratorTest, AnInnerRefusalKeepsTheDecoratorToo) {
  // A plain decorator over a checking one that holds an item.
  auto* checking = wrap<SpaErrorDecorator>(SpaErrorDecorator_Con);
  uint32_t first = 0, second = 0;
  // Leaves one item out, which is what makes the checking decorator refuse its deletion below.
  ASSERT_EQ(checking->base.spaIface->GetItem(checking, &first, &second), 0u);
  auto* plain = static_cast<SpaDecorator*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(SpaDecorator)));
  ASSERT_EQ(SpaDecorator_Con(plain, checking), 0u);
  // plain is now the outermost object, so lookups and the final deletion must start from it.
  d_ = plain;
  EXPECT_EQ(ooc::apiSlots(checking).GetOuter(checking), plain);
  // The word is the checking decorator's, handed up unchanged. The outer object must not be freed
  // before the inner one has agreed, or the inner would be left with a dead outer.
  EXPECT_EQ(HeapObject__Delete(plain), qx::result(0x80002112));
  // Both still answer.
  ASSERT_EQ(iface<SpaIface>(kSpaInterfaceId).ReleaseItem(d_, &first), 0u);
  // The release went through both decorators to the count, which is 0 again and lets TearDown
  // delete the stack.
  EXPECT_EQ(checking->outstanding, 0u);
}

// The mask has every bit set except two, kSpaInterfaceId and 7. The decorator still offers both
// interfaces itself; it is the forwarding behind them that finds nothing.
TEST_F(OnlyDecoratorTest, AMissingInnerInterfaceIsAnsweredNotSupported) {
  // A stand-in without Spa and without DataSink.
  wrap<SpaErrorDecorator>(SpaErrorDecorator_Con, ~((uint64_t(1) << kSpaInterfaceId) | (uint64_t(1) << 7)));
  const SpaIface& spa = iface<SpaIface>(kSpaInterfaceId);
  const uint32_t value = 1;
  EXPECT_EQ(spa.SetUp(d_, &value), kNotSupported);
  // A method that returns a pointer answers null in place of the refusal.
  EXPECT_EQ(spa.GetLanguageName(d_, 0), nullptr);
  uint32_t bytes = 0, samples = 0;
  EXPECT_EQ(sink().GetFrameFormat(d_, &bytes, &samples), kNotSupported);
  EXPECT_TRUE(reached().empty());
  drop();
  wrap<SpellTreeDecorator>(SpellTreeDecorator_Con, 0);
  EXPECT_EQ(iface<SpellTreeIface>(kSpellTreeInterfaceId).Open(d_, &value), kNotSupported);
}

// Follows the state word through a full cycle: 1 at rest, 4 with a source attached and the set-up
// done, 5 running, 6 with a result waiting, and back. The state follows successful calls, and
// every call is checked against it before it goes on.
TEST_F(OnlyDecoratorTest, SpaRunsThroughItsCycle) {
  auto* d = wrap<SpaErrorDecorator>(SpaErrorDecorator_Con);
  const SpaIface& spa = iface<SpaIface>(kSpaInterfaceId);
  const uint32_t value = 1;
  // Their addresses tell the two sources apart; the values are not used by the test.
  int source = 0, other = 0;
  EXPECT_EQ(d->state, 1u);
  EXPECT_EQ(sink().Start(d_), kWrongState);
  ASSERT_EQ(sink().AttachSource(d_, &source), 0u);
  EXPECT_EQ(spa.TearDown(d_), kWrongState);
  ASSERT_EQ(spa.SetUp(d_, &value), 0u);
  EXPECT_EQ(d->state, 4u);
  EXPECT_EQ(sink().DetachSource(d_, &other), kInvalid);
  // Set before Start, because Start takes the frame size over into the decorator. Frames of 8
  // bytes are therefore refused afterwards and frames of 6 accepted.
  inner_->frameBytes = 6;
  ASSERT_EQ(sink().Start(d_), 0u);
  EXPECT_EQ(d->state, 5u);
  EXPECT_EQ(d->frameSize, 6u);
  uint8_t frame[8] = {};
  uint32_t status = 9, more = 9;
  FxEvent event{};
  EXPECT_EQ(sink().ProcessData(d_, frame, 8, &status, &event, &more), kInvalid);  // not the frame size
  EXPECT_EQ(sink().ProcessData(d_, nullptr, 6, &status, &event, &more), kInvalid);
  EXPECT_EQ(sink().ProcessData(d_, frame, 6, nullptr, &event, &more), kBadPointer);
  EXPECT_EQ(sink().Notify(d_, 5), kInvalid);
  EXPECT_EQ(sink().Notify(d_, 4), 0u);
  uint32_t first = 5, second = 5;
  EXPECT_EQ(spa.GetItem(d_, &first, &second), kWrongState);  // not while running
  // Empties the record, so that the list compared further down begins with ProcessData.
  reached();
  inner_->status = 1;
  ASSERT_EQ(sink().ProcessData(d_, frame, 6, &status, &event, &more), 0u);
  EXPECT_EQ(d->state, 6u);
  // With a result waiting only taking or discarding it, the frame format
  // and the unchecked methods are accepted.
  EXPECT_EQ(spa.SetUp(d_, &value), kWrongState);
  EXPECT_EQ(spa.Query(d_, &first), kWrongState);
  EXPECT_EQ(sink().Stop(d_), kWrongState);
  EXPECT_EQ(sink().GetFrameFormat(d_, &first, &second), 0u);
  EXPECT_EQ(sink().SetFrameOffset(d_, 3), 0u);
  uint32_t out = 0;
  ASSERT_EQ(spa.TakeResult(d_, &out), 0u);
  // Taking the result leads back to 4 and not to 5: the run is over and a new one needs another
  // Start.
  EXPECT_EQ(d->state, 4u);
  // ProcessData, GetFrameFormat, SetFrameOffset and TakeResult. The refused SetUp, Query and Stop
  // left no entry, so they were stopped in the decorator.
  EXPECT_EQ(reached(), (std::vector<int>{702, 709, 704, 3305}));

  // Items handed out are counted; deletion waits for them and for the idle state.
  ASSERT_EQ(spa.GetItem(d_, &first, &second), 0u);
  EXPECT_EQ(first, 0u);  // cleared before the call
  EXPECT_EQ(d->outstanding, 1u);
  ASSERT_EQ(spa.TearDown(d_), 0u);
  ASSERT_EQ(sink().DetachSource(d_, &source), 0u);
  EXPECT_EQ(d->state, 1u);
  // The state is at rest, so the one item still out is the sole reason for this refusal.
  EXPECT_EQ(HeapObject__Delete(d_), qx::result(0x80002112));
  ASSERT_EQ(spa.ReleaseItem(d_, &first), 0u);
  ASSERT_EQ(spa.ReleaseItem(d_, &first), 0u);  // one too many leaves the count at 0
  EXPECT_EQ(d->outstanding, 0u);
  // A failing inner call changes nothing.
  inner_->answer = 0x80001111;
  EXPECT_EQ(spa.SetUp(d_, &value), 0x80001111u);
  EXPECT_EQ(d->state, 1u);
}

TEST_F(OnlyDecoratorTest, SpaAndUswStateBuffersAndBlocks) {
  auto* d = wrap<UswErrorDecorator>(UswErrorDecorator_Con);
  const UswIface& usw = iface<UswIface>(kUswInterfaceId);
  uint32_t size = 0;
  uint8_t buffer[8];
  // A buffer and its size must agree, while a null buffer with a place for the size is the
  // ordinary question for the length.
  EXPECT_EQ(usw.GetStateBlock(d_, buffer, &size), kInvalid);  // a buffer of size 0
  EXPECT_EQ(usw.GetStateBlock(d_, nullptr, nullptr), kBadPointer);
  EXPECT_EQ(usw.GetStateBlock(d_, nullptr, &size), 0u);
  EXPECT_EQ(usw.SetStateBlock(d_, nullptr, 4), kInvalid);
  EXPECT_EQ(usw.SetStateBlock(d_, nullptr, 0), 0u);

  std::vector<uint8_t> newer = decotest::stateBlockOf("eng");
  const uint32_t version2 = 0x20000;
  // Type and language still fit, so the changed word at bytes 4 to 7 is the one thing left to
  // refuse.
  std::memcpy(newer.data() + 4, &version2, 4);
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    QxResult result;
    bool reaches;
  };
  // A block that names no language is passed on, as there is nothing to compare; one that names a
  // language must name the object's, here eng.
  const Case cases[] = {
      {"another kind", fixtures::writeBlock(16, {}), 1, false},
      {"another version", newer, qx::result(0x80003648), false},
      {"another language", decotest::stateBlockOf("deu"),
       qx::result(0x8000345B), false},
      {"no names", fixtures::writeBlock(96, {}), 0, true},
      {"the object's language", decotest::stateBlockOf("eng"), 0, true},
  };
  for (const Case& c : cases) {
    reached();
    EXPECT_EQ(usw.SetStateBlock(d_, c.block.data(), uint32_t(c.block.size())), c.result) << c.what;
    const std::vector<int> calls = reached();
    // 3703 is the number of SetStateBlock. The test for an empty list has to come first, since
    // back() on an empty vector is undefined.
    EXPECT_EQ(!calls.empty() && calls.back() == 3703, c.reaches) << c.what;
  }
  // An object that does not name its language cannot take named blocks.
  inner_->language = nullptr;
  EXPECT_EQ(usw.SetStateBlock(d_, cases[4].block.data(), uint32_t(cases[4].block.size())), qx::result(0x80002100));
  // None of the block calls touches the state, which rests at 0 in this class and not at 1 as in
  // Spa.
  EXPECT_EQ(d->state, 0u);
}

TEST_F(OnlyDecoratorTest, UswParametersResultsAndQueries) {
  auto* d = wrap<UswErrorDecorator>(UswErrorDecorator_Con);
  const UswIface& usw = iface<UswIface>(kUswInterfaceId);
  struct Case {
    DecoPair pair;
    QxResult result;
  };
  // Parameter 0 takes 100 to 500, both ends included: 99 and 501 are refused, 100 and 500 pass.
  // Parameter 1 is refused with another word although 200 would be in that range.
  const Case cases[] = {{{0, 99}, kBadIndex},
                        {{0, 100}, 0},
                        {{0, 500}, 0},
                        {{0, 501}, kBadIndex},
                        {{1, 200}, qx::result(0x80003521)}};
  for (const Case& c : cases) {
    EXPECT_EQ(usw.SetParams(d_, &c.pair, 1), c.result) << c.pair.id << " " << c.pair.value;
  }
  EXPECT_EQ(usw.SetParams(d_, &cases[1].pair, 0), kInvalid);

  int source = 0;
  uint32_t out = 0, status = 0, more = 0;
  FxEvent event{};
  uint8_t frame[8] = {};
  const uint32_t item = 0;
  EXPECT_EQ(usw.QueryResult(d_, &item), kWrongState);
  ASSERT_EQ(sink().AttachSource(d_, &source), 0u);
  ASSERT_EQ(sink().Start(d_), 0u);
  EXPECT_EQ(usw.SetParams(d_, &cases[1].pair, 1), kWrongState);  // not while running
  // This stage announces its result with a status of 2. The value stays set and serves the second
  // run as well.
  inner_->status = 2;
  ASSERT_EQ(sink().ProcessData(d_, frame, 8, &status, &event, &more), 0u);
  // The states seen here are 1 with a source attached, 3 with a result waiting and 4 with a taken
  // result open to queries.
  EXPECT_EQ(d->state, 3u);
  // Taking the result opens its queries unless the stage says 2 (idle).
  ASSERT_EQ(usw.TakeResult(d_, &out), 0u);
  EXPECT_EQ(d->state, 4u);
  EXPECT_EQ(usw.QueryResult(d_, &item), 0u);
  const uint8_t elements[32] = {};
  EXPECT_EQ(usw.ResultElements(d_, 0, elements, 2, &out), 0u);
  EXPECT_EQ(usw.ResultElementsEx(d_, 0, elements, 2, nullptr), kBadPointer);
  // Start is accepted straight from state 4, without giving the queried result back first.
  ASSERT_EQ(sink().Start(d_), 0u);
  ASSERT_EQ(sink().ProcessData(d_, frame, 8, &status, &event, &more), 0u);
  inner_->taken = 2;
  ASSERT_EQ(usw.TakeResult(d_, &out), 0u);
  EXPECT_EQ(d->state, 1u);
  EXPECT_EQ(HeapObject__Delete(d_), kWrongState);  // a source is attached
  // Without this the deletion in TearDown would be refused like the one just above.
  ASSERT_EQ(sink().DetachSource(d_, &source), 0u);
}

// The state tracks two things that may come in either order, set-up and source: 3 with both, 2
// with the source alone, 4 while running. The counts are the splitter's own, and the decorator
// asks for them when it needs them.
TEST_F(OnlyDecoratorTest, SplitterSetUpRunAndFrameFormat) {
  auto* d = wrap<SplitterErrorDecorator>(SplitterErrorDecorator_Con);
  const SplitterIface& sp = iface<SplitterIface>(kSplitterInterfaceId);
  const uint8_t record[12] = {};
  int source = 0, other = 0;
  ASSERT_EQ(sp.SetUp(d_, record), 0u);
  ASSERT_EQ(sink().AttachSource(d_, &source), 0u);
  EXPECT_EQ(d->state, 3u);
  EXPECT_EQ(sink().DetachSource(d_, &other), kInvalid);
  // The frame format only while count B is below count A.
  uint32_t format = 0;
  // With A and B both 2 the question is refused; with B at 1 and A at 2 it goes on.
  inner_->countA = 2;
  inner_->countB = 2;
  EXPECT_EQ(sink().GetFrameFormat(d_, &format, nullptr), kWrongState);
  inner_->countB = 1;
  EXPECT_EQ(sink().GetFrameFormat(d_, &format, nullptr), 0u);
  ASSERT_EQ(sink().Start(d_), 0u);
  EXPECT_EQ(d->state, 4u);
  // Stop counts even when the splitter refuses it.
  inner_->answer = 0x80001111;
  EXPECT_EQ(sink().Stop(d_), 0x80001111u);
  EXPECT_EQ(d->state, 3u);
  inner_->answer = 0;
  // Undoing the set-up ends it once the counts agree.
  inner_->countB = 2;
  ASSERT_EQ(sp.TearDown(d_, record), 0u);
  EXPECT_EQ(d->state, 2u);
  EXPECT_EQ(HeapObject__Delete(d_), kWrongState);
  ASSERT_EQ(sink().DetachSource(d_, &source), 0u);
}

TEST_F(OnlyDecoratorTest, SpellingEngineStatesAndResultCounts) {
  auto* d = wrap<SpellEngErrorDecorator>(SpellEngErrorDecorator_Con);
  const SpellEngIface& eng = iface<SpellEngIface>(kSpellEngInterfaceId);
  const uint32_t values[3] = {1, 2, 3};
  // The number of values must equal the length of the text: 3 values fit neither two letters nor
  // four, but do fit "abc" below. A null text with no values is accepted.
  EXPECT_EQ(eng.SetLetterValues(d_, u"ab", values, 3), kInvalid);
  EXPECT_EQ(eng.SetLetterValues(d_, u"abcd", values, 3), kInvalid);
  EXPECT_EQ(eng.SetLetterValues(d_, nullptr, nullptr, 0), 0u);
  EXPECT_EQ(eng.SetLetterValues2(d_, u"abc", values, 3), 0u);
  const DecoPair pair{3, 0};
  EXPECT_EQ(eng.SetParams(d_, &pair, 1), qx::result(0x80003808));
  // Before Begin both Reset and End are refused, each with a word of its own.
  EXPECT_EQ(eng.Reset(d_), kWrongState);
  EXPECT_EQ(eng.End(d_), qx::result(0x80003803));
  const uint8_t record[12] = {};
  ASSERT_EQ(eng.Begin(d_, record), 0u);
  EXPECT_EQ(eng.Begin(d_, record), qx::result(0x80003805));
  EXPECT_EQ(eng.SetLetterValues(d_, u"abc", values, 3), kWrongState);  // only before starting

  // Input moves the engine on even when its checks fail.
  const SpellLetter letters[1] = {{-1, u"a"}};
  const SpellLetterGroup group{1, letters};
  const SpellLetterInput input{1, &group};
  EXPECT_EQ(eng.AddLetters(d_, &input), qx::result(0x80002012));
  EXPECT_EQ(d->state, 3u);
  EXPECT_EQ(eng.SetInitialLetterSeq(d_, u"x"), kWrongState);
  // Reset takes the engine back from state 3, so the next call gets past the state check and is
  // refused for its null text.
  ASSERT_EQ(eng.Reset(d_), 0u);
  EXPECT_EQ(eng.SetInitialLetterSeq(d_, nullptr), qx::result(0x80002006));

  SpellResult* results = nullptr;
  uint32_t count = 0;
  inner_->results = 2;
  // One call with two results, then one with none. The decorator counts calls and not results, and
  // keeps those that brought nothing apart, so both counters stand at 1.
  ASSERT_EQ(eng.GetResult(d_, 0, 1, &results, &count), 0u);
  inner_->results = 0;
  ASSERT_EQ(eng.GetResult(d_, 0, 1, &results, &count), 0u);
  EXPECT_EQ(d->results, 1u);
  EXPECT_EQ(d->emptyResults, 1u);
  EXPECT_EQ(eng.End(d_), qx::result(0x8000380E));
  SpellResult two[2] = {};
  // Two results settle the full answer, and a null list settles the empty one. After that both
  // counters are 0 and a further release is refused.
  ASSERT_EQ(eng.FreeResult(d_, two, 2), 0u);
  ASSERT_EQ(eng.FreeResult(d_, nullptr, 0), 0u);
  EXPECT_EQ(eng.FreeResult(d_, nullptr, 0), kWrongState);  // nothing outstanding
  EXPECT_EQ(HeapObject__Delete(d_), kWrongState);
  // The engine was still begun, which is why the deletion above was refused; ending it frees the
  // way for TearDown.
  ASSERT_EQ(eng.End(d_), 0u);
}

// Two kinds of items and the open sections are counted separately. Each must be back at 0 before
// deletion, and a section has its own refusal word, different from that for an item.
TEST_F(OnlyDecoratorTest, SpellingTreeCountsAndSections) {
  auto* d = wrap<SpellTreeErrorDecorator>(SpellTreeErrorDecorator_Con);
  const SpellTreeIface& t = iface<SpellTreeIface>(kSpellTreeInterfaceId);
  uint32_t a = 0, b = 0;
  const uint32_t item = 1, arrays[2] = {1, 2};
  const uint8_t record[12] = {};
  EXPECT_EQ(t.ReleaseItem(d_, &item), kNothingOut);
  EXPECT_EQ(t.Close(d_, &item), qx::result(0x80003815));
  EXPECT_EQ(t.GetItemEx(d_, 2, 0, 0, &a, &b), kInvalid);
  ASSERT_EQ(t.GetItemEx(d_, 1, 0, 0, &a, &b), 0u);
  ASSERT_EQ(t.GetOtherItem(d_, &a, &b), 0u);
  // Elements and their number must come together; either one without the other is refused.
  EXPECT_EQ(t.SetElements(d_, nullptr, 1), kInvalid);
  EXPECT_EQ(t.SetElements(d_, record, 0), kInvalid);
  // Sections count whatever the tree answers, and shut out methods 4 and 5.
  inner_->answer = 0x80001111;
  EXPECT_EQ(t.Open(d_, &item), 0x80001111u);
  inner_->answer = 0;
  // The depth rose although Open failed, so a caller owes a Close even then.
  EXPECT_EQ(d->depth, 1u);
  EXPECT_EQ(t.SetArrays(d_, arrays, arrays, 2), qx::result(0x80003817));
  EXPECT_EQ(t.SetRecord(d_, record), qx::result(0x80003817));
  // Items can be released while a section is open. Both are returned here, which leaves the
  // section as the one reason for the refused deletion that follows.
  ASSERT_EQ(t.ReleaseItem(d_, &item), 0u);
  ASSERT_EQ(t.ReleaseOtherItem(d_, &item), 0u);
  EXPECT_EQ(HeapObject__Delete(d_), qx::result(0x80003816));
  ASSERT_EQ(t.Close(d_, &item), 0u);
  ASSERT_EQ(t.GetItem(d_, &a, &b), 0u);
  EXPECT_EQ(HeapObject__Delete(d_), qx::result(0x80002112));
  ASSERT_EQ(t.ReleaseItem(d_, &item), 0u);
}

TEST_F(OnlyDecoratorTest, ItemNumbersAndParameterLists) {
  // The checking class has no struct of its own; its constructor fills the plain one.
  wrap<SemResDecorator>(SemResErrorDecorator_Con);
  const SemResIface& sem = iface<SemResIface>(kSemResInterfaceId);
  // Two items with one sub-item each: items 0 and 1 and sub-item 0 are valid, so the pairs (2, 0)
  // and (1, 1) fall just outside and (1, 0) is the last one inside.
  inner_->items = 2;
  inner_->subItems = 1;
  uint32_t x = 0, y = 0;
  EXPECT_EQ(sem.GetValues(d_, 2, 0, &x, &y), kBadIndex);
  EXPECT_EQ(sem.GetValues(d_, 1, 1, &x, &y), kBadIndex);
  EXPECT_EQ(sem.GetValues(d_, 1, 0, &x, &y), 0u);
  EXPECT_EQ(sem.GetTextValue(d_, 0, nullptr, &x), kBadPointer);
  inner_->answer = 0x80001111;  // a failing count counts as none
  // The item number itself was fine before; with the count failing, even 0 is out of range.
  EXPECT_EQ(sem.GetSubCount(d_, 0, &x), kBadIndex);
  drop();

  wrap<ITNCmpDecorator>(ITNCmpErrorDecorator_Con);
  // Clears the entries of the first decorator, which were recorded into the same vector.
  reached();
  const ItnCmpIface& cmp = iface<ItnCmpIface>(kItnCmpInterfaceId);
  DecoPair pairs[1] = {{0, 1}};
  EXPECT_EQ(cmp.GetParams(d_, pairs, 1), 0u);
  EXPECT_EQ(cmp.SetParams2(d_, nullptr, 1), kBadPointer);
  // Only GetParams arrived; SetParams2 was stopped at its null list.
  EXPECT_EQ(reached(), (std::vector<int>{3905}));
}


// Reads the written log back word by word, so the order of the reads is the format itself. A call
// is written as a start record with its inputs and an end record with its result and outputs, each
// value as a name, a type word and the data.
TEST_F(OnlyDecoratorTest, TheSpellingEngineLogTracesItsCalls) {
  auto* d = wrap<AsrSpellEngLogDecorator>(AsrSpellEngLogDecorator_Con);
  fetest::LogCapture capture;
  // The target and the capture are locals and end before TearDown deletes the decorator, so
  // logging has to be stopped within the test.
  decotest::Target target;
  const SpellEngIface& eng = iface<SpellEngIface>(kSpellEngInterfaceId);
  const LogControlIface& control = iface<LogControlIface>(kLogControlInterfaceId);
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, 22), nullptr);  // no target yet
  inner_->answer = 0x80001111;
  EXPECT_EQ(eng.Reset(d_), 0x80001111u);  // off: the inner word, nothing written
  // The third argument is checked: 2 is refused and leaves logging off, 1 is accepted.
  EXPECT_EQ(control.StartLogging(d_, &target.iface, 2), qx::result(0x80003419));
  ASSERT_EQ(control.StartLogging(d_, &target.iface, 1), 0u);
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, 22), &target.iface);
  EXPECT_TRUE(capture.bytes.empty());

  auto expectSelf = [&] {
    EXPECT_EQ(capture.name(), "self");
    EXPECT_EQ(capture.word(), 13u);
    // The handle is logged as the low 32 bits of the decorator's address.
    EXPECT_EQ(capture.word(), uint32_t(reinterpret_cast<uintptr_t>(d)));
  };
  // A failing Reset still writes its handle after the call end.
  EXPECT_EQ(eng.Reset(d_), 0x80001111u);
  // A 0 opens the start record, followed by the method's name and the number of inputs, here just
  // the handle. The 1 further down opens the end record, where the result word stands between the
  // name and the number of outputs.
  EXPECT_EQ(capture.word(), 0u);
  EXPECT_EQ(capture.name(), "AsrSpellEngLogDecorator_Reset");
  EXPECT_EQ(capture.word(), 1u);
  expectSelf();
  EXPECT_EQ(capture.word(), 1u);
  EXPECT_EQ(capture.name(), "AsrSpellEngLogDecorator_Reset");
  EXPECT_EQ(capture.word(), 0x80001111u);
  EXPECT_EQ(capture.word(), 1u);
  expectSelf();
  EXPECT_TRUE(capture.atEnd());

  // Letters go in as counts, values and characters; a spelling result
  // comes out field by field.
  inner_->answer = 0;
  inner_->results = 1;
  const SpellLetter letters[2] = {{5, u"a"}, {6, u"b"}};
  const SpellLetterGroup group{2, letters};
  const SpellLetterInput input{1, &group};
  ASSERT_EQ(eng.AddLetters(d_, &input), 0u);
  EXPECT_EQ(capture.word(), 0u);
  EXPECT_EQ(capture.name(), "AsrSpellEngLogDecorator_AddLetters");
  // Two inputs this time: the handle and the letters.
  EXPECT_EQ(capture.word(), 2u);
  expectSelf();
  EXPECT_EQ(capture.name(), "pInput");
  EXPECT_EQ(capture.word(), 24u);
  // One group, two letters, then 5 as the value of the first letter. Its character follows as two
  // raw bytes, which are skipped.
  for (uint32_t v : {1u, 2u, 5u}) EXPECT_EQ(capture.word(), v);
  capture.read += 2;  // 'a'
  EXPECT_EQ(capture.word(), 6u);
  capture.read += 2;  // 'b'
  capture.bytes.clear();
  // The read position must go back together with the bytes, or the next read would start beyond
  // the new records. The rest of this call's log is thrown away unread.
  capture.read = 0;

  SpellResult* results = nullptr;
  uint32_t count = 0;
  ASSERT_EQ(eng.GetResult(d_, 1, 0, &results, &count), 0u);
  const std::vector<uint8_t> all = capture.bytes;
  // After the call end: bPartial and bReturnStrings without values, then
  // the first result, then the count.
  const std::string afterEnd = "*ppSpellResult";
  auto at = std::search(all.begin(), all.end(), afterEnd.begin(), afterEnd.end());
  // Fatal, because a position computed from a name that was not found would make every read below
  // meaningless.
  ASSERT_NE(at, all.end());
  // Steps back over the 4-byte word in front of the characters, which is where name() starts to
  // read.
  capture.read = size_t(at - all.begin()) - 4;
  EXPECT_EQ(capture.name(), afterEnd);
  EXPECT_EQ(capture.word(), 25u);
  EXPECT_EQ(capture.word(), 1u);  // the text: a wide string of 6 bytes
  EXPECT_EQ(capture.word(), 6u);
  capture.read += 6;
  for (uint32_t v : {1u, 2u, 3u}) EXPECT_EQ(capture.word(), v);
  capture.read += 2;  // the 16-bit field
  EXPECT_EQ(capture.word(), 5u);
  capture.read += 2;
  EXPECT_EQ(capture.name(), "pulNbrOfResults");
  EXPECT_EQ(capture.word(), 8u);
  EXPECT_EQ(capture.word(), 1u);
  EXPECT_TRUE(capture.atEnd());

  ASSERT_EQ(control.StopLogging(d_), 0u);
  // Once logging stops the decorator no longer hands out the target, just as before it began.
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, 22), nullptr);
}

}  // namespace

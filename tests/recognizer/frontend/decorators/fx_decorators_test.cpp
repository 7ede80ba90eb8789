// The front end's decorators around a front end over fixture language data
// with a recording consumer: the calling order, the parameter values and
// the state images the error decorator accepts, and forwarding.
#include <gtest/gtest.h>

#include <cstring>

#include "recognizer/framework/binblock.h"
#include "recognizer/frontend/decorators/fe_decorators.h"
#include "tests/recognizer/frontend/fxobject/fx_fixture.h"
#include "tools/fixtures/langdata_writer.h"
#include "tests/recognizer/object_heap.h"

namespace {

using fxtest::Recorder;

// Drives an error decorator wrapped around a real front end, and in the last test a plain
// decorator on top of that, checking result codes together with the decorator's own state number.
// A connected consumer adds 1 to the state and an attached source adds 2, so both give 3; Start
// moves 3 to 4 and Stop brings it back to 3. Methods are reached through interface tables fetched
// by id, with the decorator passed as the object. A test that attaches or connects must undo it
// before it ends, because deletion in state 3 is refused and TearDown expects it to succeed.
const QxResult kWrongState = qx::result(0x80002011);
constexpr uint32_t kFrameBytes = 384;

class FxDecoratorTest : public fxtest::FxTest {
 protected:
  void SetUp() override {
    FxTest::SetUp();
    ASSERT_EQ(construct(language()), 0u);
    d_ = static_cast<FxErrorDecorator*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(FxErrorDecorator)));
    ASSERT_EQ(FxErrorDecorator_Con(d_, fx_), 0u);
    // Clearing the pointer keeps the base fixture from deleting the front end a second time after
    // TearDown has deleted the decorator.
    fx_ = nullptr;  // the decorator owns it
  }
  void TearDown() override {
    EXPECT_EQ(HeapObject__Delete(d_), 0u);
    FxTest::TearDown();
  }
  template <class Table>
  const Table& iface(uint32_t id) const {
    // GetInterface answers the address of the object's table pointer, not the table itself, so the
    // result goes through interfaceTable before it is dereferenced.
    return *ooc::interfaceTable<Table>(ooc::apiSlots(d_).GetInterface(d_, id));
  }
  const FxIface& fx() const { return iface<FxIface>(kFxIfaceFx); }
  const DataSinkMethods& sink() const { return iface<DataSinkIface>(kFxIfaceDataSink).sink; }
  const FxConnectIface& direct() const { return iface<FxConnectIface>(kFxIfaceDataSource); }
  const FxConnectIface& jumpback() const { return iface<FxConnectIface>(kFxIfaceFxJumpback); }
  QxResult set(std::vector<FxParam> pairs) { return fx().SetParams(d_, pairs.data(), uint32_t(pairs.size())); }
  // The value starts as 0xDEAD (57005), so a GetParams that succeeds without writing shows up as a
  // wrong number. The signed cast lets a stored uint32_t(-7200) compare equal to -7200.
  int32_t get(uint32_t id) {
    FxParam p{id, 0xDEAD};
    EXPECT_EQ(fx().GetParams(d_, &p, 1), 0u);
    return int32_t(p.value);
  }
  // Source attached and the consumer connected directly: state 3.
  void connect() {
    ASSERT_EQ(sink().AttachSource(d_, &source_), 0u);
    ASSERT_EQ(direct().Connect(d_, &consumer_), 0u);
    ASSERT_EQ(d_->state, 3u);
  }
  // Undoes connect() in reverse order and ends in state 0. It works only from state 3, so a
  // started decorator has to be stopped first.
  void disconnect() {
    ASSERT_EQ(direct().Disconnect(d_), 0u);
    ASSERT_EQ(sink().DetachSource(d_, &source_), 0u);
    ASSERT_EQ(d_->state, 0u);
  }
  // Passes kFrameBytes whatever the vector's size, so the frame must hold at least 192 samples of
  // 16 bits. The returned event tells the caller what this one frame raised.
  FxEvent feed(const std::vector<int16_t>& frame, uint32_t* finished) {
    FxEvent e{};
    uint32_t more = 0;
    EXPECT_EQ(sink().ProcessData(d_, frame.data(), kFrameBytes, finished, &e, &more), 0u);
    return e;
  }

  FxErrorDecorator* d_ = nullptr;
  int source_ = 0;
  std::vector<std::string> log_;
  std::vector<std::vector<uint8_t>> records_;
  Recorder consumer_{false, &log_, &records_};
  Recorder buffer_{true, &log_, &records_};
};

TEST_F(FxDecoratorTest, ParameterValuesOutOfRangeRefuseTheWholeCall) {
  // Read before the failing calls, so that each refusal can be shown to leave both values as they
  // were.
  const int32_t sensitivity = get(kFxSensitivity), threshold = get(kFxAbsoluteThreshold);
  struct Case {
    std::vector<FxParam> pairs;
    QxResult result;
  };
  // The second case puts a valid threshold, -7200, ahead of a pair that is refused: the threshold
  // must still read as before, so a refused call applies no earlier pair either. The case after it
  // is one below that limit and gets the range code instead.
  const Case cases[] = {
      {{{kFxSensitivity, 101}}, qx::result(0x8000200f)},
      {{{kFxAbsoluteThreshold, uint32_t(-7200)}, {16, 0}}, qx::result(0x80003521)},
      {{{kFxAbsoluteThreshold, uint32_t(-7201)}}, qx::result(0x8000200f)},
      {{{kFxForcedWarp, 3}}, qx::result(0x8000200f)},
      {{{kFxTimeoutSilence, 0x80000000u}}, qx::result(0x8000200f)},
      {{{kFxMinSpeech, 9}}, qx::result(0x8000200f)},
      {{{kFxStreamMask, 128}}, qx::result(0x8000200f)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(set(c.pairs), c.result) << c.pairs[0].id;
    EXPECT_EQ(get(kFxSensitivity), sensitivity);
    EXPECT_EQ(get(kFxAbsoluteThreshold), threshold);
  }
  EXPECT_EQ(set({{kFxAbsoluteThreshold, uint32_t(-7200)}, {kFxForcedWarp, 8}}), 0u);
  EXPECT_EQ(get(kFxAbsoluteThreshold), -7200);
  const FxParam none{kFxSensitivity, 101};
  EXPECT_EQ(fx().SetParams(d_, &none, 0), 0u);  // a count of 0 tests no value
  // Every pair of a long call is tested, however many there are.
  std::vector<FxParam> many(70000, FxParam{kFxSensitivity, 50});
  // Only the pair at index 69999 is out of range. A count cut to 16 bits would turn 70000 into
  // 4464 and end the check long before it.
  many.back().value = 101;
  EXPECT_EQ(set(many), qx::result(0x8000200f));
  EXPECT_EQ(get(kFxSensitivity), sensitivity);
  EXPECT_EQ(fx().SetParams(d_, nullptr, 1), qx::result(0x80604006));
}

TEST_F(FxDecoratorTest, TheLevelEstimateNeedsGainControlAndAValue) {
  EXPECT_EQ(fx().SetLevelEstimate(d_, 5), kWrongState);
  connect();
  ASSERT_EQ(set({{kFxAutomaticGainControl, 300}}), 0u);
  // Gain control is on here, so the zero estimate is the only reason left to refuse. Switching the
  // gain to 0 further down gives a different code for an estimate of 5 that was accepted just
  // before.
  EXPECT_EQ(fx().SetLevelEstimate(d_, 0), qx::result(0x80003687));
  EXPECT_EQ(fx().SetLevelEstimate(d_, 5), 0u);
  ASSERT_EQ(set({{kFxAutomaticGainControl, 0}}), 0u);
  EXPECT_EQ(fx().SetLevelEstimate(d_, 5), qx::result(0x80003689));
  disconnect();
}

TEST_F(FxDecoratorTest, ADirectConsumerIsRefusedWhileTheFrontEndJumpsBack) {
  ASSERT_EQ(set({{kFxBOSEnable, 1}, {kFxMaxJumpBack, 150}}), 0u);
  EXPECT_EQ(direct().Connect(d_, &consumer_), qx::result(0x80003417));
  // A refused Connect must leave the state at 0, otherwise the jump-back connection that follows
  // would be refused as well.
  EXPECT_EQ(d_->state, 0u);
  ASSERT_EQ(jumpback().Connect(d_, &buffer_), 0u);
  EXPECT_EQ(d_->state, 1u);
  EXPECT_EQ(direct().Disconnect(d_), kWrongState);  // the consumer is a buffer
  EXPECT_EQ(jumpback().Connect(d_, &buffer_), kWrongState);
  ASSERT_EQ(jumpback().Disconnect(d_), 0u);
  EXPECT_EQ(d_->state, 0u);
  EXPECT_EQ(jumpback().Disconnect(d_), kWrongState);
  // Begin-of-speech detection stays enabled; setting the jump-back length to 0 is enough to let a
  // direct consumer in.
  ASSERT_EQ(set({{kFxMaxJumpBack, 0}}), 0u);
  ASSERT_EQ(direct().Connect(d_, &consumer_), 0u);
  EXPECT_EQ(jumpback().Disconnect(d_), kWrongState);  // the consumer is direct
  ASSERT_EQ(direct().Disconnect(d_), 0u);
}

TEST_F(FxDecoratorTest, FramesAndQueriesFollowTheCallingOrder) {
  EXPECT_EQ(sink().Start(d_), kWrongState);
  uint32_t finished = 0;
  std::vector<int16_t> frame(kFrameBytes / 2, 0);
  FxEvent e{};
  uint32_t more = 0;
  EXPECT_EQ(sink().ProcessData(d_, frame.data(), kFrameBytes, &finished, &e, &more), kWrongState);
  ASSERT_EQ(sink().AttachSource(d_, &source_), 0u);
  EXPECT_EQ(d_->state, 2u);
  EXPECT_EQ(sink().AttachSource(d_, &source_), kWrongState);
  ASSERT_EQ(direct().Connect(d_, &consumer_), 0u);
  EXPECT_EQ(d_->state, 3u);
  int32_t level = 0;
  EXPECT_EQ(fx().GetLevel(d_, &level), kWrongState);
  ASSERT_EQ(sink().Start(d_), 0u);
  EXPECT_EQ(d_->state, 4u);
  EXPECT_EQ(set({{kFxSensitivity, 50}}), kWrongState);
  EXPECT_EQ(fx().Reset(d_), kWrongState);
  // In state 4 the null pointer is what gets reported; the same query in state 3 was refused for
  // its state.
  EXPECT_EQ(fx().GetLevel(d_, nullptr), qx::result(0x80604006));
  EXPECT_EQ(fx().GetLevel(d_, &level), 0u);

  // Loud clipped audio: the signal monitor's event opens GetSignalStatus
  // until the next frame.
  uint32_t status = 0;
  EXPECT_EQ(fx().GetSignalStatus(d_, &status), kWrongState);
  for (size_t i = 0; i < frame.size(); ++i) frame[i] = i % 2 ? 32767 : -32768;
  bool seen = false;
  // The loop ends on the very frame that carries the event, because one more frame could close
  // GetSignalStatus again.
  for (int i = 0; i < 50 && !seen; ++i) seen = (feed(frame, &finished).flags & kFxEventSignalStatus) != 0;
  ASSERT_TRUE(seen);
  EXPECT_EQ(d_->signalEventSeen, 1u);
  ASSERT_EQ(fx().GetSignalStatus(d_, &status), 0u);
  EXPECT_EQ(status, 1u);  // clipping
  std::fill(frame.begin(), frame.end(), int16_t(0));
  feed(frame, &finished);
  // The silent frame may raise an event of its own, so the refusal is expected only when the flag
  // is clear.
  if (!d_->signalEventSeen) {
    EXPECT_EQ(fx().GetSignalStatus(d_, &status), kWrongState);
  }
  uint16_t value = 0;
  if (!d_->levelEventSeen) {
    EXPECT_EQ(fx().GetLevelEventValue(d_, &value), kWrongState);
  }

  ASSERT_EQ(sink().Stop(d_), 0u);
  EXPECT_EQ(d_->state, 3u);
  EXPECT_EQ(d_->signalEventSeen, 0u);
  // The refused deletion leaves the decorator whole: the calls below and TearDown go on using it.
  EXPECT_EQ(HeapObject__Delete(d_), kWrongState);
  // Only the address matters: a source other than the attached one is refused with its own code,
  // and the attached one stays in place.
  int other = 0;
  EXPECT_EQ(sink().DetachSource(d_, &other), qx::result(0x80002007));
  disconnect();
}

TEST_F(FxDecoratorTest, StateImagesOfAnotherKindVersionOrLanguageAreRefused) {
  uint32_t bytes = 0;
  EXPECT_EQ(fx().SaveState(d_, nullptr, nullptr), qx::result(0x80604006));
  // With no buffer, SaveState only reports the size needed; the second call fills a buffer of that
  // size.
  ASSERT_EQ(fx().SaveState(d_, nullptr, &bytes), 0u);
  std::vector<uint8_t> image(bytes);
  ASSERT_EQ(fx().SaveState(d_, image.data(), &bytes), 0u);
  EXPECT_EQ(fx().RestoreState(d_, image.data(), bytes), 0u);
  EXPECT_EQ(fx().RestoreState(d_, nullptr, 0), 0u);

  const char* tag = reinterpret_cast<const char*>(fx().GetLanguageTag(d_));
  ASSERT_NE(tag, nullptr);
  auto names = [](const std::vector<std::string>& texts) {
    std::vector<uint8_t> table;
    for (const std::string& t : texts) {
      // The first call has no destination and returns the entry's length, which sizes the vector;
      // the second writes the entry into it.
      std::vector<uint8_t> entry(BinBlock_WriteStringEntry(kBinBlockNameEntryId, t.c_str(), nullptr));
      BinBlock_WriteStringEntry(kBinBlockNameEntryId, t.c_str(), entry.data());
      table.insert(table.end(), entry.begin(), entry.end());
    }
    return table;
  };
  std::vector<uint8_t> unterminated = names({tag});
  // Four stray bytes after a complete entry make the table unreadable as a list of entries.
  unterminated.resize(unterminated.size() + 4, 'x');
  std::vector<uint8_t> versioned = fixtures::writeBlock(96, {{kBinBlockNameTableId, names({tag}), {}}});
  const uint32_t version2 = 0x20000;
  // Overwrites the four bytes at offset 4 of an otherwise matching block, so the version is the
  // only difference.
  std::memcpy(versioned.data() + 4, &version2, 4);
  struct Case {
    const char* what;
    std::vector<uint8_t> block;
    QxResult result;
  };
  // A block of another kind answers 1, a code apart from both success and the error results. The
  // language case begins with the right tag and adds a second name, so a match on the first name
  // alone is not enough.
  const Case cases[] = {
      {"another kind", fixtures::writeBlock(64, {{kBinBlockNameTableId, names({"x"}), {}}}), 1},
      {"another version", versioned, qx::result(0x80003648)},
      {"another language", fixtures::writeBlock(96, {{kBinBlockNameTableId, names({tag, "XYZ"}), {}}}),
       qx::result(0x8000345b)},
      {"unreadable names", fixtures::writeBlock(96, {{kBinBlockNameTableId, unterminated, {}}}),
       qx::result(0x80002100)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(fx().RestoreState(d_, c.block.data(), uint32_t(c.block.size())), c.result) << c.what;
  }
  // A block of the front end's language reaches the front end, which
  // answers for what it lacks.
  const std::vector<uint8_t> ours = fixtures::writeBlock(96, {{kBinBlockNameTableId, names({tag}), {}}});
  EXPECT_NE(fx().RestoreState(d_, ours.data(), uint32_t(ours.size())), qx::result(0x8000345b));
  EXPECT_NE(fx().RestoreState(d_, ours.data(), 3), 0u);  // too short for a header
}

TEST_F(FxDecoratorTest, ThePlainDecoratorAnswersForTheFrontEnd) {
  void* inner = d_->base.decorator.inner;
  auto* plain = static_cast<FxDecorator*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(FxDecorator)));
  ASSERT_EQ(FxDecorator_Con(plain, d_), 0u);  // decorators stack
  // The innermost object must name the outermost decorator as its outer, even though the new one
  // was built around d_ and not around the front end.
  EXPECT_EQ(ooc::apiSlots(inner).GetOuter(inner), plain);
  EXPECT_EQ(ooc::apiSlots(plain).GetInterface(plain, kFxIfaceFx), &plain->fxIface);
  // Id 4 is not answered by either decorator's own tables; the request passes down to the front
  // end's base interface.
  EXPECT_EQ(ooc::apiSlots(plain).GetInterface(plain, 4), &static_cast<FxObject*>(inner)->asr.baseIface);
  const FxIface& f = *plain->fxIface;
  EXPECT_EQ(f.GetLanguageTag(plain), static_cast<FxObject*>(inner)->fxIface->GetLanguageTag(inner));
  FxParam p{kFxSensitivity, 0};
  EXPECT_EQ(f.GetParams(plain, &p, 1), 0u);
  EXPECT_EQ(plain->sinkIface->sink.Start(plain), kWrongState);  // checked below it
  // The cast serves deletion only. TearDown must start from the outermost decorator, since
  // deleting the inner one would leave the new one around a freed object.
  d_ = reinterpret_cast<FxErrorDecorator*>(plain);  // TearDown deletes the whole chain
}

}  // namespace

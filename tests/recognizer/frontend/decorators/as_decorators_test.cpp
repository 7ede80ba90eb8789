// The audio source's decorators around a buffer audio source with a
// recording sink: the calling order and pointer checks of the error
// decorator, forwarding, and the log records of the logging decorator.
#include <gtest/gtest.h>

#include "recognizer/frontend/decorators/fe_decorators.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tests/recognizer/frontend/decorators/log_capture.h"
#include "tests/recognizer/frontend/recording_sink.h"
#include "tests/recognizer/object_heap.h"

namespace {

using fetest::RecordingSink;

// A frame is 10 samples of 2 bytes each.
constexpr uint32_t kFrameBytes = 20, kFrameSamples = 10, kFrameMs = 12;
// The error decorator's own refusal. The source answers 0x85f02011 for the same mistake, so the
// code tells which of the two objects refused.
const QxResult kWrongState = qx::result(0x80002011);
const QxResult kNull = qx::result(0x80604006);

class AsDecoratorTest : public qtest::FrameworkTest {
 protected:
  void TearDown() override {
    // Stays null in the test that builds its decorators locally and never calls wrap.
    if (decorator_) {
      EXPECT_EQ(HeapObject__Delete(decorator_), 0u);
    }
    // The source is never deleted directly, so a count of zero shows that deleting the decorator
    // deleted the source too.
    EXPECT_EQ(liveBlocks(), 0u);
    FrameworkTest::TearDown();
  }
  BufAsObject* newSource() {
    auto* s = static_cast<BufAsObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(BufAsObject)));
    EXPECT_EQ(BufAsObject_Con(s, nullptr, ResourceHandle{nullptr, 0}, kFrameMs, kFrameSamples), 0u);
    return s;
  }
  // The decorator of the given size around a new source.
  template <class D>
  D* wrap(QxResult (*con)(void*, void*)) {
    // Call this once per test: a second call would overwrite decorator_, and the first chain would
    // then be left undeleted when TearDown counts live blocks.
    source_ = newSource();
    auto* d = static_cast<D*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(D)));
    EXPECT_EQ(con(d, source_), 0u);
    decorator_ = d;
    return d;
  }
  const AudioSourceIface& as() const {
    // The table is asked for through the decorator, so calls made with it enter the decorator and
    // not the source directly.
    return *ooc::interfaceTable<AudioSourceIface>(ooc::apiSlots(decorator_).GetInterface(decorator_, 3));
  }
  const FxConnectIface& data() const {
    return *ooc::interfaceTable<FxConnectIface>(ooc::apiSlots(decorator_).GetInterface(decorator_, 25));
  }
  struct Step {
    QxResult result;
    uint32_t finished, noMore;
    FxEvent event;
  };
  Step advance() {
    // The outputs start at 9, which no test expects, so one that the call fails to write shows up.
    Step s{0, 9, 9, {}};
    s.result = as().Advance(decorator_, &s.event, &s.finished, &s.noMore);
    return s;
  }
  // Valid only when wrap built an AudioSourceErrorDecorator. The tests see 0 before Connect, 1
  // when connected but stopped, 2 when started and in need of data, and 3 while a supplied buffer
  // is unread.
  uint32_t state() const { return static_cast<AudioSourceErrorDecorator*>(decorator_)->state; }

  void* decorator_ = nullptr;
  BufAsObject* source_ = nullptr;
  RecordingSink sink_{kFrameBytes, kFrameSamples};
  // Three whole frames, 60 bytes, so three Advance calls use up one buffer.
  std::vector<uint8_t> frames_ = std::vector<uint8_t>(3 * kFrameBytes, 5);
};

TEST_F(AsDecoratorTest, TheErrorDecoratorKeepsTheSourcesCallingOrder) {
  wrap<AudioSourceErrorDecorator>(AudioSourceErrorDecorator_Con);
  EXPECT_EQ(as().Start(decorator_), kWrongState);
  EXPECT_EQ(advance().result, kWrongState);
  EXPECT_EQ(data().Disconnect(decorator_), kWrongState);
  ASSERT_EQ(data().Connect(decorator_, &sink_), 0u);
  EXPECT_EQ(state(), 1u);
  EXPECT_EQ(data().Connect(decorator_, &sink_), kWrongState);
  ASSERT_EQ(as().Start(decorator_), 0u);
  EXPECT_EQ(state(), 2u);
  const FxParam maxLength{0, 5000};
  EXPECT_EQ(as().SetParams(decorator_, &maxLength, 1), kWrongState);  // only while stopped

  ASSERT_EQ(as().SupplyData(decorator_, frames_.data(), uint32_t(frames_.size())), 0u);
  EXPECT_EQ(state(), 3u);
  // The buffer just supplied has not been read yet, so a second one is refused until the Advance
  // calls bring the state back to 2.
  EXPECT_EQ(as().SupplyData(decorator_, frames_.data(), uint32_t(frames_.size())), kWrongState);
  for (int i = 0; i < 3; ++i) {
    const Step s = advance();
    ASSERT_EQ(s.result, 0u);
    // The report comes with the third frame itself; no extra call is needed to learn that the 60
    // bytes are gone.
    EXPECT_EQ(s.noMore, i == 2 ? 1u : 0u);
  }
  EXPECT_EQ(state(), 2u);
  EXPECT_EQ(sink_.frames.size(), 3u);
  ASSERT_EQ(as().SupplyData(decorator_, frames_.data(), uint32_t(frames_.size())), 0u);

  // A frame that finishes the sink ends the utterance: stopped again.
  sink_.finishAfter = 4;
  // Three frames came from the first buffer, so this one is the fourth and finishes the sink. Two
  // frames of the second buffer are still unread, yet noMore is set and the state returns to 1.
  const Step s = advance();
  EXPECT_EQ(s.finished, 1u);
  EXPECT_EQ(s.noMore, 1u);
  EXPECT_EQ(state(), 1u);

  // Deleting the chain while connected is refused and keeps both objects.
  EXPECT_EQ(HeapObject__Delete(decorator_), kWrongState);
  EXPECT_EQ(ooc::apiSlots(source_).GetOuter(source_), decorator_);
  // Must come before TearDown, whose delete would otherwise be refused as above.
  ASSERT_EQ(data().Disconnect(decorator_), 0u);
  EXPECT_EQ(state(), 0u);
  EXPECT_TRUE(sink_.logged("Detach"));
}

TEST_F(AsDecoratorTest, TheErrorDecoratorTestsPointersAndCountsBeforeForwarding) {
  wrap<AudioSourceErrorDecorator>(AudioSourceErrorDecorator_Con);
  FxParam pairs[1] = {{0, 0}};
  // A count of zero is refused even though the array pointer is valid, and with a different code
  // from a null pointer.
  EXPECT_EQ(as().GetParams(decorator_, pairs, 0), qx::result(0x80002007));
  EXPECT_EQ(as().SetParams(decorator_, pairs, 0), qx::result(0x80002007));
  EXPECT_EQ(as().GetParams(decorator_, nullptr, 1), kNull);
  EXPECT_EQ(as().IsStopped(decorator_, nullptr), kNull);
  EXPECT_EQ(data().Connect(decorator_, nullptr), kNull);
  // A refused Connect must not count as connected, or the real Connect below would be out of
  // order.
  EXPECT_EQ(state(), 0u);
  ASSERT_EQ(as().GetParams(decorator_, pairs, 1), 0u);
  // Seven is neither answer, so the 1 below must have been written by the call. A source that was
  // never connected counts as stopped.
  uint32_t stopped = 7;
  ASSERT_EQ(as().IsStopped(decorator_, &stopped), 0u);
  EXPECT_EQ(stopped, 1u);

  ASSERT_EQ(data().Connect(decorator_, &sink_), 0u);
  ASSERT_EQ(as().Start(decorator_), 0u);
  FxEvent event{};
  uint32_t finished = 0, noMore = 0;
  struct Case {
    const char* what;
    FxEvent* event;
    uint32_t* finished;
    uint32_t* noMore;
  };
  // One pointer is null at a time and the other two are valid, so no check can hide behind
  // another.
  for (const Case& c : {Case{"event", nullptr, &finished, &noMore}, Case{"finished", &event, nullptr, &noMore},
                        Case{"no more data", &event, &finished, nullptr}}) {
    EXPECT_EQ(as().Advance(decorator_, c.event, c.finished, c.noMore), kNull) << c.what;
  }
  EXPECT_EQ(as().SupplyData(decorator_, nullptr, 4), kNull);
  EXPECT_EQ(as().Control(decorator_, nullptr), kNull);
  // The refused calls leave the state alone. In particular, the null buffer must not move it to 3,
  // which would block the next real SupplyData.
  EXPECT_EQ(state(), 2u);
  EXPECT_EQ(sink_.frames.size(), 0u);
  const AsControl offset{kAsControlFrameOffset, 7};
  ASSERT_EQ(as().Control(decorator_, &offset), 0u);
  EXPECT_TRUE(sink_.logged("Offset 7"));
  ASSERT_EQ(as().NoMoreData(decorator_), 0u);
  ASSERT_EQ(as().Break(decorator_), 0u);
  EXPECT_EQ(state(), 1u);
  ASSERT_EQ(data().Disconnect(decorator_), 0u);
}

TEST_F(AsDecoratorTest, ThePlainDecoratorForwardsAndAnswersForTheSource) {
  auto* d = wrap<AudioSourceDecorator>(AudioSourceDecorator_Con);
  // The source names the decorator as its outer object, while the decorator, being outermost,
  // names itself.
  EXPECT_EQ(ooc::apiSlots(source_).GetOuter(source_), decorator_);
  EXPECT_EQ(ooc::apiSlots(d).GetOuter(d), decorator_);
  // Ids 3 and 25 are answered with the decorator's own tables so that calls pass through it. Id 4
  // is handed on to the source, and an id that neither knows gives null.
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, 3), &d->audioIface);
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, 25), &d->dataIface);
  // The base interface is the source's own.
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, 4), &source_->as.asr.baseIface);
  EXPECT_EQ(ooc::apiSlots(d).GetInterface(d, 99), nullptr);
  // Nothing checked: Start before Connect reaches the source, which refuses.
  EXPECT_EQ(as().Start(d), qx::result(0x85f02011));
  ASSERT_EQ(data().Connect(d, &sink_), 0u);
  ASSERT_EQ(as().Start(d), 0u);
  ASSERT_EQ(as().SupplyData(d, frames_.data(), kFrameBytes), 0u);
  EXPECT_EQ(advance().result, 0u);
  EXPECT_EQ(sink_.frames.size(), 1u);
  uint32_t bytes = 0;
  EXPECT_EQ(as().GetFrameBytes(d, &bytes), 0u);
  EXPECT_EQ(bytes, kFrameBytes);
  ASSERT_EQ(as().Break(d), 0u);
  ASSERT_EQ(data().Disconnect(d), 0u);
}

// The recording sink stands in as the inner object because it lacks the interfaces these
// constructors ask for.
TEST_F(AsDecoratorTest, AnObjectWithoutTheInterfacesIsRefusedAndLeftAsItWas) {
  using Con = QxResult (*)(void*, void*);
  struct Case {
    const char* what;
    Con con;
    size_t size;
  };
  const Case cases[] = {{"plain", AudioSourceDecorator_Con, sizeof(AudioSourceDecorator)},
                        {"error", AudioSourceErrorDecorator_Con, sizeof(AudioSourceErrorDecorator)},
                        {"log", AudioSourceLogDecorator_Con, sizeof(AudioSourceLogDecorator)},
                        {"front end", FxDecorator_Con, sizeof(FxErrorDecorator)},
                        {"buffer", JumpbackBufErrorDecorator_Con, sizeof(JumpbackBufErrorDecorator)}};
  for (const Case& c : cases) {
    void* d = HeapObject__Alloc(qtest::objectHeap(), c.size);
    EXPECT_EQ(c.con(d, &sink_), qx::result(0x80002007)) << c.what;
    // The sink is still its own outer object, so the failed constructor did not attach itself
    // before refusing.
    EXPECT_EQ(sink_.api.outer, &sink_) << c.what;
    EXPECT_EQ(HeapObject__Delete(d), 0u) << c.what;  // leaves the sink alone
    d = HeapObject__Alloc(qtest::objectHeap(), c.size);
    // A null inner object has its own code, and the block must again be deletable after the
    // failure.
    EXPECT_EQ(c.con(d, nullptr), qx::result(0x80002006)) << c.what;
    EXPECT_EQ(HeapObject__Delete(d), 0u) << c.what;
  }
}

// A logger of the test's own: its seventh method names the destination.
struct Logger {
  // StartLogging is given the address of this field, and the table carries the field's offset in
  // the object as its last entry.
  const LoggerIface* iface;
  // Fixed numbers that the capture can recognise; the object argument is not used.
  static LogDestination destination(void*) { return {0x1111, 0x2222}; }
  static const LoggerIface kTable;
};
const LoggerIface Logger::kTable = {{}, &Logger::destination, offsetof(Logger, iface)};

class AsLogTest : public AsDecoratorTest {
 protected:
  void SetUp() override {
    AsDecoratorTest::SetUp();
    // A typed copy of decorator_, not a second owner: the inherited TearDown deletes the object.
    log_ = wrap<AudioSourceLogDecorator>(AudioSourceLogDecorator_Con);
  }
  const LogControlIface& control() const {
    return *ooc::interfaceTable<LogControlIface>(ooc::apiSlots(log_).GetInterface(log_, kLogControlInterfaceId));
  }
  // The next records: a call begin or end, or a parameter's name and type.
  void expectBegin(const std::string& name, uint32_t records) {
    // Each read moves the capture's cursor on, so the expect helpers must be called in the order
    // in which the records were written. A begin record is the word 0, the name and the parameter
    // count.
    EXPECT_EQ(capture_.word(), 0u);
    EXPECT_EQ(capture_.name(), name);
    EXPECT_EQ(capture_.word(), records);
  }
  void expectEnd(const std::string& name, QxResult result, uint32_t records) {
    // An end record is the word 1, the name, the result and the parameter count.
    EXPECT_EQ(capture_.word(), 1u);
    EXPECT_EQ(capture_.name(), name);
    EXPECT_EQ(capture_.word(), result);
    EXPECT_EQ(capture_.word(), records);
  }
  void expectParam(const std::string& name, uint32_t type) {
    EXPECT_EQ(capture_.name(), name);
    EXPECT_EQ(capture_.word(), type);
  }
  void expectHandle() {
    expectParam("PAudioSourceLogDecorator", 13);
    // The handle is logged as a 32-bit word, so the address is cut to its low half where pointers
    // are wider.
    EXPECT_EQ(capture_.word(), uint32_t(reinterpret_cast<uintptr_t>(log_)));
  }

  AudioSourceLogDecorator* log_ = nullptr;
  Logger logger_{&Logger::kTable};
  fetest::LogCapture capture_;
};

TEST_F(AsLogTest, LoggingRunsOnlyBetweenStartAndStopWithVersionOne) {
  EXPECT_EQ(control().StartLogging(log_, &logger_.iface, 2), qx::result(0x80003419));
  EXPECT_EQ(control().StartLogging(log_, nullptr, 1), qx::result(0x80002006));
  // Neither the unknown version nor the null logger may leave logging half switched on.
  EXPECT_EQ(log_->logging, 0u);
  ASSERT_EQ(data().Connect(log_, &sink_), 0u);
  ASSERT_EQ(as().Start(log_), 0u);
  // Connect and Start ran before StartLogging, so they leave no bytes.
  EXPECT_TRUE(capture_.bytes.empty());

  ASSERT_EQ(control().StartLogging(log_, &logger_.iface, 1), 0u);
  ASSERT_EQ(as().Break(log_), 0u);
  // These are the two values from Logger::destination, which shows that the decorator asked the
  // logger where to write.
  EXPECT_EQ(capture_.writer, 0x1111u);
  EXPECT_EQ(capture_.target, 0x2222u);
  expectBegin("AudioSourceLogDecorator_Break", 1);
  expectHandle();
  expectEnd("AudioSourceLogDecorator_Break", 0, 1);
  expectHandle();
  EXPECT_TRUE(capture_.atEnd());

  ASSERT_EQ(control().StopLogging(log_), 0u);
  ASSERT_EQ(as().Start(log_), 0u);
  EXPECT_TRUE(capture_.atEnd());
  EXPECT_EQ(log_->logger, nullptr);
  ASSERT_EQ(as().Break(log_), 0u);
  ASSERT_EQ(data().Disconnect(log_), 0u);
}

TEST_F(AsLogTest, ADataCallAndAnAdvanceAreWrittenWithTheirParameters) {
  ASSERT_EQ(data().Connect(log_, &sink_), 0u);
  ASSERT_EQ(control().StartLogging(log_, &logger_.iface, 1), 0u);
  // An Advance the source refuses: the call and its four parameters before,
  // the call end with the failure, nothing after.
  Step s = advance();
  // This is the source's code, not the error decorator's: the logging decorator passes the call on
  // without checking the order itself.
  EXPECT_EQ(s.result, qx::result(0x85f02011));
  expectBegin("AudioSourceLogDecorator_Advance", 4);
  expectHandle();
  // On entry the outputs have no content yet, so they are written as a name with type 0 and no
  // value.
  expectParam("pEvent", 0);
  expectParam("peFinished", 0);
  expectParam("pbNoMoreData", 0);
  // The end record still announces four parameters, although none follow a failed call.
  expectEnd("AudioSourceLogDecorator_Advance", qx::result(0x85f02011), 4);
  EXPECT_TRUE(capture_.atEnd());

  ASSERT_EQ(as().Start(log_), 0u);
  // Skips the records of Start, which this test does not examine.
  capture_.read = capture_.bytes.size();
  ASSERT_EQ(as().SupplyData(log_, frames_.data(), kFrameBytes), 0u);
  expectBegin("AudioSourceLogDecorator_SupplyData", 3);
  expectHandle();
  expectParam("pBuffer", 15);
  // A buffer is logged as its byte length followed by the bytes themselves, which the next line
  // steps over.
  EXPECT_EQ(capture_.word(), kFrameBytes);
  capture_.read += kFrameBytes;
  expectParam("ulSize", 8);
  EXPECT_EQ(capture_.word(), kFrameBytes);
  expectEnd("AudioSourceLogDecorator_SupplyData", 0, 3);
  expectHandle();
  // Inputs are not repeated after the call; they appear again by name with type 0.
  expectParam("pBuffer", 0);
  expectParam("ulSize", 0);
  EXPECT_TRUE(capture_.atEnd());

  sink_.flagsAt[1] = kFxEventSpeechBegin;
  s = advance();
  ASSERT_EQ(s.result, 0u);
  expectBegin("AudioSourceLogDecorator_Advance", 4);
  expectHandle();
  expectParam("pEvent", 0);
  expectParam("peFinished", 0);
  expectParam("pbNoMoreData", 0);
  expectEnd("AudioSourceLogDecorator_Advance", 0, 4);
  expectHandle();
  // On success the outputs carry values: the event gives its flags and position, and the other two
  // a word each.
  expectParam("pEvent", kLogEvent);
  EXPECT_EQ(capture_.word(), uint32_t(kFxEventSpeechBegin));
  EXPECT_EQ(capture_.word(), s.event.position);
  expectParam("peFinished", 18);
  EXPECT_EQ(capture_.word(), 0u);
  expectParam("pbNoMoreData", 18);
  // The buffer held a single frame, so this call already used it up.
  EXPECT_EQ(capture_.word(), 1u);
  EXPECT_TRUE(capture_.atEnd());

  // A refused write ends the call before the source is reached.
  const size_t frames = sink_.frames.size();
  // Supplies a frame first, so an Advance that did reach the source would add one to the sink and
  // be noticed.
  ASSERT_EQ(as().SupplyData(log_, frames_.data(), kFrameBytes), 0u);
  // Restarts the count, so that the refusal hits the second write of the next call.
  capture_.writes = 0;
  capture_.refuse = 2;
  EXPECT_EQ(advance().result, 0x80002000u);
  EXPECT_EQ(sink_.frames.size(), frames);
  capture_.refuse = 0;
  ASSERT_EQ(as().Break(log_), 0u);
  ASSERT_EQ(data().Disconnect(log_), 0u);
}

TEST(LogEventRecordTest, AnEventIsItsNameTypeFlagsAndPosition) {
  fetest::LogCapture capture;
  // The third field is a pointer and is left out of the record: after flags 2 and position 480 the
  // capture is at its end.
  const FxEvent e{2, 480, &capture};
  ASSERT_EQ(logrec_WriteEvent(1, 2, "ev", &e), 0u);
  EXPECT_EQ(capture.name(), "ev");
  EXPECT_EQ(capture.word(), 21u);
  EXPECT_EQ(capture.word(), 2u);
  EXPECT_EQ(capture.word(), 480u);
  EXPECT_TRUE(capture.atEnd());
  ASSERT_EQ(logrec_WriteEvent(1, 2, "ev", nullptr), 0u);
  EXPECT_EQ(capture.name(), "ev");
  // A null event is written with its own type, 19 in place of 21, and no words after it.
  EXPECT_EQ(capture.word(), 19u);
  EXPECT_TRUE(capture.atEnd());
  capture.writes = 0;
  capture.refuse = 3;  // the type word
  const size_t before = capture.bytes.size();
  EXPECT_EQ(logrec_WriteEvent(1, 2, "ev", &e), 0x80002000u);
  // The name's length takes 4 bytes and its text 2. Both were accepted before the refusal and stay
  // in the log, so a failed record is not rolled back.
  EXPECT_EQ(capture.bytes.size(), before + 4 + 2);
}

}  // namespace

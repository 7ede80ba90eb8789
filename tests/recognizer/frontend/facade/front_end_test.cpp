// The front-end facade over fixture language data: PCM made in the test goes
// in through the facade's AudioSource, feature frames come out at a
// recording sink connected as the recognizer; the byte counts, the calling
// order end to end, refusals out of order, and construction under
// allocation failure.
#include <cmath>

#include "platform/plat_faults.h"
#include "recognizer/frontend/facade/front_end.h"
#include "runtime/qx_edition.h"
#include "tests/recognizer/frontend/fxobject/fx_fixture.h"
#include "tests/recognizer/frontend/recording_sink.h"
#include "tests/recognizer/object_heap.h"
#include "tests/recognizer/test_api_class.h"

namespace {

using fetest::RecordingSink;

constexpr uint32_t kFrameSamples = 192;

// An audio source of the test's own, on the shared heap like a real one (the
// facade deletes it): each Advance answers the next scripted event and result.
struct ScriptedSource {
#if QX_EDITION_CE5
  // The CE 5 class answers its getter positions; its tables are the
  // source's own.
  using Class = ApiObjectClass;
  using DataTable = AsDataSourceIface;
#else
  using DataTable = FxConnectIface;
  struct Class {
    ClassDescriptor desc;
    HeapObjectSlots heap;
    ApiObjectSlots api;
    AudioSourceIface audio;
    FxConnectIface data;
  };
#endif
  struct Step {
    uint32_t flags;
    QxResult result;
  };
  ApiObject api;
  const AudioSourceIface* audioIface;
  const DataTable* dataIface;
  const Step* script;
  size_t next;

  static ScriptedSource* of(void* o) { return static_cast<ScriptedSource*>(o); }
  static QxResult ok(void*) { return 0; }
  static QxResult Supply(void*, const void*, uint32_t) { return 0; }
  static QxResult Advance(void* o, FxEvent* e, uint32_t* finished, uint32_t* noMore) {
    const Step& step = of(o)->script[of(o)->next++];
    *e = FxEvent{step.flags, 0, nullptr};
    *finished = 0;
    *noMore = 1;
    return step.result;
  }
  static QxResult Stopped(void*, uint32_t* v) { return *v = 1, 0; }
  static QxResult Bytes(void*, uint32_t* v) { return *v = 0, 0; }
  static QxResult Get(void*, FxParam*, uint32_t) { return 0; }
  static QxResult Set(void*, const FxParam*, uint32_t) { return 0; }
  static QxResult Ctl(void*, const AsControl*) { return 0; }
  static QxResult Connect(void*, void*) { return 0; }
  static void* GetInterface(void* o, uint32_t id) {
    if (id == kAsIfaceAudioSource) return &of(o)->audioIface;
    if (id == kFxIfaceDataSource) return &of(o)->dataIface;
    return nullptr;
  }
  static const AudioSourceIface& audioTable() {
    static const AudioSourceIface t = [] {
      AudioSourceIface i{};
      i.Start = ok;
      i.Break = ok;
      i.SupplyData = Supply;
      i.NoMoreData = ok;
      i.Advance = Advance;
      i.IsStopped = Stopped;
      i.GetFrameBytes = Bytes;
      i.GetParams = Get;
      i.SetParams = Set;
      i.Control = Ctl;
      i.offset = offsetof(ScriptedSource, audioIface);
      return i;
    }();
    return t;
  }
  static const DataTable& dataTable() {
    static const DataTable t = [] {
      DataTable i{};
      i.Connect = Connect;
      i.Disconnect = ok;
      i.offset = offsetof(ScriptedSource, dataIface);
      return i;
    }();
    return t;
  }
#if QX_EDITION_CE5
  static void* AudioGetter(void* o) { return GetInterface(o, kAsIfaceAudioSource); }
  static void* DataGetter(void* o) { return GetInterface(o, kFxIfaceDataSource); }
  static const Class& classOf() {
    static const Class c = qtest::testApiClass(
        sizeof(ScriptedSource), "ScriptedSource",
        {{ooc5::kAudioSourcePosition, AudioGetter}, {ooc5::kDataSourcePosition, DataGetter}});
    return c;
  }
#else
  static const Class& classOf() {
    static const Class c = {{sizeof(ScriptedSource), &ApiObject_Class.desc, "ScriptedSource"},
                            ooc::kHeapObjectSlots,
                            {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter,
                             GetInterface},
                            audioTable(),
                            dataTable()};
    return c;
  }
#endif

  static ScriptedSource* create(const Step* script) {
    auto* s = static_cast<ScriptedSource*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(ScriptedSource)));
    ApiObject_Con(s);
    ooc::setClass(s, &classOf());
    s->api.outer = s;
    s->audioIface = &audioTable();
    s->dataIface = &dataTable();
    s->script = script;
    s->next = 0;
    return s;
  }
};

class FrontEndTest : public fxtest::FxTest {
 protected:
  void TearDown() override {
    if (fe_) {
      EXPECT_EQ(HeapObject__Delete(fe_), 0u);
    }
    fe_ = nullptr;
    FxTest::TearDown();
  }
  BufAsObject* newSource() {
    auto* s = static_cast<BufAsObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(BufAsObject)));
    EXPECT_EQ(BufAsObject_Con(s, nullptr, ResourceHandle{nullptr, 0}, 12, kFrameSamples), 0u);
    return s;
  }
  QxResult build(void* source) {
    fe_ = static_cast<FrontEnd*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(FrontEnd)));
    return FrontEnd_Con(fe_, nullptr, ResourceHandle{nullptr, 0}, source, lng_);
  }
  void buildConnected() {
    language();
    ASSERT_EQ(build(newSource()), 0u);
    ASSERT_EQ(fe_->dataIface->Connect(fe_, &recognizer), 0u);
  }
  const AudioSourceIface& as() const { return *fe_->audioIface; }
  const FrontEndClass& cls() const { return *ooc::classAs<FrontEndClass>(fe_); }
  // Frames of a tone of the amplitude over a little noise, as bytes.
  void append(std::vector<int16_t>* pcm, uint32_t frames, double amplitude) {
    for (uint32_t i = 0; i < frames * kFrameSamples; ++i) {
      noise_ = noise_ * 1103515245u + 12345u;
      const double n = double(int32_t(noise_ >> 16) % 61 - 30);
      pcm->push_back(int16_t(amplitude * std::sin(6.283185307 * 700.0 * t_++ / 16000.0) + n));
    }
  }
  // Supplies the bytes in pieces of `piece` and advances through each; stops
  // at a finish code, which it answers.
  uint32_t feed(const uint8_t* bytes, uint32_t size, uint32_t piece) {
    for (uint32_t at = 0; at < size; at += piece) {
      const uint32_t n = std::min(piece, size - at);
      EXPECT_EQ(as().SupplyData(fe_, bytes + at, n), 0u);
      for (int calls = 0; calls < 1000; ++calls) {
        uint32_t finished = 0, noMore = 0;
        FxEvent e{};
        EXPECT_EQ(as().Advance(fe_, &e, &finished, &noMore), 0u);
        if (e.flags) {
          events.push_back(e.flags);
          droppedAt.push_back(dropped());
        }
        if (finished) return finished;
        if (noMore) break;
      }
    }
    return 0;
  }
  uint32_t kept() const { return fe_->keptBytes; }
#if QX_EDITION_CE5
  uint32_t dropped() { return cls().own.data.GetDiscardedBytes(fe_); }
  uint32_t total() { return cls().own.data.GetTotalBytes(fe_); }
  void* sourceExtension() { return cls().own.data.GetSourceExtension(fe_); }
#else
  uint32_t dropped() { return cls().GetDiscardedBytes(fe_); }
  uint32_t total() { return cls().GetTotalBytes(fe_); }
  void* sourceExtension() { return cls().GetSourceExtension(fe_); }
#endif

  FrontEnd* fe_ = nullptr;
  RecordingSink recognizer;
  std::vector<uint32_t> events;
  std::vector<uint32_t> droppedAt;  // the dropped count after each event
  uint32_t noise_ = 1, t_ = 0;
};

TEST_F(FrontEndTest, OutsideSpeechOnlyTheLastAudioWindowIsKept) {
  buildConnected();
  EXPECT_EQ(fe_->audioWindow, 6400u);
  EXPECT_EQ(sourceExtension(), nullptr);
  ASSERT_EQ(as().Start(fe_), 0u);
  std::vector<uint8_t> pcm(10000, 0);
  // Pieces that are not whole frames of 384 bytes.
  EXPECT_EQ(feed(pcm.data(), uint32_t(pcm.size()), 333), 0u);
  for (uint32_t flags : events) EXPECT_FALSE(flags & kFxEventSpeechOnset);
  EXPECT_EQ(kept(), 6400u);
  EXPECT_EQ(dropped(), 3600u);
  EXPECT_EQ(total(), 10000u);
  // Start resets the counts.
  ASSERT_EQ(as().Break(fe_), 0u);
  ASSERT_EQ(as().Start(fe_), 0u);
  EXPECT_EQ(total(), 0u);
  EXPECT_EQ(dropped(), 0u);
  ASSERT_EQ(as().Break(fe_), 0u);
  ASSERT_EQ(fe_->dataIface->Disconnect(fe_), 0u);
}

TEST_F(FrontEndTest, TheCallingOrderEndToEndReplaysSpeechFromBeforeItsDetection) {
  buildConnected();
  EXPECT_TRUE(recognizer.logged("Attach"));
  const FxParam fxParams[] = {{kFxBOSEnable, 1}, {kFxTrailingSilenceDetectionMode, 1}};
  ASSERT_EQ(fe_->fxIface->SetParams(fe_, fxParams, 2), 0u);
  const FxParam limit = {kAsMaxInputLength, 20000};
  ASSERT_EQ(as().SetParams(fe_, &limit, 1), 0u);
  recognizer.finishOnDrain = 2;
  ASSERT_EQ(as().Start(fe_), 0u);
  EXPECT_TRUE(recognizer.logged("Start"));
  std::vector<int16_t> pcm;
  append(&pcm, 120, 0);
  append(&pcm, 100, 8000);
  append(&pcm, 200, 0);
  const auto* bytes = reinterpret_cast<const uint8_t*>(pcm.data());
  const uint32_t size = uint32_t(2 * pcm.size());
  uint32_t finished = feed(bytes, size, 1000);
  // The end of input, unless the recognizer already finished.
  if (!finished) {
    ASSERT_EQ(as().NoMoreData(fe_), 0u);
  }
  for (int calls = 0; calls < 1000 && !finished; ++calls) {
    uint32_t noMore = 0;
    FxEvent e{};
    ASSERT_EQ(as().Advance(fe_, &e, &finished, &noMore), 0u);
  }
  EXPECT_EQ(finished, 2u);  // the recognizer's own finish code
  uint32_t stopped = 0;
  ASSERT_EQ(as().IsStopped(fe_, &stopped), 0u);
  EXPECT_EQ(stopped, 1u);
  // The jump back named the first frame of speech, before the frame at which
  // the end-pointer was sure, and the recognizer got frames from there on.
  uint32_t offset = 0;
  for (const std::string& entry : recognizer.log) {
    if (entry.rfind("Offset ", 0) == 0) offset = uint32_t(std::stoul(entry.substr(7)));
  }
  EXPECT_GT(offset, 100u);
  EXPECT_LT(offset, 125u);
  EXPECT_GE(recognizer.frames.size(), 90u);
  EXPECT_TRUE(recognizer.logged("Notify 1"));
  // From the onset to the end of speech nothing is dropped; after it the
  // trimming resumes from the count reached.
  const auto at = [&](uint32_t flag) {
    size_t i = 0;
    while (i < events.size() && !(events[i] & flag)) ++i;
    return i;
  };
  const size_t onset = at(kFxEventSpeechOnset), end = at(kFxEventSpeechEnd);
  ASSERT_LT(onset, events.size());
  ASSERT_LT(end, events.size());
  EXPECT_LT(onset, end);
  EXPECT_GT(droppedAt[onset], 0u);
  EXPECT_EQ(droppedAt[end - 1], droppedAt[onset]);
  EXPECT_GT(droppedAt[end], droppedAt[onset]);  // the speech end's own call trims
  EXPECT_LE(total(), size);
  EXPECT_EQ(kept(), 6400u);
  EXPECT_EQ(dropped(), total() - 6400u);
  ASSERT_EQ(fe_->dataIface->Disconnect(fe_), 0u);
  EXPECT_EQ(recognizer.log.back(), "Detach");
}

TEST_F(FrontEndTest, TheWindowRuleFollowsTheEventsOfSuccessfulAdvances) {
  language();
  using Step = ScriptedSource::Step;
  const QxResult failure = qx::result(0x85f02100);
  // Before each Advance 4000 bytes are supplied.
  struct Case {
    Step step;
    uint32_t kept, dropped;
  };
  const std::vector<Case> cases = {
      {{0, 0}, 4000, 0},
      {{0, 0}, 6400, 1600},                        // outside speech: the window
      {{kFxEventSpeechOnset, 0}, 10400, 1600},     // the onset stops the trimming
      {{0, failure}, 14400, 1600},                 // a failed Advance changes nothing
      {{kFxEventSpeechEnd, failure}, 18400, 1600},
      {{kFxEventLevel, 0}, 22400, 1600},
      {{kFxEventSpeechEnd, 0}, 6400, 21600},       // resumes from the count reached
      {{kFxEventSpeechOnset | kFxEventBackToSilence, 0}, 6400, 25600},  // back to silence wins
      {{kFxEventSpeechOnset, 0}, 10400, 25600},
      {{kFxEventResultAvailable, 0}, 6400, 33600},
  };
  std::vector<Step> script;
  for (const Case& c : cases) script.push_back(c.step);
  ASSERT_EQ(build(ScriptedSource::create(script.data())), 0u);
  ASSERT_EQ(as().Start(fe_), 0u);
  for (size_t i = 0; i < cases.size(); ++i) {
    ASSERT_EQ(as().SupplyData(fe_, nullptr, 4000), 0u);
    uint32_t finished = 0, noMore = 0;
    FxEvent e{};
    EXPECT_EQ(as().Advance(fe_, &e, &finished, &noMore), cases[i].step.result);
    EXPECT_EQ(kept(), cases[i].kept) << "step " << i;
    EXPECT_EQ(dropped(), cases[i].dropped) << "step " << i;
  }
  EXPECT_EQ(total(), 4000u * cases.size());
}

TEST_F(FrontEndTest, CallsOutOfOrderAreRefusedAndCountNothing) {
  buildConnected();
  uint32_t finished = 7, noMore = 7;
  FxEvent e{};
  const QxResult wrongState = qx::result(0x85f02011);
  EXPECT_EQ(as().Advance(fe_, &e, &finished, &noMore), wrongState);
  EXPECT_EQ(finished, 7u);  // nothing written
  EXPECT_EQ(as().Break(fe_), wrongState);
  EXPECT_EQ(as().NoMoreData(fe_), wrongState);
  std::vector<uint8_t> pcm(700);
  EXPECT_EQ(as().SupplyData(fe_, pcm.data(), 700), 0u);  // counted whatever happens next
  EXPECT_EQ(as().Advance(fe_, &e, &finished, &noMore), wrongState);
  EXPECT_EQ(total(), 700u);
  EXPECT_EQ(kept(), 700u);
  EXPECT_EQ(dropped(), 0u);
  ASSERT_EQ(fe_->dataIface->Disconnect(fe_), 0u);
}

TEST_F(FrontEndTest, ASourceWithoutItsInterfacesStaysTheCallers) {
  language();
  ApiObject bare{};
  ASSERT_EQ(ApiObject_Con(&bare), 0u);
  EXPECT_EQ(build(&bare), qx::result(0x85f02007));
  EXPECT_EQ(fe_->sourceAudio, nullptr);
  EXPECT_EQ(HeapObject__Delete(fe_), 0u);
  fe_ = nullptr;
}

TEST_F(FrontEndTest, ConstructionUnderAllocationFailureLeavesNothingBehind) {
  language();
  const size_t baseline = liveBlocks();
  QxResult r = 1;
  int failures = 0;
  for (int n = 1; n < 400 && r != 0; ++n) {
    BufAsObject* source = newSource();
    fe_ = static_cast<FrontEnd*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(FrontEnd)));
    plat::faults::failAllocation(n);
    r = FrontEnd_Con(fe_, nullptr, ResourceHandle{nullptr, 0}, source, lng_);
    plat::faults::reset();
    if (r != 0) {
      ++failures;
      EXPECT_TRUE((r & 0x1FFF) == (qx::result(0x8760200a) & 0x1FFF)) << std::hex << r << " at " << std::dec << n;
    }
    // The facade owns the source: deleting the facade deletes it, whatever
    // step the construction reached.
    EXPECT_EQ(HeapObject__Delete(fe_), 0u);
    fe_ = nullptr;
    EXPECT_EQ(liveBlocks(), baseline) << "allocation " << n;
  }
  EXPECT_EQ(r, 0u);
  EXPECT_GT(failures, 2);  // the front end's and the buffer's allocations and their insides
}

}  // namespace

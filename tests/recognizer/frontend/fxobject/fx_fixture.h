/*
 * Puts a front end on top of a language object built from fixture data and gives it a consumer
 * whose calls a test can check afterwards. A test calls language() first, which writes the data to
 * block_ and constructs the language object over it, then construct() with that object, and then
 * connects a Recorder. The front end finds the Recorder's method tables through GetInterface;
 * control calls go to a log and data to a list of records, both owned by the test, which must keep
 * them alive as long as the Recorder. TearDown deletes the front end before the language object it
 * was constructed with.
 */
#pragma once
// The front-end object over fixture language data, and a consumer that
// records what the front end calls on it: a direct sink (DataSink) or a
// jump-back buffer (JumpbackBuf).
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <string>
#include <vector>

#include "recognizer/frontend/fxobject/fx_object.h"
#include "tests/recognizer/framework/framework_fixture.h"
#include "tools/fixtures/langdata_frontend_chunks.h"
#include "tests/recognizer/object_heap.h"
#include "tests/recognizer/test_api_class.h"

namespace fxtest {

#if QX_EDITION_CE5
// The CE 5 class answers the getter positions of its interfaces; its tables
// are the recorder's own.
using RecorderClass = ApiObjectClass;
#else
// The order of these members is the order of the initialiser in classOf(), so a change here needs
// the same change there.
struct RecorderClass {
  ClassDescriptor desc;
  HeapObjectSlots heap;
  ApiObjectSlots api;
  DataSinkIface sink;
  JumpbackBufIface buffer;
};
#endif

// A consumer that logs its calls ("Start", "Notify 0", "Data 25", ...) and
// answers ProcessData with the finished code and event it is given.
struct Recorder {
  ApiObject api;
  const DataSinkIface* sinkIface;
  const JumpbackBufIface* bufferIface;
  bool isBuffer;
  std::vector<std::string>* log;
  std::vector<std::vector<uint8_t>>* records;
  uint32_t finishAfter;    // finished code 1 after this many records (0 = never)
  uint32_t finishOnDrain;  // finished code answered to a drain call (0 = none)
  uint32_t capacity;
  // The methods receive the start of the object, not the address of an interface field, so a plain
  // cast is enough.
  static Recorder* of(void* o) { return static_cast<Recorder*>(o); }
  static QxResult note(void* o, std::string s) {
    of(o)->log->push_back(std::move(s));
    return 0;
  }
  static QxResult Start(void* o) { return note(o, "Start"); }
  // A null frame is a drain call and goes to the log. A frame with data goes only to the records,
  // which keeps the log down to control calls, and tests can look at its last entry even after
  // many frames.
  static QxResult ProcessData(void* o, const void* frame, uint32_t bytes, uint32_t* finished, FxEvent* event,
                              uint32_t* more) {
    Recorder* r = of(o);
    *finished = 0;
    *more = 0;
    *event = FxEvent{};
    if (!frame) {
      if (r->finishOnDrain) *finished = r->finishOnDrain;
      return note(o, "Drain");
    }
    r->records->emplace_back(static_cast<const uint8_t*>(frame), static_cast<const uint8_t*>(frame) + bytes);
    // The count is the current size of the test's list, so clearing that list starts it again.
    // With finishAfter 3 the third record is answered with 1, and so are later ones while the list
    // stays that long.
    if (r->finishAfter && r->records->size() >= r->finishAfter) *finished = 1;
    return 0;
  }
  static QxResult Stop(void* o) { return note(o, "Stop"); }
  static QxResult SetFrameOffset(void* o, uint32_t f) { return note(o, "Offset " + std::to_string(f)); }
  static QxResult SetTiming(void* o, uint16_t, uint16_t, uint32_t) { return note(o, "Timing"); }
  static QxResult AttachSource(void* o, void*) { return note(o, "Attach"); }
  static QxResult DetachSource(void* o, void*) { return note(o, "Detach"); }
  static QxResult Notify(void* o, uint32_t code) { return note(o, "Notify " + std::to_string(code)); }
  static QxResult GetFrameFormat(void*, uint32_t*, uint32_t*) { return 0; }
  static QxResult SetCapacity(void* o, uint32_t frames) {
    of(o)->capacity = frames;
    return note(o, "Capacity");
  }
  static QxResult JumpBack(void* o, uint32_t frame) { return note(o, "JumpBack " + std::to_string(frame)); }
  // Hands out the address of the table pointer inside the object. A Recorder that is not a buffer
  // refuses the jump-back interface with null, which lets one class play both kinds of consumer.
  static void* GetInterface(void* o, uint32_t id) {
    Recorder* r = of(o);
    if (id == kFxIfaceDataSink) return &r->sinkIface;
    if (id == kFxIfaceJumpbackBuf && r->isBuffer) return &r->bufferIface;
    return nullptr;
  }
  // The consumer methods in the edition's order (the CE 5 consumer has no
  // SetTiming).
  static DataSinkMethods methods() {
    DataSinkMethods m{};
    m.Start = Start;
    m.ProcessData = ProcessData;
    m.Stop = Stop;
    m.SetFrameOffset = SetFrameOffset;
#if !QX_EDITION_CE5
    m.SetTiming = SetTiming;
#endif
    m.AttachSource = AttachSource;
    m.DetachSource = DetachSource;
    m.Notify = Notify;
    m.GetFrameFormat = GetFrameFormat;
    return m;
  }
  static const DataSinkIface& sinkTable() {
    // Built on the first call and kept until the program ends, so Recorders can hold its address.
    static const DataSinkIface t = [] {
      DataSinkIface i{};
      i.sink = methods();
      // The distance from the start of the Recorder to the field whose address GetInterface
      // returns; subtracting it from that address leads back to the object.
      i.offset = offsetof(Recorder, sinkIface);
      return i;
    }();
    return t;
  }
  static const JumpbackBufIface& bufferTable() {
    static const JumpbackBufIface t = [] {
      JumpbackBufIface i{};
      i.sink = methods();
      i.SetCapacity = SetCapacity;
      i.JumpBack = JumpBack;
      i.offset = offsetof(Recorder, bufferIface);
      return i;
    }();
    return t;
  }
#if QX_EDITION_CE5
  static void* SinkGetter(void* o) { return GetInterface(o, kFxIfaceDataSink); }
  static void* BufferGetter(void* o) { return GetInterface(o, kFxIfaceJumpbackBuf); }
  static const RecorderClass& classOf() {
    static const RecorderClass c =
        qtest::testApiClass(sizeof(Recorder), "Recorder",
                            {{ooc5::kDataSinkPosition, SinkGetter}, {ooc5::kJumpbackBufPosition, BufferGetter}});
    return c;
  }
#else
  static const RecorderClass& classOf() {
    static const RecorderClass c = {{sizeof(Recorder), &ApiObject_Class.desc, "Recorder"},
                                    ooc::kHeapObjectSlots,
                                    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter,
                                     &Recorder::GetInterface},
                                    sinkTable(),
                                    bufferTable()};
    return c;
  }
#endif

  Recorder(bool buffer, std::vector<std::string>* l, std::vector<std::vector<uint8_t>>* r)
      : api{}, sinkIface(&sinkTable()), bufferIface(&bufferTable()), isBuffer(buffer), log(l), records(r),
        finishAfter(0), finishOnDrain(0), capacity(0) {
    ooc::setClass(this, &classOf());
    // The Recorder is part of no larger object, so it is its own outer object.
    api.outer = this;
  }
};

class FxTest : public qtest::FrameworkTest {
 protected:
  void TearDown() override {
    // Null means that the test has already deleted the object and cleared the pointer. The front
    // end goes first because it was constructed over the language object.
    if (fx_) {
      EXPECT_EQ(HeapObject__Delete(fx_), 0u);
    }
    if (lng_) {
      EXPECT_EQ(HeapObject__Delete(lng_), 0u);
    }
    fx_ = nullptr;
    lng_ = nullptr;
    FrameworkTest::TearDown();
  }
  // The language object over fixture data.
  LngObject* language(const fixtures::FrontEndData& data = withFeatureChunks(), uint32_t rate = 16000,
                      const std::string& name = "ENU front end") {
    fixtures::LangDataDesc d = fixtures::frontEndLangData(data, name);
    d.rate = {rate, data.frameShift};
    d.languageCode = "ENU";
    d.transcriptionKind = "Broad";
    // The language object gets a pointer into block_, so the block must stay unchanged for as long
    // as that object is used.
    block_ = fixtures::writeLangData(d);
    if (lng_) HeapObject__Delete(lng_);
    lng_ = static_cast<LngObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(LngObject)));
    EXPECT_EQ(LngObject_Con(lng_, nullptr, ResourceHandle{nullptr, 0}, block_.data(), uint32_t(block_.size())), 0u);
    return lng_;
  }
  // The front end over the language object: the constructor's result.
  QxResult construct(const LngObject* lng) {
    // fx_ is set before the constructor runs, so TearDown also deletes an object whose
    // construction was refused. An earlier front end is overwritten here, not deleted; the caller
    // has to do that first.
    fx_ = static_cast<FxObject*>(HeapObject__Alloc(qtest::objectHeap(), sizeof(FxObject)));
    return FxObject_Con(fx_, nullptr, ResourceHandle{nullptr, 0}, 0, 6, lng);
  }
  static fixtures::FrontEndData withFeatureChunks() { return fixtures::withFeatureChunks(); }
  const FxIface* fx() const { return fx_->fxIface; }
  const DataSinkMethods* sink() const { return &fx_->sinkIface->sink; }

  FxObject* fx_ = nullptr;
  LngObject* lng_ = nullptr;
  std::vector<uint8_t> block_;
};

}  // namespace fxtest

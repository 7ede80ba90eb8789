#pragma once
// A frame consumer of the test's own: it logs every DataSink call ("Start",
// "Notify 4", "Timing 2 1 10", "Drain", ...), keeps the frames it is given
// and answers with what the test arranged: a frame format, a finished code
// after so many frames or on a drain call, event flags or a repeat request
// for chosen frames.
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "recognizer/framework/api_object.h"
#include "recognizer/frontend/fe_data_sink.h"
#include "tests/recognizer/test_api_class.h"

namespace fetest {

// The object head the interface tables address.
struct SinkHead {
  ApiObject api{};
  const DataSinkIface* sinkIface = nullptr;
};

struct RecordingSink : SinkHead {
#if QX_EDITION_CE5
  using Class = ApiObjectClass;
#else
  struct Class {
    ClassDescriptor desc;
    HeapObjectSlots heap;
    ApiObjectSlots api;
    DataSinkIface sink;
  };
#endif

  std::vector<std::string> log;
  std::vector<std::vector<uint8_t>> frames;
  uint32_t frameBytes = 0, samplesPerFrame = 0;
  uint32_t finishAfter = 0;    // finished code 1 with this frame (0 = never)
  uint32_t finishOnDrain = 0;  // finished code answered to a drain call
  std::map<size_t, uint32_t> flagsAt;  // event flags answered to frame n (1-based)
  std::map<size_t, uint32_t> repeatAt;  // repeat requests after frame n
  void* source = nullptr;

  RecordingSink() {
    sinkIface = &sinkTable();
    ooc::setClass(this, &classOf());
    api.outer = this;
  }
  RecordingSink(uint32_t bytes, uint32_t samples) : RecordingSink() {
    frameBytes = bytes;
    samplesPerFrame = samples;
  }
  RecordingSink(const RecordingSink&) = delete;
  RecordingSink& operator=(const RecordingSink&) = delete;

  bool logged(const std::string& entry) const {
    for (const std::string& e : log) {
      if (e == entry) return true;
    }
    return false;
  }

  static RecordingSink* of(void* o) { return static_cast<RecordingSink*>(o); }
  static QxResult note(void* o, const std::string& s) {
    of(o)->log.push_back(s);
    return 0;
  }
  static QxResult Start(void* o) { return note(o, "Start"); }
  static QxResult ProcessData(void* o, const void* frame, uint32_t bytes, uint32_t* finished, FxEvent* event,
                              uint32_t* more) {
    RecordingSink* r = of(o);
    *finished = 0;
    *more = 0;
    *event = FxEvent{};
    if (!frame) {
      *finished = r->finishOnDrain;
      return note(o, "Drain");
    }
    const auto* p = static_cast<const uint8_t*>(frame);
    r->frames.emplace_back(p, p + bytes);
    const size_t n = r->frames.size();
    if (r->flagsAt.count(n)) event->flags = r->flagsAt[n];
    if (r->repeatAt.count(n)) *more = 1;
    if (r->finishAfter && n == r->finishAfter) *finished = 1;
    return 0;
  }
  static QxResult Stop(void* o) { return note(o, "Stop"); }
  static QxResult SetFrameOffset(void* o, uint32_t f) { return note(o, "Offset " + std::to_string(f)); }
  static QxResult SetTiming(void* o, uint16_t a, uint16_t b, uint32_t c) {
    return note(o, "Timing " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c));
  }
  static QxResult AttachSource(void* o, void* source) {
    of(o)->source = source;
    return note(o, "Attach");
  }
  static QxResult DetachSource(void* o, void*) {
    of(o)->source = nullptr;
    return note(o, "Detach");
  }
  static QxResult Notify(void* o, uint32_t code) { return note(o, "Notify " + std::to_string(code)); }
  static QxResult GetFrameFormat(void* o, uint32_t* bytes, uint32_t* samples) {
    *bytes = of(o)->frameBytes;
    *samples = of(o)->samplesPerFrame;
    return 0;
  }
  static void* GetInterface(void* o, uint32_t id) {
    return id == kFxIfaceDataSink ? static_cast<void*>(&of(o)->sinkIface) : nullptr;
  }
  // The DataSink table in the edition's order (the CE 5 consumer has no
  // SetTiming).
  static const DataSinkIface& sinkTable() {
    static const DataSinkIface table = [] {
      DataSinkIface t{};
      t.offset = offsetof(SinkHead, sinkIface);
      DataSinkMethods& m = t.sink;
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
      return t;
    }();
    return table;
  }
#if QX_EDITION_CE5
  // The sink answers its getter position of DataSink and no other.
  static void* SinkGetter(void* o) { return &of(o)->sinkIface; }
  static const Class& classOf() {
    static const Class c =
        qtest::testApiClass(sizeof(RecordingSink), "RecordingSink", {{ooc5::kDataSinkPosition, SinkGetter}});
    return c;
  }
#else
  static const Class& classOf() {
    static const Class c = {{sizeof(RecordingSink), &ApiObject_Class.desc, "RecordingSink"},
                            ooc::kHeapObjectSlots,
                            {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter,
                             &RecordingSink::GetInterface},
                            sinkTable()};
    return c;
  }
#endif
};

}  // namespace fetest

#pragma once
// A frame consumer of the test's own: it logs every DataSink call ("Start",
// "Notify 4", "Timing 2 1 10", "Drain", ...), keeps the frames it is given
// and answers with what the test arranged: a frame format, a finished code
// after so many frames or on a drain call, event flags or a repeat request
// for chosen frames.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "recognizer/framework/api_object.h"
#include "recognizer/frontend/fe_data_sink.h"

namespace fetest {

// The object head the interface tables address.
struct SinkHead {
  ApiObject api{};
  const DataSinkIface* sinkIface = nullptr;
};

struct RecordingSink : SinkHead {
  struct Class {
    ClassDescriptor desc;
    HeapObjectSlots heap;
    ApiObjectSlots api;
    DataSinkIface sink;
  };

  std::vector<std::string> log;
  std::vector<std::vector<uint8_t>> frames;
  uint32_t frameBytes = 0, samplesPerFrame = 0;
  uint32_t finishAfter = 0;    // finished code 1 with this frame (0 = never)
  uint32_t finishOnDrain = 0;  // finished code answered to a drain call
  std::map<size_t, uint32_t> flagsAt;  // event flags answered to frame n (1-based)
  std::map<size_t, uint32_t> repeatAt;  // repeat requests after frame n
  void* source = nullptr;

  RecordingSink() {
    sinkIface = &kClass.sink;
    ooc::setClass(this, &kClass);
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
  static const Class kClass;
};

inline const RecordingSink::Class RecordingSink::kClass = {
    {sizeof(RecordingSink), &ApiObject_Class.desc, "RecordingSink"},
    ooc::kHeapObjectSlots,
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, &RecordingSink::GetInterface},
    {{Start, ProcessData, Stop, SetFrameOffset, SetTiming, AttachSource, DetachSource, Notify, GetFrameFormat},
     offsetof(SinkHead, sinkIface)}};

}  // namespace fetest

#include "bench/api/recognizer_sink.h"

#include <cstddef>

#include "runtime/qx_edition.h"

namespace directroad {

namespace {

constexpr uint32_t kFinishedSpeechEnd = 1;  // the utterance ended at the end of speech
constexpr uint32_t kFinishedDataEnd = 2;    // the utterance ended with the input

}  // namespace

const RecognizerSink::Class RecognizerSink::kClass = {
    {sizeof(RecognizerSink), &ApiObject_Class.desc, "RecognizerSink"},
    ooc::kHeapObjectSlots,
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, &RecognizerSink::GetInterface},
    {{Start, ProcessData, Stop, SetFrameOffset, SetTiming, AttachSource, DetachSource, Notify, GetFrameFormat},
     offsetof(RecognizerSinkHead, sinkIface)}};

RecognizerSink::RecognizerSink(RecognizerInstance* instance) : instance_(instance) {
  sinkIface = &kClass.sink;
  ooc::setClass(this, &kClass);
  api.outer = this;
}

QxResult RecognizerSink::failed(const char* stage, uint32_t status) {
  if (failure_.empty()) failure_ = std::string(stage) + " status " + std::to_string(status);
  return qx::result(status == kAsrOutOfMemory ? 0x85f0200a : 0x85f02100);
}

QxResult RecognizerSink::begin() {
  const uint32_t s = asrspill_Start(instance_);
  if (s != kAsrOk) return failed("Start", s);
  running_ = true;
  ended_ = false;
  finishCode_ = 0;
  frames_ = 0;
  return 0;
}

// Closes the utterance: the end of input runs the second pass. An utterance
// without frames (no speech was found) is only stopped: it has no result.
QxResult RecognizerSink::close() {
  if (!running_ || ended_) return 0;
  const uint32_t s = frames_ ? asrspill_EndOfData(instance_) : asrspill_Stop(instance_);
  ended_ = true;
  running_ = false;
  if (s != kAsrOk) return failed(frames_ ? "EndOfData" : "Stop", s);
  return 0;
}

QxResult RecognizerSink::Start(void* o) {
  RecognizerSink* r = of(o);
  r->failure_.clear();
  return r->begin();
}

QxResult RecognizerSink::ProcessData(void* o, const void* frame, uint32_t bytes, uint32_t* finished, FxEvent* event,
                                     uint32_t* more) {
  RecognizerSink* r = of(o);
  *finished = 0;
  *more = 0;
  *event = FxEvent{};
  event->source = r->api.outer;
  if (!frame) {
    // A drain: a closed utterance ends here with its finished code.
    if (r->ended_ && r->finishCode_) {
      *finished = r->finishCode_;
      event->flags = kFxEventResultAvailable | kFxEventEnd;
      r->finishCode_ = 0;
    }
    return 0;
  }
  if (!r->running_) return 0;  // frames after the end of the utterance are not the recognizer's
  uint32_t flags = 0;
  const uint32_t s = asrspill_ProcessFrames(r->instance_, kAsrInput16000, frame, bytes, &flags);
  if (s != kAsrOk) return r->failed("ProcessFrames", s);
  ++r->frames_;
  if (flags & kAsrFlagEndOfUtterance) {
    // The recognizer found the end of speech itself: its second pass is pending.
    const uint32_t pass = asrspill_SecondPass(r->instance_);
    r->running_ = false;
    r->ended_ = true;
    if (pass != kAsrOk) return r->failed("SecondPass", pass);
    *finished = kFinishedSpeechEnd;
    event->flags = kFxEventResultAvailable | kFxEventEnd | kFxEventFoundEnd;
  }
  return 0;
}

QxResult RecognizerSink::Stop(void* o) {
  RecognizerSink* r = of(o);
  if (r->running_) {
    r->running_ = false;
    const uint32_t s = asrspill_Stop(r->instance_);
    if (s != kAsrOk) return r->failed("Stop", s);
  }
  return 0;
}

// Results carry no time stamps here, so the offset is only checked.
QxResult RecognizerSink::SetFrameOffset(void* o, uint32_t) {
  return of(o)->running_ ? 0 : qx::result(0x85f02011);
}

QxResult RecognizerSink::SetTiming(void* o, uint16_t multiplier, uint16_t divisor, uint32_t) {
  const uint32_t s = asrspill_SetTimeScale(of(o)->instance_, multiplier, divisor);
  return s == kAsrOk ? 0 : of(o)->failed("SetTimeScale", s);
}

QxResult RecognizerSink::AttachSource(void* o, void* source) {
  RecognizerSink* r = of(o);
  if (r->source_) return qx::result(0x85f02011);
  r->source_ = source;
  return 0;
}

QxResult RecognizerSink::DetachSource(void* o, void* source) {
  RecognizerSink* r = of(o);
  if (!r->source_) return qx::result(0x85f02011);
  if (r->source_ != source) return qx::result(0x85f02007);
  r->source_ = nullptr;
  return 0;
}

QxResult RecognizerSink::Notify(void* o, uint32_t code) {
  RecognizerSink* r = of(o);
  switch (code) {
    case kFxNotifySpeechBegin:
    case kFxNotifyEndFound:  // the front end ends the utterance itself (mode 1)
      return 0;
    case kFxNotifySpeechEnd:
    case kFxNotifyEndOfData: {
      const bool open = r->running_;
      const QxResult c = r->close();
      if (open && c == 0) r->finishCode_ = code == kFxNotifySpeechEnd ? kFinishedSpeechEnd : kFinishedDataEnd;
      return c;
    }
    case kFxNotifyBackToSilence:
      if (Stop(o) != 0) return qx::result(0x85f02100);
      return r->begin();
    default:
      return qx::result(0x85f02100);
  }
}

QxResult RecognizerSink::GetFrameFormat(void* o, uint32_t* bytes, uint32_t* samples) {
  RecognizerSink* r = of(o);
  uint32_t ms = 0;
  const uint32_t a = asrspill_GetFrameInfo(r->instance_, kAsrInput16000, bytes, &ms);
  const uint32_t b = asrspill_GetFrameSamples(r->instance_, samples);
  if (a != kAsrOk) return r->failed("GetFrameInfo", a);
  if (b != kAsrOk) return r->failed("GetFrameSamples", b);
  return 0;
}

void* RecognizerSink::GetInterface(void* o, uint32_t id) {
  return id == kFxIfaceDataSink ? static_cast<void*>(&of(o)->sinkIface) : nullptr;
}

}  // namespace directroad

#pragma once
// The direct road's frame consumer: a DataSink (id 7) behind the front-end
// facade's jump-back buffer that hands every feature frame to a low-level
// recognizer instance and reports when the utterance has a result.
//
// The front end detects the begin and the end of speech; the recognizer may
// find the end itself too (its output flag 4), in which case the sink runs
// the pending second pass at once and answers the frame with finished code
// 1, event flags "result available" and "end", and bit 31 of the flags so
// that the front end knows the consumer found the end. End of speech or of
// data told by Notify (1, 4) closes the utterance with asrspill_EndOfData;
// the next drain call answers the finished code. Back to silence (Notify 3)
// restarts the recognition, so the frames of a false start are forgotten.
//
// A failing recognizer call is kept in `failure` with the stage it failed
// in, and answered as 0x85f02100 (0x8000200a when it ran out of memory).
#include <cstdint>
#include <string>

#include "recognizer/engine/asrspill/asrspill.h"
#include "recognizer/framework/api_object.h"
#include "recognizer/frontend/fe_data_sink.h"

namespace directroad {

struct RecognizerSinkHead {
  ApiObject api{};
  const DataSinkIface* sinkIface = nullptr;
};

class RecognizerSink : public RecognizerSinkHead {
 public:
  // The instance must have its data and context; the sink does not own it.
  explicit RecognizerSink(RecognizerInstance* instance);
  RecognizerSink(const RecognizerSink&) = delete;
  RecognizerSink& operator=(const RecognizerSink&) = delete;

  // The object whose DataSink the facade's DataSource Connect takes.
  void* object() { return this; }

  // True once the utterance is closed with frames in it, so that the
  // recognizer has a result to fetch.
  bool resultReady() const { return ended_ && frames_ > 0; }
  // The first recognizer call that failed ("" when none): "ProcessFrames status 2".
  const std::string& failure() const { return failure_; }
  // Frames handed to the recognizer since the last (re)start.
  uint32_t frames() const { return frames_; }

 private:
  struct Class {
    ClassDescriptor desc;
    HeapObjectSlots heap;
    ApiObjectSlots api;
    DataSinkIface sink;
  };
  static const Class kClass;
  static RecognizerSink* of(void* o) { return static_cast<RecognizerSink*>(o); }

  QxResult failed(const char* stage, uint32_t status);
  QxResult begin();
  QxResult close();

  static QxResult Start(void* o);
  static QxResult ProcessData(void* o, const void* frame, uint32_t bytes, uint32_t* finished, FxEvent* event,
                              uint32_t* more);
  static QxResult Stop(void* o);
  static QxResult SetFrameOffset(void* o, uint32_t frame);
  static QxResult SetTiming(void* o, uint16_t multiplier, uint16_t divisor, uint32_t samples);
  static QxResult AttachSource(void* o, void* source);
  static QxResult DetachSource(void* o, void* source);
  static QxResult Notify(void* o, uint32_t code);
  static QxResult GetFrameFormat(void* o, uint32_t* bytes, uint32_t* samples);
  static void* GetInterface(void* o, uint32_t id);

  RecognizerInstance* instance_;
  void* source_ = nullptr;
  bool running_ = false;
  bool ended_ = false;
  uint32_t finishCode_ = 0;  // answered to the next drain call once ended
  uint32_t frames_ = 0;
  std::string failure_;
};

}  // namespace directroad

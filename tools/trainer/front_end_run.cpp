/*
 * Runs the recognizer's front end over whole utterances and collects the records it sends out. The
 * constructor builds a language object, a front end over it and a KeepingSink connected behind it,
 * then saves the adaptation state. run restores that state, makes a first pass when the warp has
 * to be estimated, and makes the pass whose records are kept. Both passes go through feed, which
 * points the sink at a Records object, or at nothing, while the audio goes in. The free functions
 * at the end read the collected bytes as numbers.
 */
#include "tools/trainer/front_end_run.h"

#include <cstddef>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#include "recognizer/api/lng_object.h"
#include "recognizer/framework/api_object.h"
#include "recognizer/framework/ooc_object.h"
#include "recognizer/frontend/fe_data_sink.h"
#include "recognizer/frontend/fxobject/fx_object.h"
#include "recognizer/frontend/graph/fe_graph.h"
#include "recognizer/frontend/warp/fe_warp.h"
#include "runtime/qx_edition.h"

namespace trainer {
namespace {

// The consumer behind the front end: it keeps every record.
struct SinkHead {
  ApiObject api{};
  const DataSinkIface* sinkIface = nullptr;
};

// An object of the framework written by hand: kClass supplies its method tables, and the methods
// are static functions that get the object as a void pointer. `out` decides whether records are
// kept; feed sets it for one pass and clears it afterwards.
struct KeepingSink : SinkHead {
  struct Class {
    ClassDescriptor desc;
    HeapObjectSlots heap;
    ApiObjectSlots api;
    DataSinkIface sink;
  };
  Records* out = nullptr;

  static KeepingSink* of(void* o) { return static_cast<KeepingSink*>(o); }
  static QxResult Nothing(void*) { return 0; }
  static QxResult ProcessData(void* o, const void* frame, uint32_t bytes, uint32_t* finished, FxEvent* event,
                              uint32_t* more) {
    *finished = 0;
    *more = 0;
    *event = FxEvent{};
    Records* r = of(o)->out;
    // Without a frame there is nothing to store, and without `out` this is the warp-estimating
    // pass, whose records are dropped. Both count as success.
    if (!frame || !r) return 0;
    // The first record sets the size for the whole pass. Records::count and the row functions
    // divide by it, so a record of another size has to be an error.
    if (r->bytes == 0) r->bytes = bytes;
    if (bytes != r->bytes) return qx::result(0x85f02007);  // the stream changed under us
    const auto* p = static_cast<const uint8_t*>(frame);
    r->data.insert(r->data.end(), p, p + bytes);
    return 0;
  }
  static QxResult SetFrameOffset(void*, uint32_t) { return 0; }
  static QxResult SetTiming(void*, uint16_t, uint16_t, uint32_t) { return 0; }
  static QxResult Source(void*, void*) { return 0; }
  static QxResult Notify(void*, uint32_t) { return 0; }
  static QxResult GetFrameFormat(void*, uint32_t* bytes, uint32_t* samples) {
    *bytes = 0;
    *samples = 0;
    return 0;
  }
  static void* GetInterface(void* o, uint32_t id) {
    // The caller gets the address of the interface pointer inside the object, not the method table
    // itself.
    return id == kFxIfaceDataSink ? static_cast<void*>(&of(o)->sinkIface) : nullptr;
  }
  static const Class kClass;

  KeepingSink() {
    sinkIface = &kClass.sink;
    ooc::setClass(this, &kClass);
    api.outer = this;
  }
};

const KeepingSink::Class KeepingSink::kClass = {
    {sizeof(KeepingSink), &ApiObject_Class.desc, "KeepingSink"},
    ooc::kHeapObjectSlots,
    {ApiObject_Reserved, ApiObject_Reserved, ApiObject_GetOuter, ApiObject_SetOuter, &KeepingSink::GetInterface},
    {{Nothing, ProcessData, Nothing, SetFrameOffset, SetTiming, Source, Source, Notify, GetFrameFormat},
     offsetof(SinkHead, sinkIface)}};

std::string hex(QxResult r) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", unsigned(r));
  return text;
}

}  // namespace

void startFramework() {
  static std::once_flag once;
  // If the start throws, call_once leaves the flag unset and the next call tries again.
  std::call_once(once, [] {
    if (OOC_INIT() != 0) throw std::runtime_error("cannot start the engine library");
  });
}

struct FrontEndRun::Objects {
  LngObject* language = nullptr;
  FxObject* frontEnd = nullptr;
  KeepingSink sink;
  std::vector<uint8_t> initialState;
  // The front end goes first, because it was built over the language object and is connected to
  // the sink. The sink and the saved state are members, so they are still alive while this body
  // runs.
  ~Objects() {
    if (frontEnd) {
      frontEnd->sourceIface->Disconnect(frontEnd);
      HeapObject__Delete(frontEnd);
    }
    if (language) HeapObject__Delete(language);
  }
};

// An exception thrown in the body still destroys objects_, whose destructor skips what has not
// been allocated yet. The language object is built over the caller's bytes, which is why `block`
// has to stay alive.
FrontEndRun::FrontEndRun(const std::vector<uint8_t>& block, uint32_t streamMask, uint8_t forcedWarp)
    : objects_(new Objects) {
  startFramework();
  Objects& o = *objects_;
  o.language = static_cast<LngObject*>(HeapObject__Alloc(OOC_GetHeap(), sizeof(LngObject)));
  if (!o.language) throw std::runtime_error("out of memory");
  QxResult r = LngObject_Con(o.language, nullptr, ResourceHandle{nullptr, 0}, block.data(), uint32_t(block.size()));
  if (r != 0) throw std::runtime_error("the language object refuses the data: " + hex(r));
  o.frontEnd = static_cast<FxObject*>(HeapObject__Alloc(OOC_GetHeap(), sizeof(FxObject)));
  if (!o.frontEnd) throw std::runtime_error("out of memory");
  r = FxObject_Con(o.frontEnd, nullptr, ResourceHandle{nullptr, 0}, 0, 6, o.language);
  if (r != 0) throw std::runtime_error("the front end refuses the data: " + hex(r));
  const FxParam mask{kFxStreamMask, streamMask};
  r = o.frontEnd->fxIface->SetParams(o.frontEnd, &mask, 1);
  if (r != 0) throw std::runtime_error("the front end refuses the stream mask: " + hex(r));
  if (forcedWarp) {
    const FxParam warp{kFxForcedWarp, forcedWarp};
    r = o.frontEnd->fxIface->SetParams(o.frontEnd, &warp, 1);
    if (r != 0) throw std::runtime_error("the front end refuses warp " + std::to_string(forcedWarp) + ": " + hex(r));
  }
  const LangDataWarpTables* tables = o.language->langData->slots.warpTables(o.language->langData);
  // The extra pass is needed only when the warp is left open: a forced warp, missing tables or a
  // default class of 0 each rule it out.
  estimatesWarp_ = !forcedWarp && tables && tables->defaultClass != 0;
  r = o.frontEnd->sourceIface->Connect(o.frontEnd, &o.sink);
  if (r != 0) throw std::runtime_error("cannot connect to the front end: " + hex(r));
  samplesPerFrame_ = o.frontEnd->samplesPerFrame;
  // The adaptation state as constructed: every utterance starts from it, so
  // that its records do not depend on the utterances run before it.
  uint32_t bytes = 0;
  // The first call passes no buffer and learns the size; the second fills the buffer.
  r = o.frontEnd->fxIface->SaveState(o.frontEnd, nullptr, &bytes);
  o.initialState.resize(bytes);
  if (r == 0) r = o.frontEnd->fxIface->SaveState(o.frontEnd, o.initialState.data(), &bytes);
  if (r != 0) throw std::runtime_error("cannot save the front end's state: " + hex(r));
}

// Defined here because the unique_ptr can delete Objects only where that type is complete.
FrontEndRun::~FrontEndRun() = default;

// Each step runs only if those before it succeeded, so the exception reports the first failure.
// With carry-over on, both the restore and the estimating pass are left out and the audio meets
// the state as the last utterance left it.
Records FrontEndRun::run(const std::vector<int16_t>& samples) {
  Objects& o = *objects_;
  Records out;
  QxResult r = 0;
  if (!carryOver_) {
    r = o.frontEnd->fxIface->RestoreState(o.frontEnd, o.initialState.data(), uint32_t(o.initialState.size()));
    // The first pass: the reset decides the warp, the restore without data
    // keeps it and returns every other module to its start.
    if (r == 0 && estimatesWarp_) r = feed(samples, nullptr);
    if (r == 0 && estimatesWarp_) r = o.frontEnd->fxIface->Reset(o.frontEnd);
    if (r == 0 && estimatesWarp_) r = o.frontEnd->fxIface->RestoreState(o.frontEnd, nullptr, 0);
  }
  if (r == 0) r = feed(samples, &out);
  if (r != 0) throw std::runtime_error("the front end fails on the audio: " + hex(r));
  // Read after the recording pass, so it is the class in force at the end of the utterance.
  out.warp = warpClass();
  return out;
}

// Stop is called even when a step before it failed, and the earlier error is the one returned.
// `out` is cleared only after Stop, so records that arrive during Stop are still kept.
QxResult FrontEndRun::feed(const std::vector<int16_t>& samples, Records* out) {
  Objects& o = *objects_;
  o.sink.out = out;
  const DataSinkMethods& sink = o.frontEnd->sinkIface->sink;
  QxResult r = sink.Start(o.frontEnd);
  std::vector<int16_t> frame(samplesPerFrame_);
  uint32_t finished = 0;
  // Example: with 160 samples per frame, 400 samples make three frames, the last with 80 samples
  // and 80 zeros. Empty audio gives just Start and Stop.
  for (size_t at = 0; r == 0 && !finished && at < samples.size(); at += samplesPerFrame_) {
    // The last frame is filled up with silence.
    std::fill(frame.begin(), frame.end(), int16_t(0));
    const size_t n = std::min<size_t>(samplesPerFrame_, samples.size() - at);
    std::memcpy(frame.data(), samples.data() + at, 2 * n);
    uint32_t more = 0;
    FxEvent event{};
    r = sink.ProcessData(o.frontEnd, frame.data(), 2 * samplesPerFrame_, &finished, &event, &more);
    // Calls without a frame let the front end go on with what it already has, as long as it asks
    // for more. The limit of 1000 keeps a front end that never stops asking from hanging the run.
    for (int guard = 0; r == 0 && more && !finished && guard < 1000; ++guard) {
      r = sink.ProcessData(o.frontEnd, nullptr, 0, &finished, &event, &more);
    }
  }
  const QxResult stop = sink.Stop(o.frontEnd);
  o.sink.out = nullptr;
  return r != 0 ? r : stop;
}

uint32_t FrontEndRun::warpClass() const {
  // Without a warp estimator module in the graph the answer is 0.
  const auto* warp = reinterpret_cast<const FeWarp*>(tos_GetModule(&objects_->frontEnd->graph, kFeWarpEstimator));
  return warp ? warp->current : 0;
}

WarpInput warpInput(const Records& r, size_t frame) {
  WarpInput w{};
  const size_t bytes = 4 + 2 * kCepstra;
  if (r.bytes < bytes || frame >= r.count()) throw std::invalid_argument("records without the warp estimator's input");
  // The input is the tail of the record, 4 + 2 * 13 = 30 bytes, so it is found from the record's
  // end whatever comes before it. In records of 70 bytes, frame 2 has it at 140 + 70 - 30 = 180.
  // The values are copied with memcpy because that place need not be aligned for them.
  const uint8_t* p = r.data.data() + frame * r.bytes + r.bytes - bytes;
  std::memcpy(&w.snr, p, 4);
  std::memcpy(w.cepstra, p + 4, 2 * kCepstra);
  return w;
}

// The record size is the step from row to row and `dimension` the part used, so trailing bytes are
// passed over. Empty records have size 0 and are refused for any dimension above 0.
train::FeatureMatrix byteRows(const Records& r, size_t dimension) {
  if (dimension > r.bytes) throw std::invalid_argument("records shorter than the features");
  return train::FeatureMatrix::fromBytes(r.data.data(), r.count(), dimension, r.bytes);
}

train::FeatureMatrix int16Rows(const Records& r, size_t dimension) {
  if (2 * dimension > r.bytes) throw std::invalid_argument("records shorter than the features");
  // The bytes are copied into 16-bit storage first, for alignment. From here on the step is
  // counted in values: records of 108 bytes with dimension 39 are rows of 54 values, of which the
  // first 39 are used.
  std::vector<int16_t> values(r.data.size() / 2);
  std::memcpy(values.data(), r.data.data(), 2 * values.size());
  return train::FeatureMatrix::fromInt16(values.data(), r.count(), dimension, r.bytes / 2);
}

}  // namespace trainer

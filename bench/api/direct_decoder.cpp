/*
 * Builds a speech recognizer from language data and a compiled context image, then turns 16 kHz
 * sample buffers into words with a confidence. The constructor sets up the recognizer instance
 * first, wraps it in a sink, and connects that sink to a front-end facade. In recognize(), audio
 * goes into the facade, feature frames reach the recognizer through the sink, and the result is
 * read from the instance afterwards. Both ends keep state between utterances, so each call resets
 * them before feeding audio. Setup failures throw, while recognition failures come back in the
 * returned error text.
 */
#include "bench/api/direct_decoder.h"

#include <algorithm>
#include <cstdio>
#include <stdexcept>

#include "recognizer/engine/asrspill/asrspill.h"
#include "recognizer/frontend/facade/front_end.h"
#include "tools/decode/audio_feed.h"
#include "tools/decode/entry_words.h"
#include "tools/decode/extra_event_data.h"
#include "bench/api/recognizer_sink.h"

namespace directroad {

namespace {

// Eight padded digits after the prefix need 11 bytes with the terminator, so 16 is enough. For
// example, 0x85f02100 prints as "0x85F02100".
std::string hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", unsigned(v));
  return text;
}

// The result's flag when the extra-event loop scored better than the best hypothesis.
constexpr uint32_t kLoopBetterFlag = 3;

// Sets the accept output to 1 whatever the candidate is, so this owner vetoes nothing; the
// returned 0 means success.
QxResult acceptEveryCandidate(const uint32_t*, uint32_t, uint32_t* accept, AsrOwnerPair*) {
  *accept = 1;
  return 0;
}
QxResult ignoreEndFrame(uint32_t, AsrOwnerPair*) { return 0; }

const AsrOwnerCallbacks kCallbacks = {ignoreEndFrame, nullptr, nullptr, acceptEveryCandidate};

}  // namespace

struct DirectDecoder::Parts {
  // The data and context handles are created from pointers into these buffers, so don't resize a
  // buffer once its handle has been made.
  std::vector<uint8_t> language, image, extraEvents;
  LngObject* lng = nullptr;
  CtxDataHandle* data = nullptr;
  CtxDataHandle* extra = nullptr;  // the language data's extra-event loop, when it has one
  std::vector<uint8_t> initialState;  // the recognizer's state blob before any file
  CtxDataHandle* state = nullptr;
  CtxContextHandle* context = nullptr;
  RecognizerInstance* instance = nullptr;
  std::unique_ptr<RecognizerSink> sink;
  FrontEnd* facade = nullptr;
  bool connected = false;
  std::vector<std::string> words;

  // Also cleans up after a constructor that throws halfway, because parts_ is already built by
  // then; hence the null checks. Teardown runs from consumer to supplier: front end, recognizer,
  // context, data, language object. The sink and the byte buffers are members, so they are
  // destroyed after this body and still exist during Disconnect.
  ~Parts() {
    if (connected) facade->dataIface->Disconnect(facade);
    if (facade) HeapObject__Delete(facade);
    if (instance) {
      // Detaches the context from the instance before either of them is destroyed.
      asrspill_SetContext(instance, nullptr, 0, nullptr);
      asrspill_Destroy(instance);
    }
    if (context) {
      context->inUse = 0;
      ctxdata_ContextDestroy(context);
    }
    if (state) ctxdata_DataDestroy(state);
    if (extra) ctxdata_DataDestroy(extra);
    if (data) ctxdata_DataDestroy(data);
    if (lng) HeapObject__Delete(lng);
  }
};

DirectDecoder::DirectDecoder(const std::vector<uint8_t>& language, const std::vector<uint8_t>& contextImage,
                             const std::vector<decode::RecognizerParam>& params)
    : parts_(std::make_unique<Parts>()) {
  Parts& p = *parts_;
  HeapHandle heap = OOC_GetHeap();
  p.language = language;
  p.lng = static_cast<LngObject*>(HeapObject__Alloc(heap, sizeof(LngObject)));
  if (!p.lng) throw std::runtime_error("out of memory");
  if (const QxResult r = LngObject_Con(p.lng, nullptr, ResourceHandle{nullptr, 0}, p.language.data(),
                                       uint32_t(p.language.size()))) {
    throw std::runtime_error("language data refused (" + hex(r) + ")");
  }
  // The sink passes frames on as kAsrInput16000 and nothing here resamples, so language data for
  // another rate can't be used.
  if (p.lng->rateCode != 16) {
    throw std::runtime_error("language data for " + std::to_string(p.lng->rateCode) + " kHz: need 16 kHz");
  }
  if (ctxdata_DataCreate(heap, p.language.data(), &p.data) != 0) throw std::runtime_error("out of memory");
  p.extraEvents = decode::extraEventData(p.language);
  // Empty extra-event data is not an error: extra stays null and the later SetData call for it is
  // skipped.
  if (!p.extraEvents.empty() && ctxdata_DataCreate(heap, p.extraEvents.data(), &p.extra) != 0) {
    throw std::runtime_error("the extra-event data (chunk 0xA00) is not a blob the recognizer takes");
  }

  p.image = contextImage;
  // The size test comes first so that the byte-order conversion never runs on an image shorter
  // than its header. The conversion works on the member copy, leaving the caller's buffer alone,
  // and must precede ContextCreate and entryWords, which read the converted bytes.
  if (p.image.size() < kCtxHeaderBytes || ctxdata_ImageToHostOrder(p.image.data(), p.image.size()) != 0 ||
      ctxdata_ContextCreate(heap, p.image.data(), p.image.size(), nullptr, &p.context) != 0) {
    throw std::runtime_error("not a compiled context image, or one whose layout does not hold");
  }

  p.instance = asrspill_Create(heap, &kCallbacks, this);
  if (!p.instance) throw std::runtime_error("out of memory");
  if (const uint32_t s = asrspill_SetData(p.instance, p.data)) {
    throw std::runtime_error("the recognizer refused the language data (status " + std::to_string(s) + ")");
  }
  if (p.extra) {
    if (const uint32_t s = asrspill_SetData(p.instance, p.extra)) {
      throw std::runtime_error("the recognizer refused the extra-event data (status " + std::to_string(s) + ")");
    }
  }
  if (const uint32_t s = asrspill_SetContext(p.instance, p.context, 0, nullptr)) {
    throw std::runtime_error(s == kAsrLanguageMismatch
                                 ? std::string("the context was compiled for other language data")
                                 : "the recognizer refused the context (status " + std::to_string(s) + ")");
  }
  for (const decode::RecognizerParam& r : params) {
    if (const uint32_t s = asrspill_SetParam(p.instance, r.id, r.value)) {
      throw std::runtime_error("the recognizer refused parameter " + std::to_string(r.id) + " = " +
                               std::to_string(r.value) + " (status " + std::to_string(s) + ")");
    }
  }
  // The scorer adapts to what it hears (its garbage mean): its state before
  // the first file is restored before every file.
  uint32_t bytes = 0;
  // The first call passes no buffer and gets the size; the second fills a buffer of that size.
  if (asrspill_GetStateData(p.instance, 0, nullptr, &bytes) != kAsrOk) throw std::runtime_error("no recognizer state");
  p.initialState.resize(bytes);
  if (asrspill_GetStateData(p.instance, 0, p.initialState.data(), &bytes) != kAsrOk ||
      ctxdata_DataCreate(heap, p.initialState.data(), &p.state) != 0) {
    throw std::runtime_error("no recognizer state");
  }
  p.words = decode::entryWords(*p.lng, p.image.data(), p.image.size());
  // Built this late because the sink expects an instance that already has its data and context.
  p.sink = std::make_unique<RecognizerSink>(p.instance);

  auto* source = static_cast<BufAsObject*>(HeapObject__Alloc(heap, sizeof(BufAsObject)));
  if (!source) throw std::runtime_error("out of memory");
  // Samples per frame divided by samples per millisecond: a frameShift of 160 at rateCode 16 gives
  // 10 ms.
  const uint32_t frameMs = p.lng->frameShift / p.lng->rateCode;
  if (const QxResult r = BufAsObject_Con(source, nullptr, ResourceHandle{nullptr, 0}, frameMs, p.lng->frameShift)) {
    // Parts has no field for the source, so until FrontEnd_Con is called each failure path has to
    // delete it by hand.
    HeapObject__Delete(source);
    throw std::runtime_error("audio source refused (" + hex(r) + ")");
  }
  p.facade = static_cast<FrontEnd*>(HeapObject__Alloc(heap, sizeof(FrontEnd)));
  if (!p.facade) {
    HeapObject__Delete(source);
    throw std::runtime_error("out of memory");
  }
  // From here on the facade owns the source, whatever the result.
  if (const QxResult r = FrontEnd_Con(p.facade, nullptr, ResourceHandle{nullptr, 0}, source, p.lng)) {
    throw std::runtime_error("front end refused the language data (" + hex(r) + ")");
  }
  if (const QxResult r = p.facade->dataIface->Connect(p.facade, p.sink->object())) {
    throw std::runtime_error("front end refused the recognizer (" + hex(r) + ")");
  }
  // Set only after Connect succeeds, so the destructor disconnects exactly when there is a
  // connection, including when SetParams below throws.
  p.connected = true;
  // Begin- and end-of-speech detection, the front end ending the utterance.
  const FxParam detection[] = {{kFxBOSEnable, 1}, {kFxTrailingSilenceDetectionMode, 1}};
  if (const QxResult r = p.facade->fxIface->SetParams(p.facade, detection, 2)) {
    throw std::runtime_error("front end refused speech detection (" + hex(r) + ")");
  }
}

// Defined here rather than in the header because unique_ptr needs the complete Parts type to
// delete it.
DirectDecoder::~DirectDecoder() = default;

// All calls share one facade, sink and recognizer instance, so calls on the same decoder must not
// overlap.
decode::Recognition DirectDecoder::recognize(const std::vector<int16_t>& samples) {
  Parts& p = *parts_;
  const AudioSourceIface& as = *p.facade->audioIface;
  decode::Recognition out;
  // The front end reports just a code, so the sink's recorded stage and status are appended, as in
  // "recognition failed (0x85F02100): recognizer ProcessFrames status 2". Break then stops the
  // facade's current input.
  const auto fail = [&](const char* what, QxResult r) {
    out.error = std::string(what) + " failed (" + hex(r) + ")";
    if (!p.sink->failure().empty()) out.error += ": recognizer " + p.sink->failure();
    as.Break(p.facade);
    return out;
  };
  // Every file is heard afresh: the front end's adaptation starts again from
  // the language data's priors and the scorer from its first state, so a
  // result does not depend on the files before.
  if (const QxResult r = p.facade->fxIface->RestoreState(p.facade, nullptr, 0)) return fail("RestoreState", r);
  if (const uint32_t s = asrspill_SetData(p.instance, p.state)) {
    out.error = "the recognizer refused its own state (status " + std::to_string(s) + ")";
    return out;
  }
  const decode::AudioFeed fed = decode::feedAudio(p.facade, samples.data(), samples.size());
  if (fed.status) return fail(fed.stage, fed.status);
  // Catches a recognizer failure that the sink recorded although feedAudio returned no error
  // status. The code is the one the sink itself answers for failures other than running out of
  // memory.
  if (!p.sink->failure().empty()) return fail("recognition", qx::result(0x85f02100));

  out.ok = true;
  // Silence counts as success with no words: the sink saw no frames, so it stopped the recognizer
  // without producing a result to fetch.
  if (!p.sink->resultReady()) return out;  // no speech reached the recognizer
  LowLevelResult* result = nullptr;
  if (const uint32_t s = asrspill_GetResult(p.instance, &result)) {
    out.ok = false;
    out.error = "GetResult status " + std::to_string(s);
    return out;
  }
  if (result && result->hypothesisCount) {
    out.loopBetter = result->flag == kLoopBetterFlag;
    const AsrHypothesis& h = result->hypotheses[0];
    // Negative confidences are raised to 0.
    out.confidence = std::max(h.confidence, 0);
    for (uint32_t i = 0; i < h.itemCount; ++i) {
      // An item without alternatives has no word to read; otherwise the first alternative is
      // taken.
      if (!h.items[i].alternativeCount) continue;
      const uint32_t e = h.items[i].alternatives[0].word;
      // An index past the word table is shown as its number, so entry 7 with five known words
      // gives "[7]". Entries whose text is empty are dropped below.
      const std::string w = e < p.words.size() ? p.words[e] : std::string(1, '[').append(std::to_string(e)).append("]");
      if (!w.empty()) out.words.push_back(w);
    }
  }
  // Runs even when there are no hypotheses. The words and confidence were copied into out, so
  // nothing returned points into the freed result.
  if (result) asrspill_FreeResult(p.instance, result);
  return out;
}

}  // namespace directroad

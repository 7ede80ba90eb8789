/*
 * Recognizes utterances from front-end records by driving the recognizer's low-level calls
 * directly. The constructor prepares what all utterances share: a heap, the language data,
 * optional extra-event data and the context image written from its description. recognize then
 * creates a recognizer for one utterance, takes it through data, context, parameters, start,
 * frames and end, and maps the best hypothesis to words through entryWords_.
 */
#include "tools/trainer/low_level_decode.h"

#include <stdexcept>

#include "recognizer/engine/asrspill/asrspill.h"
#include "recognizer/engine/ctxdata/ctxdata.h"
#include "runtime/qx_heap.h"
#include "tools/decode/extra_event_data.h"
#include "tools/fixtures/context_image_writer.h"
#include "tools/fixtures/description_reader.h"

namespace trainer {
namespace {

constexpr uint32_t kExtraEventsBetter = 3;  // the result flag when the extra-event loop beat the words

QxResult endOfUtterance(uint32_t, AsrOwnerPair*) { return 0; }
// Every candidate the recognizer asks about is accepted, so this owner rejects none.
QxResult acceptCandidate(const uint32_t*, uint32_t, uint32_t* accept, AsrOwnerPair*) {
  *accept = 1;
  return 0;
}
const AsrOwnerCallbacks kOwner{endOfUtterance, nullptr, nullptr, acceptCandidate};

}  // namespace

// The byte vectors are kept here because the handles are created from pointers into them. As
// members they outlive the destructor body, which destroys the context and data before closing the
// heap they were created on.
struct LowLevelDecoder::Handles {
  HeapHandle heap = nullptr;
  std::vector<uint8_t> block, image, extraEvents;
  CtxDataHandle* data = nullptr;
  CtxDataHandle* extra = nullptr;
  CtxContextHandle* context = nullptr;
  ~Handles() {
    if (context) {
      context->inUse = 0;
      ctxdata_ContextDestroy(context);
    }
    if (data) ctxdata_DataDestroy(data);
    if (extra) ctxdata_DataDestroy(extra);
    if (heap) heap_Close(heap);
  }
};

LowLevelDecoder::LowLevelDecoder(const std::vector<uint8_t>& languageBlock, const train::ContextDescription& context)
    : handles_(new Handles), entryWords_(context.entryWords) {
  Handles& h = *handles_;
  try {
    h.block = languageBlock;
    h.image = fixtures::writeContextImage(fixtures::readContextDescription(context.text));
    if (heap_Open2(&h.heap) != 0) throw std::runtime_error("cannot open a heap");
    if (ctxdata_DataCreate(h.heap, h.block.data(), &h.data) != 0)
      throw std::runtime_error("the recognizer refuses the language data");
    h.extraEvents = decode::extraEventData(h.block);
    // Extra-event data is optional: an empty vector leaves `extra` null, and recognize then sets
    // the language data alone.
    if (!h.extraEvents.empty() && ctxdata_DataCreate(h.heap, h.extraEvents.data(), &h.extra) != 0)
      throw std::runtime_error("the recognizer refuses the extra-event data");
    if (ctxdata_ContextCreate(h.heap, h.image.data(), h.image.size(), nullptr, &h.context) != 0)
      throw std::runtime_error("the recognizer refuses the context");
  } catch (...) {
    delete handles_;
    throw;
  }
}

LowLevelDecoder::~LowLevelDecoder() { delete handles_; }

// `r` holds the first error and the steps after it are skipped, but the clean-up at the end runs
// regardless. The context is handed back before the recognizer is destroyed, since the next call
// uses the same one.
Recognized LowLevelDecoder::recognize(const std::vector<uint8_t>& records, const DecodeSettings& settings) {
  Handles& h = *handles_;
  Recognized out;
  RecognizerInstance* in = asrspill_Create(h.heap, &kOwner, this);
  if (!in) throw std::runtime_error("cannot create the recognizer");
  uint32_t r = asrspill_SetData(in, h.data);
  if (r == 0 && h.extra) r = asrspill_SetData(in, h.extra);
  if (r == 0) r = asrspill_SetContext(in, h.context, 0, nullptr);
  for (const auto& [id, value] : settings.params) {
    if (r == 0) r = asrspill_SetParam(in, id, value);
  }
  if (r == 0) r = asrspill_Start(in);
  uint32_t flags = 0;
  // An utterance without records skips this call and goes straight to the end of data.
  if (r == 0 && !records.empty())
    r = asrspill_ProcessFrames(in, kAsrInput16000, records.data(), uint32_t(records.size()), &flags);
  if (r == 0) r = asrspill_EndOfData(in);
  LowLevelResult* result = nullptr;
  if (r == 0) r = asrspill_GetResult(in, &result);
  if (result) out.loopBetter = result->flag == kExtraEventsBetter;
  if (result && result->hypothesisCount) {
    const AsrHypothesis& best = result->hypotheses[0];
    out.confidence = best.confidence;
    for (uint32_t i = 0; i < best.itemCount; ++i) {
      const uint32_t e = best.items[i].alternatives[0].word;
      // Entries without a word, and numbers beyond the table, are left out. With the table "",
      // "yes", "no", the items 1, 0, 7 give just "yes".
      if (e < entryWords_.size() && !entryWords_[e].empty()) out.words.push_back(entryWords_[e]);
    }
  }
  if (result) asrspill_FreeResult(in, result);
  asrspill_SetContext(in, nullptr, 0, nullptr);
  asrspill_Destroy(in);
  // Thrown only now, after the result and the recognizer have been released.
  if (r != 0) throw std::runtime_error("the recognizer fails on an utterance");
  return out;
}

}  // namespace trainer

// The two-pass mode's second pass in the CE 5 edition: the first pass's
// best hypothesis alone, each of its inner words decoded again over the word
// loop from its start frame to its end frame, and the competing paths of
// that decoding turned into the word's alternatives with confidences, in
// floating point: weights e^(0.001 (m - s)) from the paths' scores s (m the
// smallest), normalised over the word's paths alone, a confidence of about
// -868.6 ln p (2000 log10 (1 / p), 6000 at p <= 0.001). The alternatives
// keep the order of the decoder's list; a word whose decoding found no path
// is removed.
//
// Whatever happens, the instance leaves it in the ready state with the
// first-pass network in the decoder and its parameters and frame readers as
// they were; a step that fails frees the partial result, so no result is
// then pending.
#include "runtime/qx_edition.h"
#if QX_EDITION_CE5
#include <cmath>

#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/asrspill/asrspill_result.h"
#include "recognizer/engine/asrspill/asrspill_segment_pass.h"
#include "recognizer/engine/asrspill/asrspill_two_pass.h"
#include "recognizer/engine/wordnet/wordnet_decoder.h"
#include "runtime/qx_heap.h"

namespace {

constexpr uint32_t kInitialWeights = 30;
// Paths per word: every path the decoder finds.
constexpr uint32_t kWordNBest = 10000;
// The warning recorded when the weight buffer cannot be had.
constexpr uint32_t kNoWeightBuffer = 1;
constexpr double kWeightScale = 0.001;
constexpr double kConfidenceScale = 868.5889892578125;  // 2000 / ln 10 in single precision
constexpr float kLeastProbability = 0.001f;
constexpr int32_t kNoConfidence = 6000;

struct Weights {
  float* values = nullptr;
  uint32_t size = 0;
};

// The first pass's best path alone as a result in frames: the list is cut
// after its first path while the result is built, then mended.
LowLevelResult* bestHypothesis(RecognizerInstance* in) {
  auto* list = static_cast<Decoder2Result*>(in->secondPassResult);
  if (!list || !list->firstPath) return nullptr;
  PathRecord* rest = list->firstPath->next;
  list->firstPath->next = nullptr;
  LowLevelResult* r = nullptr;
  const uint32_t status = asrspill_BuildWordNetResult(in, nullptr, &r, list, 0);
  list->firstPath->next = rest;
  if (status != kAsrOk || !r || r->hypothesisCount == 0) {
    asrspill_FreeResultRecord(in, r);
    return nullptr;
  }
  return r;
}

// Item `item` decoded again: its alternatives are the paths of the new list.
// False when a step fails; `emptied` when no path came back.
bool redecode(RecognizerInstance* in, AsrItem* item, Weights* weights, bool* emptied) {
  if (asr::decodeStoredFrames(in, item->start, item->end, false) != kAsrOk) return false;
  heap_Free(in->heap, item->alternatives);
  item->alternatives = nullptr;
  item->alternativeCount = 0;
  const auto* list = static_cast<const Decoder2Result*>(in->secondPassResult);
  const WordNetwork* view = in->mode3View;
  if (!view) {
    asr::fail(in, kAsrFailed);
    return false;
  }
  uint32_t n = 0;
  for (const PathRecord* p = list ? list->firstPath : nullptr; p; p = p->next) n += asr::loopWordElement(view, p) >= 0;
  if (n == 0) {
    *emptied = true;
    return true;
  }
  auto* entries = static_cast<AsrAlternative*>(heap_Alloc(in->heap, size_t(n) * sizeof(AsrAlternative)));
  if (!entries) return asr::outOfMemory(in);
  item->alternatives = entries;
  item->alternativeCount = n;
  if (n > weights->size) {
    auto* grown = static_cast<float*>(heap_Realloc(in->heap, weights->values, size_t(n) * sizeof(float)));
    if (!grown) return asr::outOfMemory(in);
    weights->values = grown;
    weights->size = n;
  }
  uint32_t i = 0;
  for (const PathRecord* p = list->firstPath; p; p = p->next) {
    const int64_t e = asr::loopWordElement(view, p);
    if (e < 0) continue;
    entries[i].score = p->total;
    entries[i++].word = asr::loopWord(view, e);
  }
  asrspill_TwoPassConfidences(entries, n, weights->values);
  return true;
}

// Steps 2 to 5: the best hypothesis with its inner words decoded again.
LowLevelResult* twoPassResult(RecognizerInstance* in, asr::SegmentPass* pass, Weights* weights, bool* ok) {
  LowLevelResult* r = bestHypothesis(in);
  if (!r || !pass->enter()) {
    *ok = false;
    return r;
  }
  AsrHypothesis& h = r->hypotheses[0];
  bool emptied = false;
  for (uint32_t k = 1; k + 1 < h.itemCount; ++k) {
    if (!redecode(in, &h.items[k], weights, &emptied)) {
      *ok = false;
      return r;
    }
  }
  if (emptied) asr::removeEmptyItems(in, &h);
  *ok = true;
  return r;
}

}  // namespace

extern "C" {

void asrspill_TwoPassConfidences(AsrAlternative* entries, uint32_t count, float* weights) {
  if (count == 0) return;
  uint32_t m = uint32_t(entries[0].score);
  for (uint32_t i = 1; i < count; ++i) m = uint32_t(entries[i].score) < m ? uint32_t(entries[i].score) : m;
  float sum = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const auto difference = int32_t(m - uint32_t(entries[i].score));
    weights[i] = float(std::exp(kWeightScale * double(difference)));
    sum += weights[i];
  }
  const float inverse = 1.0f / sum;
  for (uint32_t i = 0; i < count; ++i) {
    const float p = inverse * weights[i];
    entries[i].confidence =
        p > kLeastProbability ? int32_t(0.5 - kConfidenceScale * std::log(double(p))) : kNoConfidence;
  }
}

uint32_t asrspill_PostProcessTwoPass(RecognizerInstance* in) {
  Weights weights;
  weights.values = static_cast<float*>(heap_Alloc(in->heap, kInitialWeights * sizeof(float)));
  if (!weights.values) {
    tos_SetWarning(&in->context, kNoWeightBuffer);
    asr::outOfMemory(in);
  }
  weights.size = weights.values ? kInitialWeights : 0;
  asr::SegmentPass pass{in, kWordNBest};
  bool ok = false;
  LowLevelResult* r = weights.values ? twoPassResult(in, &pass, &weights, &ok) : nullptr;
  heap_Free(in->heap, weights.values);
  return pass.finish(r, ok);
}

}  // extern "C"

#endif  // QX_EDITION_CE5

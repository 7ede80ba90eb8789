// The results of the graph decoder (kind 7): one hypothesis per N-best path,
// one item per word with its score and confidence against the reference
// tracks, and a closing item that carries the context's end word at the
// utterance's last position.

#include "recognizer/engine/asrspill/asrspill_confidence.h"
#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/asrspill/asrspill_result.h"
#include "recognizer/engine/asrspill/asrspill_result_graph.h"
#include "recognizer/engine/graph/grammar_graph.h"
#include "recognizer/framework/ooc_algorithms.h"
#include "runtime/qx_heap.h"

namespace {

// The largest unsigned value, so if nothing answers event 99 the unsigned "less than" test on the
// first path can never succeed.
constexpr uint32_t kNoScore = 0xFFFFFFFF;
constexpr uint32_t kExtraEventsBetter = 3;
constexpr uint32_t kLead = 20;

// Running out of memory is noted twice: in the system's own flag and, like every other status,
// through asr::fail.
uint32_t record(RecognizerInstance* in, uint32_t status) {
  if (status == kAsrOutOfMemory) in->system.outOfMemory = 1;
  return asr::fail(in, status);
}

uint32_t toSamples(const RecognizerInstance* in, uint32_t frame) {
  return ooc_MulDiv(frame * in->samplesPerFrame, in->timeScaleNumerator, in->timeScaleDenominator);
}

// The word a word record stands for: its grammar entry's index.
uint32_t wordOf(uintptr_t reference) {
  const auto* entry = reinterpret_cast<const GrammarNode*>(reference);
  // A null reference gives word 0; otherwise the mask drops whatever else is packed into the
  // entry's word field.
  return entry ? entry->word & kGrIndexMask : 0;
}

// The words must run forward in time inside the tracks.
bool pathFits(const NBestPath* p, uint32_t trackCapacity) {
  uint32_t previous = 0;
  for (uint32_t w = 0; w < p->wordCount; ++w) {
    const NBestWord& word = p->words[w];
    // Shared boundaries are allowed: words at 0-30 and 30-55 pass, while 0-30 and 29-55 fail.
    if (word.startFrame > word.endFrame || word.endFrame > trackCapacity || word.startFrame < previous) return false;
    previous = word.endFrame;
  }
  return true;
}

int32_t hypothesisConfidence(const Decoder6Result* result, const NBestPath* p, const AsrHypothesis& h,
                             uint32_t first, uint32_t last) {
  if (p->wordCount == 0) return 0;
  const int32_t* a = result->tracks[1];
  const int32_t* b = result->tracks[2];
  const uint32_t f = p->words[0].endFrame;
  // The lead applies only from frame 21 on, which keeps f - kLead at 1 or more, so the track
  // lookups cannot go below index 0.
  const uint32_t lead = f >= kLead + 1 ? kLead : 0;
  const int32_t reference = a[last] - a[first] - a[f - lead];
  // The first word's score is taken out and only its last 20 frames are put back, from the second
  // track. With first 0, f 50 and last 200, frames below is 20 - 50 + 200 = 170: the 150 frames
  // after the first word plus the lead.
  const int32_t score = p->rawScore - h.items[0].alternatives[0].score + (f >= kLead + 1 ? b[f] - b[f - kLead] : 0);
  const int32_t frames = int32_t(lead) - int32_t(f) + int32_t(last - first);
  return asrspill_MapConfidence(frames, score, reference);
}

uint32_t buildHypothesis(RecognizerInstance* in, const Decoder6Result* result, const NBestPath* p, uint32_t endWord,
                         AsrHypothesis* h) {
  const uint32_t words = p->wordCount;
  // One more than the path's words, for the closing item; a path without words still gets that
  // one.
  h->items = static_cast<AsrItem*>(heap_Calloc(in->heap, words + 1, sizeof(AsrItem)));
  if (!h->items) return kAsrOutOfMemory;
  for (uint32_t i = 0; i <= words; ++i) {
    h->items[i].alternatives = static_cast<AsrAlternative*>(heap_Alloc(in->heap, sizeof(AsrAlternative)));
    if (!h->items[i].alternatives) return kAsrOutOfMemory;
    h->items[i].alternativeCount = 1;
    // Counted only once its alternative exists, so a record abandoned on failure never claims an
    // item without one.
    ++h->itemCount;
  }
  const int32_t* offsets = result->tracks[kDecoder6OffsetTrack];
  const uint32_t first = words ? p->words[0].startFrame : 0;
  const uint32_t last = words ? p->words[words - 1].endFrame : 0;
  h->score = p->score;
  for (uint32_t w = 0; w < words; ++w) {
    const NBestWord& word = p->words[w];
    AsrItem& item = h->items[w];
    item.start = toSamples(in, word.startFrame);
    item.end = toSamples(in, word.endFrame);
    item.alternatives[0].word = wordOf(word.reference);
    // A running total up to this word's end. The loop below turns totals into differences, so 100,
    // 250, 330 become 100, 150, 80; it runs backward because each step needs the previous word's
    // total still unreduced.
    item.alternatives[0].score = offsets[word.endFrame] + int32_t(word.score);
  }
  // Each word's own share of the path's score.
  for (uint32_t w = words; w-- > 1;) h->items[w].alternatives[0].score -= h->items[w - 1].alternatives[0].score;
  // Needs the per-word scores, so it must follow the subtraction.
  for (uint32_t w = 0; w < words; ++w) {
    AsrAlternative& alt = h->items[w].alternatives[0];
    alt.confidence = asrspill_WordConfidence(result->tracks[0], alt.score, p->words[w].startFrame, p->words[w].endFrame);
  }
  // Reads the first item's score, so the items must be filled in by now.
  h->confidence = hypothesisConfidence(result, p, *h, first, last);
  h->start = toSamples(in, first);
  h->end = toSamples(in, last);
  AsrItem& closing = h->items[words];
  closing.start = closing.end = toSamples(in, in->framesProcessed);
  closing.alternatives[0] = AsrAlternative{-1, -1, endWord};
  return kAsrOk;
}

}  // namespace

extern "C" uint32_t asrspill_BuildGraphResult(RecognizerInstance* in, const AsrScoreOffsets* offsets,
                                              LowLevelResult** out, const Decoder6Result* result) {
  auto* r = static_cast<LowLevelResult*>(heap_Calloc(in->heap, 1, sizeof(LowLevelResult)));
  *out = r;
  if (!r) return record(in, kAsrOutOfMemory);
  const NBestPathList* paths = result ? &result->paths : nullptr;
  const uint32_t count = paths && paths->paths ? paths->count : 0;
  if (count == 0) return record(in, kAsrFailed);
  // Every path is checked before any is built, because building indexes the tracks with the words'
  // frames.
  for (uint32_t k = 0; k < count; ++k) {
    if (!pathFits(paths->paths[k], result->trackCapacity)) return record(in, kAsrFailed);
  }
  r->hypotheses = static_cast<AsrHypothesis*>(heap_Calloc(in->heap, count, sizeof(AsrHypothesis)));
  if (!r->hypotheses) return record(in, kAsrOutOfMemory);
  const ContextImageAccessor* image = &in->contextImage;
  const uint32_t endWord = image->getEndEntry(image);
  int32_t ceiling = 0x7FFFFFFF;
  for (uint32_t k = 0; k < count; ++k) {
    // Counted before it is built, so a hypothesis that fails halfway still belongs to the record
    // in `out`.
    AsrHypothesis* h = &r->hypotheses[r->hypothesisCount++];
    if (const uint32_t status = buildHypothesis(in, result, paths->paths[k], endWord, h)) return record(in, status);
    // Confidences may not rise down the list: 700, 800, 500 become 700, 700, 500. This follows the
    // decoder's order, before the offsets can re-sort the hypotheses.
    ceiling = h->confidence < ceiling ? h->confidence : ceiling;
    h->confidence = ceiling;
  }
  uint32_t extraEvents = kNoScore;
  if (asr::post(in, 99, asr::arg(&extraEvents)) != 0) return record(in, kAsrFailed);
  // Compares with the first path's raw score, so the caller's offsets have no influence on the
  // flag.
  r->flag = extraEvents < uint32_t(paths->paths[0]->rawScore) ? kExtraEventsBetter : 0;
  if (offsets) asrspill_OffsetHypotheses(r, offsets);
  return kAsrOk;
}

extern "C" int asrspill_ActCheckWordCandidate(RecognizerInstance* in, uint32_t word, uint32_t* accept) {
  // Without a check installed, every word is accepted.
  if (!in->owner.candidateCheck) {
    *accept = 1;
    return 0;
  }
  auto* list = static_cast<uint32_t*>(heap_Alloc(in->heap, 3 * sizeof(uint32_t)));
  if (!list) {
    in->system.outOfMemory = 1;
    asr::fail(in, kAsrOutOfMemory);
    return 1;
  }
  const ContextImageAccessor* a = &in->contextImage;
  list[0] = a->getStartEntry(a);
  list[1] = word;
  list[2] = a->getEndEntry(a);
  const QxResult answer = in->owner.candidateCheck(list, 3, accept, &in->ownerPair);
  // Released before the answer is looked at, so both outcomes free it; the list is valid only
  // during the callback.
  heap_Free(in->heap, list);
  return asr::callbackResult(in, answer) != 0;
}

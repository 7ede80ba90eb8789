// The results handed to the owner: the word-network decoder's N-best paths
// turned into hypotheses of word items with positions, scores and
// confidences, cleaned of inner repeats of the leading word and of
// duplicates, optionally re-scored and sorted; the empty result; the release.
#include <algorithm>
#include <cstring>
#include <vector>

#include "recognizer/engine/asrspill/asrspill_confidence.h"
#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/asrspill/asrspill_result.h"
#include "recognizer/engine/asrspill/asrspill_result_graph.h"
#include "recognizer/engine/asrspill/asrspill_two_pass.h"
#include "recognizer/framework/ooc_algorithms.h"
#include "runtime/qx_heap.h"

namespace {

// Turns the pending result of the last utterance into a record for the owner, who must release it.
// asrspill_GetResultEx picks the builder by the pending kind. For a word network, each decoder
// path is checked and made into a hypothesis; then repeats and duplicates go, offsets are applied,
// confidences are computed and positions change from frames to samples. A list of working values
// runs beside the hypotheses and must be shortened and swapped together with them. Lower scores
// are better throughout.
constexpr uint32_t kNoScore = 0xFFFFFFFF;
constexpr uint32_t kExtraEventsBetter = 3;
constexpr uint16_t kActivatable = 0x80;

// Map values of -1, -2 and -4 stand for no word; -3 is not among them and would count as one.
bool notAWord(uint32_t mapped) { return mapped == uint32_t(-1) || mapped == uint32_t(-2) || mapped == uint32_t(-4); }

// What the builder reads of the instance and the decoder.
struct Source {
  const WordNetwork* net;
  const uint32_t* entryMap;  // second pass: the word each entry stands for
  const Decoder2Result* result;
  int32_t penalty;
  uint32_t silence;  // the model id of silence
};

// The entry number is split over the two elements after the given one, low half first: 5 and 1
// give 5 + 65536 = 65541. The caller must have checked that both exist, as elementFits does.
uint32_t nodeAt(const WordNetwork* net, uint32_t element) {
  return uint32_t(net->elements[element + 1]) | uint32_t(net->elements[element + 2]) << 16;
}
bool isActivatable(const Source& s, uint32_t node) { return (s.net->entryFlags[node] & kActivatable) != 0; }
// In the first pass there is no map and each node counts as a word; in the second pass the map
// decides.
bool counted(const Source& s, uint32_t node) { return !s.entryMap || !notAWord(s.entryMap[node]); }

// The hypothesis's values for its confidence.
struct Work {
  int32_t s;      // score without silence and penalties
  int32_t n;      // frames without silence
  int32_t c;      // second reference track without silence
  uint32_t first;  // end frame of the first element
  uint32_t last;   // frames of the last element
  int32_t e;      // score of the first element plus that of the last
};

// The tests depend on their order: the element range comes first because nodeAt reads two places
// further on. The sum is made in 64 bits so that it cannot wrap. A path that passes has entry
// numbers usable as indexes into the flags and the map.
bool elementFits(const Source& s, const PathItem* item) {
  return item->element >= 0 && uint64_t(item->element) + 2 < s.net->elementCount &&
         nodeAt(s.net, uint32_t(item->element)) < s.net->entryCount && item->endFrame <= s.result->trackCapacity;
}

uint32_t record(RecognizerInstance* in, uint32_t status) {
  if (status == kAsrOutOfMemory) in->system.outOfMemory = 1;
  return asr::fail(in, status);
}

// One hypothesis from one path; false when the path does not fit the network
// (status 1) or memory runs out (the hypothesis's items are then freed by the
// caller). *penalised is the number of activatable words whose penalty the
// scores lose: set by the first hypothesis that has any, and kept for every
// later one.
uint32_t buildHypothesis(RecognizerInstance* in, const Source& s, const PathRecord* path, AsrHypothesis* h, Work* w,
                         uint32_t* penalised) {
  const int32_t* r1 = s.result->tracks[0];
  const int32_t* r2 = s.result->tracks[1];
  // The first walk checks the whole path and counts its words before anything is allocated, so the
  // second walk can index the network and tracks without testing again.
  uint32_t count = 0, activatable = 0, previousEnd = 0;
  for (const PathItem* it = path->first; it; it = it->next) {
    // Items run forward in time inside the tracks.
    if (!elementFits(s, it) || it->endFrame < previousEnd) return kAsrFailed;
    previousEnd = it->endFrame;
    const uint32_t node = nodeAt(s.net, uint32_t(it->element));
    if (!counted(s, node)) continue;
    ++count;
    activatable += isActivatable(s, node);
  }
  // One count serves the whole list. With a penalty of 200 and one activatable word in the first
  // hypothesis, its total of 5000 becomes 4800, and a later hypothesis with two such words also
  // loses 200, not 400.
  if (*penalised == 0) *penalised = activatable;
  const int32_t penalties = s.penalty * int32_t(*penalised);
  // At least one slot is requested, so a path without counted words still asks for a real block
  // and null can be taken as memory running out.
  h->items = static_cast<AsrItem*>(heap_Calloc(in->heap, count ? count : 1, sizeof(AsrItem)));
  if (!h->items) return kAsrOutOfMemory;
  h->confidence = -1;
  h->score = path->total - penalties;
  // Marks that no counted word has been met yet; the first one sets the start, and a path without
  // any gets 0 after the loop.
  h->start = uint32_t(-1);
  uint32_t prevEnd = 0, silFrames = 0;
  int32_t prevScore = 0, silScore = 0, silTrack = 0, firstScore = 0, lastDiff = 0;
  bool firstElement = true;
  for (const PathItem* it = path->first; it; it = it->next) {
    const uint32_t node = nodeAt(s.net, uint32_t(it->element));
    const uint32_t start = prevEnd, end = it->endFrame;
    // Path scores accumulate, so an element's own score is the step from the one before: 1000 then
    // 2500 gives 1000 and 1500.
    const int32_t diff = it->absScore - prevScore;
    if (firstElement) {
      w->first = end;
      firstScore = it->absScore;
      firstElement = false;
    }
    // The upper bits of an element hold its model id. Silence is summed apart in frames, score and
    // reference track, so that the working values can leave it out.
    if ((s.net->elements[it->element] >> kWordNetStateShift) == s.silence) {
      silFrames += end - start;
      silScore += diff;
      silTrack += r2[end] - r2[start];
    }
    if (counted(s, node)) {
      AsrItem& item = h->items[h->itemCount];
      item.alternatives = static_cast<AsrAlternative*>(heap_Alloc(in->heap, sizeof(AsrAlternative)));
      if (!item.alternatives) return kAsrOutOfMemory;
      // Raised only once the alternative exists, so a release after a failure visits just the
      // completed items.
      ++h->itemCount;
      item.alternativeCount = 1;
      item.start = start;
      item.end = end;
      AsrAlternative& alt = item.alternatives[0];
      // A word loses its own penalty here, while its confidence below is computed from the score
      // with the penalty still in it.
      alt.score = diff - (isActivatable(s, node) ? s.penalty : 0);
      alt.word = s.entryMap ? s.entryMap[node] : node;
      alt.confidence = asrspill_WordConfidence(r1, diff, start, end);
      if (h->start == uint32_t(-1)) h->start = start;
    }
    // The end follows each element, silence and uncounted nodes included, whereas the start is
    // that of the first counted word.
    h->end = end;
    w->last = end - start;
    lastDiff = diff;
    prevEnd = end;
    prevScore = it->absScore;
  }
  if (h->start == uint32_t(-1)) h->start = 0;
  w->s = prevScore - penalties - silScore;
  // A path ending at frame 120 with 30 frames of silence leaves 90.
  w->n = int32_t(prevEnd - silFrames);
  w->c = r2[prevEnd] - silTrack;
  w->e = firstScore + lastDiff;
  return kAsrOk;
}

// Releases what the hypothesis owns but not the record itself, which is a slot in the result's
// array. The items can be null when their allocation failed.
void freeHypothesis(HeapHandle heap, AsrHypothesis* h) {
  for (uint32_t i = 0; h->items && i < h->itemCount; ++i) heap_Free(heap, h->items[i].alternatives);
  heap_Free(heap, h->items);
}

// Every later occurrence of the first hypothesis's leading word goes.
void removeInnerRepeats(HeapHandle heap, LowLevelResult* r) {
  if (r->hypothesisCount == 0 || r->hypotheses[0].itemCount == 0) return;
  // The word comes from the first hypothesis but is removed from all of them. Position 0 is
  // spared: with 7 leading, 7 3 7 4 becomes 7 3 4.
  const uint32_t lead = r->hypotheses[0].items[0].alternatives[0].word;
  for (uint32_t k = 0; k < r->hypothesisCount; ++k) {
    AsrHypothesis& h = r->hypotheses[k];
    for (uint32_t i = 1; i < h.itemCount;) {
      if (h.items[i].alternatives[0].word != lead) {
        ++i;
        continue;
      }
      heap_Free(heap, h.items[i].alternatives);
      std::memmove(&h.items[i], &h.items[i + 1], (h.itemCount - i - 1) * sizeof(AsrItem));
      // The last slot still holds a copy of a moved item, so it is cleared to keep one owner for
      // each alternative. The index stays put because the next item has moved into this place.
      h.items[--h.itemCount] = AsrItem{};
    }
  }
}

// Only the words and their order count; positions and scores may differ. Reading alternative 0
// relies on buildHypothesis giving each item exactly one.
bool sameWords(const AsrHypothesis& a, const AsrHypothesis& b) {
  if (a.itemCount != b.itemCount) return false;
  for (uint32_t i = 0; i < a.itemCount; ++i) {
    if (a.items[i].alternatives[0].word != b.items[i].alternatives[0].word) return false;
  }
  return true;
}

// The earlier of two equal hypotheses stays. This has to follow removeInnerRepeats, which can make
// two equal: 7 3 7 and 7 3 both end as 7 3.
void removeDuplicates(HeapHandle heap, LowLevelResult* r, std::vector<Work>& work) {
  for (uint32_t k = 1; k < r->hypothesisCount;) {
    bool duplicate = false;
    for (uint32_t j = 0; j < k && !duplicate; ++j) duplicate = sameWords(r->hypotheses[j], r->hypotheses[k]);
    if (!duplicate) {
      ++k;
      continue;
    }
    freeHypothesis(heap, &r->hypotheses[k]);
    std::memmove(&r->hypotheses[k], &r->hypotheses[k + 1], (r->hypothesisCount - k - 1) * sizeof(AsrHypothesis));
    work.erase(work.begin() + k);
    r->hypotheses[--r->hypothesisCount] = AsrHypothesis{};
  }
}

// Offsets go by position in the list after duplicates have left it, and hypotheses beyond the
// offset count keep their scores. The working score moves by the same amount, so the confidence
// sees the offset too.
void applyOffsets(LowLevelResult* r, std::vector<Work>& work, const AsrScoreOffsets* offsets) {
  for (uint32_t k = 0; k < r->hypothesisCount && k < offsets->count; ++k) {
    r->hypotheses[k].score += offsets->values[k];
    work[k].s += offsets->values[k];
  }
  // Bubble sort: neighbours change places only for a strictly lower score.
  for (uint32_t pass = 0; pass + 1 < r->hypothesisCount; ++pass) {
    for (uint32_t k = 0; k + 1 < r->hypothesisCount - pass; ++k) {
      if (r->hypotheses[k + 1].score < r->hypotheses[k].score) {
        std::swap(r->hypotheses[k], r->hypotheses[k + 1]);
        std::swap(work[k], work[k + 1]);
      }
    }
  }
}

// Scores the middle of the utterance, with at most 20 frames of the first and last elements added
// back. The tracks are running sums, so a stretch is the difference between its two ends.
int32_t hypothesisConfidence(const Decoder2Result* result, const AsrHypothesis& h, const Work& w) {
  const int32_t* a = result->tracks[1];
  const int32_t* b = result->tracks[2];
  const uint32_t f = w.first, l = w.last, t = h.end;
  // With 200 frames without silence, a first element of 50 and a last of 30, the frame count is
  // 200 - 50 - 30 + 20 + 20 = 160. Below 21 frames the first element is left out entirely, while
  // the last is kept whole.
  const uint32_t lead = f >= 21 ? 20 : 0, trail = l >= 21 ? 20 : l;
  int32_t ref = w.c - a[f - lead];
  // Takes away the reference beyond the first 20 frames of a long last element; a shorter one
  // stays in completely.
  if (l >= 21) ref = ref - a[t] + a[t - l + 20];
  const int32_t score =
      w.s - w.e + (f >= 21 ? b[f] - b[f - 20] : 0) + (b[t - l + trail] - b[t - l]);
  const int32_t frames = w.n - int32_t(f) - int32_t(l) + int32_t(lead) + int32_t(trail);
  return asrspill_MapConfidence(frames, score, ref);
}

// With 160 samples a frame, frame 100 enters the time scaling as 16000.
uint32_t toSamples(const RecognizerInstance* in, uint32_t frame) {
  return ooc_MulDiv(frame * in->samplesPerFrame, in->timeScaleNumerator, in->timeScaleDenominator);
}

uint32_t build(RecognizerInstance* in, const Source& s, const AsrScoreOffsets* offsets, LowLevelResult* r,
               bool convert) {
  uint32_t count = 0;
  for (const PathRecord* p = s.result ? s.result->firstPath : nullptr; p; p = p->next) ++count;
  if (count == 0) return kAsrFailed;
  r->hypotheses = static_cast<AsrHypothesis*>(heap_Calloc(in->heap, count, sizeof(AsrHypothesis)));
  if (!r->hypotheses) return kAsrOutOfMemory;
  std::vector<Work> work(count);
  uint32_t penalised = 0;
  for (const PathRecord* p = s.result->firstPath; p; p = p->next) {
    // Counted before it is built, so a hypothesis that fails halfway is released with the others
    // by asrspill_FreeResultRecord.
    AsrHypothesis* h = &r->hypotheses[r->hypothesisCount++];
    if (const uint32_t status = buildHypothesis(in, s, p, h, &work[r->hypothesisCount - 1], &penalised)) {
      return status;
    }
  }
  removeInnerRepeats(in->heap, r);
  removeDuplicates(in->heap, r, work);
  if (offsets) applyOffsets(r, work, offsets);
  // Confidence may not rise down the list: computed values of 80, 90 and 60 are handed out as 80,
  // 80 and 60.
  int32_t ceiling = 0x7FFFFFFF;
  for (uint32_t k = 0; k < r->hypothesisCount; ++k) {
    const int32_t c = hypothesisConfidence(s.result, r->hypotheses[k], work[k]);
    ceiling = c < ceiling ? c : ceiling;
    r->hypotheses[k].confidence = ceiling;
  }
  // Must come last: hypothesisConfidence uses the end position as a frame index into the tracks,
  // which a sample position would overrun.
  if (convert) asrspill_ConvertPositions(in, r);
  return kAsrOk;
}

}  // namespace

extern "C" {

// Running out of memory is answered as a plain failure and not recorded; asrspill_GetResultEx
// records it as out of memory.
uint32_t asrspill_EmptyResult(RecognizerInstance* in, LowLevelResult** out) {
  *out = static_cast<LowLevelResult*>(heap_Calloc(in->heap, 1, sizeof(LowLevelResult)));
  return *out ? kAsrOk : kAsrFailed;
}

// The record is put in *out before the steps that can fail, so after an error the caller may hold
// a partly filled one and must still release it.
uint32_t asrspill_BuildWordNetResult(RecognizerInstance* in, const AsrScoreOffsets* offsets, LowLevelResult** out,
                                     const Decoder2Result* result, uint32_t convert) {
  auto* r = static_cast<LowLevelResult*>(heap_Calloc(in->heap, 1, sizeof(LowLevelResult)));
  *out = r;
  if (!r) return record(in, kAsrOutOfMemory);
  uint32_t extraEvents = kNoScore;
  if (asr::post(in, 99, asr::arg(&extraEvents)) != 0) return record(in, in->system.outOfMemory ? 2 : 1);
  const PathRecord* best = result ? result->firstPath : nullptr;
  // The lower score wins: 4000 for the extra events against 4200 for the best path sets the flag.
  // The path's total is taken before penalties and offsets. If event 99 leaves the score
  // untouched, it cannot be lower than anything.
  r->flag = extraEvents < (best ? uint32_t(best->total) : kNoScore) ? kExtraEventsBetter : 0;
  const LangData* ld = in->langData;
  // The map goes along only while a second-pass network is installed, because its indexes are that
  // network's entries.
  const Source s{asr::networkInUse(in), in->secondPassNetwork ? in->secondPassEntryMap : nullptr, result,
                 in->activationPenalty, ld->slots.inventoryWord10(ld)};
  if (!s.net) return record(in, kAsrFailed);
  if (const uint32_t status = build(in, s, offsets, r, convert != 0)) return record(in, status);
  return kAsrOk;
}

// Works in place, so it may run only once on a record; a second run would scale the sample
// positions again.
void asrspill_ConvertPositions(const RecognizerInstance* in, LowLevelResult* r) {
  for (uint32_t k = 0; k < r->hypothesisCount; ++k) {
    AsrHypothesis& h = r->hypotheses[k];
    h.start = toSamples(in, h.start);
    h.end = toSamples(in, h.end);
    for (uint32_t i = 0; i < h.itemCount; ++i) {
      h.items[i].start = toSamples(in, h.items[i].start);
      h.items[i].end = toSamples(in, h.items[i].end);
    }
  }
}

// Accepts null and records whose build stopped early, and frees from the inside out: alternatives,
// items, hypotheses, then the record.
void asrspill_FreeResultRecord(RecognizerInstance* in, LowLevelResult* r) {
  if (!r) return;
  for (uint32_t k = 0; r->hypotheses && k < r->hypothesisCount; ++k) freeHypothesis(in->heap, &r->hypotheses[k]);
  heap_Free(in->heap, r->hypotheses);
  heap_Free(in->heap, r);
}

uint32_t asrspill_GetResultEx(RecognizerInstance* in, const AsrScoreOffsets* offsets, LowLevelResult** out) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  if (!out) return asr::fail(in, kAsrNullArgument);
  *out = nullptr;
  asr::clearError(in);
  // The empty kind is tested before the pending pointer, so it yields an empty record even when
  // that pointer is null. The pending result is not dropped here, so the call can be repeated.
  if (int32_t(in->pendingKind) == asr::kKindEmpty) {
    if (asrspill_EmptyResult(in, out) == kAsrOk) return kAsrOk;
    return record(in, kAsrOutOfMemory);
  }
  if (!in->pendingResult) return kAsrFailed;
  if (in->pendingKind == uint32_t(asr::kKindGraph)) {
    return asrspill_BuildGraphResult(in, offsets, out, static_cast<const Decoder6Result*>(in->pendingResult));
  }
  if (in->pendingKind == uint32_t(asr::kKindTwoPass)) {
    return asrspill_CopyTwoPassResult(in, offsets, out, static_cast<const LowLevelResult*>(in->pendingResult));
  }
  if (in->pendingKind == uint32_t(asr::kKindTree)) {
    return asrspill_BuildTreeResult(in, offsets, out, static_cast<const Decoder4Result*>(in->pendingResult),
                                    uint32_t(in->pendingArg));
  }
  if (in->pendingKind != uint32_t(asr::kKindWordNet)) return asr::fail(in, kAsrFailed);
  return asrspill_BuildWordNetResult(in, offsets, out, static_cast<const Decoder2Result*>(in->pendingResult), 1);
}

// Without offsets, word-network hypotheses are not sorted and stay in the order of the decoder's
// paths.
uint32_t asrspill_GetResult(RecognizerInstance* in, LowLevelResult** out) {
  return asrspill_GetResultEx(in, nullptr, out);
}

// The record goes back to this instance's heap, so it must be one this instance made. The recorded
// error is left alone.
uint32_t asrspill_FreeResult(RecognizerInstance* in, LowLevelResult* result) {
  if (const uint32_t s = asrspill_CheckHandle(in)) return s;
  asrspill_FreeResultRecord(in, result);
  return kAsrOk;
}

void asrspill_OffsetHypotheses(LowLevelResult* r, const AsrScoreOffsets* offsets) {
  for (uint32_t k = 0; offsets && k < r->hypothesisCount && k < offsets->count; ++k)
    r->hypotheses[k].score += offsets->values[k];
  // Runs even without offsets, so the list always leaves here with the lowest score first. Equal
  // scores keep their order.
  std::stable_sort(r->hypotheses, r->hypotheses + r->hypothesisCount,
                   [](const AsrHypothesis& a, const AsrHypothesis& b) { return a.score < b.score; });
}

}  // extern "C"

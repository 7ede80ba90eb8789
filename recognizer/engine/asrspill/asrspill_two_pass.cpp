// The two-pass mode's second pass: the first pass's best hypothesis keeps
// its leading and closing items; between them every group of stretches
// where the top hypotheses place words becomes one item whose alternatives
// are the words that compete when the stretch's stored frames are decoded
// again over the word loop, with their posterior costs.
//
// Whatever happens, the instance leaves it in the ready state with the
// first-pass network in the decoder, its trailing-silence mode, N-best
// count, frame readers, extra-event detector and the scorer's replay as
// they were. A step that fails frees the partial result: no result is then
// pending or available. The CE 5 edition's second pass is
// asrspill_two_pass_ce5.cpp.
#include "runtime/qx_edition.h"
#if !QX_EDITION_CE5
#include <cstring>

#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/asrspill/asrspill_result.h"
#include "recognizer/engine/asrspill/asrspill_segment_pass.h"
#include "recognizer/engine/asrspill/asrspill_two_pass.h"
#include "recognizer/framework/ooc_algorithms.h"
#include "runtime/qx_heap.h"

namespace {

using asr::outOfMemory;

constexpr uint32_t kSegmentNBest = 100;  // competing words per stretch, and the room of the work buffers

int compareWordIds(const void* a, const void* b) {
  // Equal ids compare as greater.
  return static_cast<const AsrAlternative*>(a)->word < static_cast<const AsrAlternative*>(b)->word ? -1 : 1;
}

int compareCosts(const void* a, const void* b) {
  const int32_t x = static_cast<const AsrAlternative*>(a)->confidence;
  const int32_t y = static_cast<const AsrAlternative*>(b)->confidence;
  return x < y ? -1 : x > y ? 1 : 0;
}

// What the result keeps of the first pass's best hypothesis.
struct Kept {
  AsrHypothesis best;  // its items not kept
  AsrItem first, last;
  AsrAlternative firstWord, lastWord;
  uint32_t flag;
};

Kept keep(const LowLevelResult* r) {
  Kept k{};
  k.flag = r->flag;
  const AsrHypothesis& h = r->hypotheses[0];
  k.best = h;
  k.best.items = nullptr;
  k.first = h.items[0];
  k.last = h.items[h.itemCount - 1];
  k.firstWord = k.first.alternatives[0];
  k.lastWord = k.last.alternatives[0];
  return k;
}

bool oneWordItem(RecognizerInstance* in, const AsrItem& from, const AsrAlternative& word, AsrItem* to) {
  *to = from;
  to->alternativeCount = 1;
  to->alternatives = static_cast<AsrAlternative*>(heap_Alloc(in->heap, sizeof(AsrAlternative)));
  if (!to->alternatives) return outOfMemory(in);
  to->alternatives[0] = word;
  return true;
}

// The result shell: one hypothesis of groups + 2 items, the inner ones empty.
LowLevelResult* skeleton(RecognizerInstance* in, const Kept& k, uint32_t groups) {
  auto* r = static_cast<LowLevelResult*>(heap_Calloc(in->heap, 1, sizeof(LowLevelResult)));
  if (!r) {
    outOfMemory(in);
    return nullptr;
  }
  r->flag = k.flag;
  r->hypotheses = static_cast<AsrHypothesis*>(heap_Calloc(in->heap, 1, sizeof(AsrHypothesis)));
  AsrItem* items = r->hypotheses ? static_cast<AsrItem*>(heap_Calloc(in->heap, groups + 2, sizeof(AsrItem))) : nullptr;
  if (!items) {
    asrspill_FreeResultRecord(in, r);
    outOfMemory(in);
    return nullptr;
  }
  r->hypothesisCount = 1;
  AsrHypothesis& h = r->hypotheses[0];
  h = k.best;
  h.items = items;
  h.itemCount = groups + 2;
  if (!oneWordItem(in, k.first, k.firstWord, &items[0]) ||
      !oneWordItem(in, k.last, k.lastWord, &items[groups + 1])) {
    asrspill_FreeResultRecord(in, r);
    return nullptr;
  }
  return r;
}

using asr::SegmentPass;

// The words competing over [start, end) with their posterior costs, sorted
// by word id: 0, 1 when the decoding fails, 2 when memory runs out.
uint32_t segmentPosteriors(RecognizerInstance* in, uint32_t start, uint32_t end, AsrAlternative** records,
                           uint32_t* count, uint32_t* weights) {
  *count = 0;
  if (asrspill_DecodeSegment(in, start, end) != 0) return kAsrFailed;
  const auto* list = static_cast<const Decoder2Result*>(in->secondPassResult);
  const WordNetwork* view = in->mode3View;
  if (!view) return asr::fail(in, kAsrFailed);
  if (!list || !list->firstPath) return kAsrOk;
  int32_t scores[kSegmentNBest];
  int32_t pathScores[kSegmentNBest];
  uint32_t words[kSegmentNBest];
  uint32_t n = 0;
  for (const PathRecord* p = list->firstPath; p && n < kSegmentNBest; p = p->next) {
    const int64_t e = asr::loopWordElement(view, p);
    if (e < 0) continue;
    scores[n] = p->first->absScore;
    pathScores[n] = p->total;
    words[n++] = asr::loopWord(view, e);
  }
  if (n == 0) return kAsrOk;
  uint32_t best = uint32_t(pathScores[0]);
  for (uint32_t i = 1; i < n; ++i) best = uint32_t(pathScores[i]) < best ? uint32_t(pathScores[i]) : best;
  const uint32_t frames = end - start;
  if (!list->tracks[2] || frames > list->trackCapacity) return asr::fail(in, kAsrFailed);
  const int32_t background = list->tracks[2][frames];
  const int32_t reference = int32_t(best) < background ? int32_t(best) : background;
  if (!*records) {
    *records = static_cast<AsrAlternative*>(heap_Alloc(in->heap, kSegmentNBest * sizeof(AsrAlternative)));
    if (!*records) {
      outOfMemory(in);
      return kAsrOutOfMemory;
    }
  }
  AsrAlternative* r = *records;
  asrspill_PosteriorCosts(scores, n, reference, background, weights, r);
  for (uint32_t i = 0; i < n; ++i) {
    r[i].score = scores[i];
    r[i].word = words[i];
  }
  ooc_QSort(r, n, sizeof(AsrAlternative), compareWordIds);
  *count = n;
  return kAsrOk;
}

// One stretch's words into the item: taken over when the item has none (the
// caller's array then belongs to the item), else merged by word id, the
// lower cost winning for a word both hold. False when memory runs out.
bool mergeAlternatives(RecognizerInstance* in, AsrItem* item, AsrAlternative** records, uint32_t r) {
  if (r == 0) return true;
  if (item->alternativeCount == 0) {
    heap_Free(in->heap, item->alternatives);
    item->alternatives = *records;
    item->alternativeCount = r;
    *records = nullptr;
    return true;
  }
  const AsrAlternative* a = item->alternatives;
  const AsrAlternative* b = *records;
  const uint32_t na = item->alternativeCount;
  auto* merged = static_cast<AsrAlternative*>(heap_Alloc(in->heap, (size_t(na) + r) * sizeof(AsrAlternative)));
  if (!merged) return outOfMemory(in);
  uint32_t i = 0, j = 0, m = 0;
  while (i < na && j < r) {
    if (a[i].word < b[j].word) {
      merged[m++] = a[i++];
    } else if (b[j].word < a[i].word) {
      merged[m++] = b[j++];
    } else {
      merged[m++] = b[j].confidence < a[i].confidence ? b[j] : a[i];
      ++i;
      ++j;
    }
  }
  while (i < na) merged[m++] = a[i++];
  while (j < r) merged[m++] = b[j++];
  heap_Free(in->heap, item->alternatives);
  item->alternatives = merged;
  item->alternativeCount = m;
  return true;
}

// Item g + 1 from group g: its words and its span. False when a step fails.
bool fillItem(RecognizerInstance* in, const AsrSegmentGroup& g, AsrItem* item, AsrAlternative** records,
              uint32_t* weights) {
  uint32_t first = 0xFFFFFFFF, last = 0;
  for (uint32_t s = 0; s < g.count; ++s) {
    const AsrSegment& seg = g.segments[s];
    uint32_t n = 0;
    if (segmentPosteriors(in, seg.start, seg.end, records, &n, weights) != kAsrOk) return false;
    if (!mergeAlternatives(in, item, records, n)) return false;
    first = seg.start < first ? seg.start : first;
    last = seg.end > last ? seg.end : last;
  }
  item->start = g.count ? first : 0;
  item->end = last;
  if (item->alternativeCount) ooc_QSort(item->alternatives, item->alternativeCount, sizeof(AsrAlternative), compareCosts);
  return true;
}

// The inner items, their edges, and no item without words.
bool fillItems(RecognizerInstance* in, AsrHypothesis* h, const AsrSegmentGroup* groups, uint32_t count) {
  auto* weights = static_cast<uint32_t*>(heap_Alloc(in->heap, kSegmentNBest * sizeof(uint32_t)));
  if (!weights) return outOfMemory(in);
  AsrAlternative* records = nullptr;
  bool ok = true, empty = false;
  for (uint32_t g = 0; ok && g < count; ++g) {
    ok = fillItem(in, groups[g], &h->items[g + 1], &records, weights);
    empty = empty || h->items[g + 1].alternativeCount == 0;
  }
  heap_Free(in->heap, records);
  heap_Free(in->heap, weights);
  if (!ok) return false;
  h->items[0].end = h->items[1].start;
  h->items[h->itemCount - 1].start = h->items[h->itemCount - 2].end;
  if (empty) asr::removeEmptyItems(in, h);
  asrspill_FixItemOverlaps(h);
  return true;
}

// Steps 1 to 7: the first-pass result, its groups, the new result.
LowLevelResult* twoPassResult(RecognizerInstance* in, SegmentPass* pass, bool* ok) {
  LowLevelResult* firstPass = nullptr;
  const auto* list = static_cast<const Decoder2Result*>(in->secondPassResult);
  if (asrspill_BuildWordNetResult(in, nullptr, &firstPass, list, 0) != kAsrOk || firstPass->hypothesisCount == 0 ||
      firstPass->hypotheses[0].itemCount == 0) {
    asrspill_FreeResultRecord(in, firstPass);
    *ok = false;
    return nullptr;
  }
  AsrSegmentGroup* groups = nullptr;
  uint32_t count = 0;
  if (asrspill_SegmentGroupsFromNBest(in, firstPass, &groups, &count) != kAsrOk) {
    asrspill_FreeResultRecord(in, firstPass);
    *ok = false;
    return nullptr;
  }
  const Kept k = keep(firstPass);
  asrspill_FreeResultRecord(in, firstPass);
  LowLevelResult* r = skeleton(in, k, count);
  *ok = r && pass->enter() && (count == 0 || fillItems(in, &r->hypotheses[0], groups, count));
  asrspill_FreeGroups(in, groups, count);
  return r;
}

}  // namespace

extern "C" {

uint32_t asrspill_DecodeSegment(RecognizerInstance* in, uint32_t start, uint32_t end) {
  return asr::decodeStoredFrames(in, start, end, true);
}

void asrspill_FixItemOverlaps(AsrHypothesis* h) {
  for (uint32_t i = 1; i + 1 < h->itemCount; ++i) {
    AsrItem& a = h->items[i];
    AsrItem& b = h->items[i + 1];
    if (a.end <= b.start) continue;
    if (int64_t(b.start) - a.start < int64_t(b.end) - a.end) {
      b.start = a.end;
    } else {
      a.end = b.start;
    }
  }
}

uint32_t asrspill_PostProcessTwoPass(RecognizerInstance* in) {
  SegmentPass pass{in, kSegmentNBest};
  bool ok = false;
  LowLevelResult* r = twoPassResult(in, &pass, &ok);
  return pass.finish(r, ok);
}

}  // extern "C"

#endif  // !QX_EDITION_CE5

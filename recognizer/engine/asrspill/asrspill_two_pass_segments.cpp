// Where the two-pass mode looks again: the inner words longer than 120
// milliseconds of the first pass's top hypotheses (the best and up to nine
// that score within about a 500th of it), each stretch once, near-equal
// stretches merged (the better hypothesis's stays) until there are not many
// more than the best hypothesis has inner words, then grouped by overlap.
#include "runtime/qx_edition.h"
#if !QX_EDITION_CE5
#include <cstring>

#include "recognizer/engine/asrspill/asrspill_internal.h"
#include "recognizer/engine/asrspill/asrspill_two_pass.h"
#include "recognizer/framework/ooc_algorithms.h"
#include "runtime/qx_heap.h"

namespace {

constexpr uint32_t kTopHypotheses = 10;
constexpr int64_t kScoreSlackBase = 250, kScoreSlackDivisor = 500;
constexpr uint32_t kFirstTolerance = 2;
constexpr int32_t kSplitEndSlack = 4;  // a moved segment ends at most 3 frames before the new one

int compareSegments(const void* a, const void* b) {
  const auto* x = static_cast<const AsrSegment*>(a);
  const auto* y = static_cast<const AsrSegment*>(b);
  if (x->start != y->start) return x->start < y->start ? -1 : 1;
  if (x->end != y->end) return x->end < y->end ? -1 : 1;
  if (x->hypothesis != y->hypothesis) return x->hypothesis < y->hypothesis ? -1 : 1;
  return 0;
}

// The hypotheses that feed segments: the best and those after it that
// score below best + (best + 250) / 500, stopping at the first that does not.
uint32_t topHypotheses(const LowLevelResult* r) {
  const int64_t best = r->hypotheses[0].score;
  const int64_t limit = best + (best + kScoreSlackBase) / kScoreSlackDivisor;
  uint32_t n = 1;
  while (n < r->hypothesisCount && n < kTopHypotheses && r->hypotheses[n].score < limit) ++n;
  return n;
}

bool longEnough(const AsrItem& item, uint32_t q) { return item.end > item.start && item.end - item.start > q; }

// How many segments the merge leaves at most, from the best hypothesis's inner word count.
int64_t segmentLimit(int64_t n) {
  if (n < 6) return n + 3;
  if (n < 12) return n + n / 2;
  return n + 6;
}

bool near(uint32_t a, uint32_t b, uint32_t t) { return (a > b ? a - b : b - a) <= t; }

void erase(AsrSegment* s, uint32_t* count, uint32_t at) {
  std::memmove(&s[at], &s[at + 1], (*count - at - 1) * sizeof(AsrSegment));
  --*count;
}

// One merge round with tolerance t.
void mergeRound(AsrSegment* s, uint32_t* count, uint32_t t) {
  for (uint32_t i = 0; i < *count;) {
    bool iGone = false;
    for (uint32_t j = i + 1; j < *count;) {
      if (!near(s[j].start, s[i].start, t) || !near(s[j].end, s[i].end, t)) {
        ++j;
      } else if (s[j].hypothesis < s[i].hypothesis) {
        erase(s, count, i);
        iGone = true;
        break;
      } else {
        erase(s, count, j);
      }
    }
    if (!iGone) ++i;
  }
}

bool groupCreate(RecognizerInstance* in, const AsrSegment& first, uint32_t capacity, AsrSegmentGroup* g) {
  g->segments = static_cast<AsrSegment*>(heap_Alloc(in->heap, size_t(capacity) * sizeof(AsrSegment)));
  if (!g->segments) {
    in->system.outOfMemory = 1;
    return false;
  }
  g->segments[0] = first;
  g->count = 1;
  g->earliestEnd = first.end;
  return true;
}

void groupAdd(AsrSegmentGroup* g, const AsrSegment& s) {
  g->segments[g->count++] = s;
  if (s.end < g->earliestEnd) g->earliestEnd = s.end;
}

// Moves into the new group the old group's segments that lie mostly after
// the new group's first segment starts and end about where it ends.
void groupSplit(AsrSegmentGroup* old, AsrSegmentGroup* fresh) {
  const AsrSegment lead = fresh->segments[0];
  uint32_t kept = 0;
  for (uint32_t i = 0; i < old->count; ++i) {
    const AsrSegment s = old->segments[i];
    if (2 * lead.start < s.start + s.end && int32_t(lead.end - s.end) < kSplitEndSlack) {
      groupAdd(fresh, s);
    } else {
      old->segments[kept++] = s;
    }
  }
  old->count = kept;
}

// The sorted, merged segments of the top hypotheses; null with *count 0
// when there are none (or memory ran out: *failed).
AsrSegment* collectSegments(RecognizerInstance* in, const LowLevelResult* r, uint32_t* count, bool* failed) {
  const uint32_t q = in->samplesPerFrame ? (in->sampleRate * 12 / in->samplesPerFrame) / 100 : 0;
  const uint32_t top = topHypotheses(r);
  uint32_t n = 0;
  for (uint32_t k = 0; k < top; ++k) {
    const AsrHypothesis& h = r->hypotheses[k];
    for (uint32_t i = 1; i + 1 < h.itemCount; ++i) n += longEnough(h.items[i], q);
  }
  *count = 0;
  if (n == 0) return nullptr;
  auto* s = static_cast<AsrSegment*>(heap_Alloc(in->heap, size_t(n) * sizeof(AsrSegment)));
  if (!s) {
    in->system.outOfMemory = 1;
    *failed = true;
    return nullptr;
  }
  for (uint32_t k = 0; k < top; ++k) {
    const AsrHypothesis& h = r->hypotheses[k];
    for (uint32_t i = 1; i + 1 < h.itemCount; ++i) {
      if (longEnough(h.items[i], q)) s[(*count)++] = AsrSegment{h.items[i].start, h.items[i].end, int32_t(k)};
    }
  }
  ooc_QSort(s, *count, sizeof(AsrSegment), compareSegments);
  for (uint32_t i = 1; i < *count;) {
    if (s[i].start == s[i - 1].start && s[i].end == s[i - 1].end) {
      erase(s, count, i);
    } else {
      ++i;
    }
  }
  const int64_t limit = segmentLimit(int64_t(r->hypotheses[0].itemCount) - 2);
  uint32_t t = kFirstTolerance;
  do {
    mergeRound(s, count, t++);
  } while (*count > limit);
  return s;
}

}  // namespace

extern "C" {

uint32_t asrspill_SegmentGroupsFromNBest(RecognizerInstance* in, const LowLevelResult* r, AsrSegmentGroup** groups,
                                         uint32_t* groupCount) {
  *groups = nullptr;
  *groupCount = 0;
  if (!r || r->hypothesisCount == 0 || r->hypotheses[0].itemCount == 0) return kAsrOk;
  bool failed = false;
  uint32_t n = 0;
  AsrSegment* s = collectSegments(in, r, &n, &failed);
  if (failed) return kAsrOutOfMemory;
  if (n == 0) return kAsrOk;
  auto* g = static_cast<AsrSegmentGroup*>(heap_Calloc(in->heap, n, sizeof(AsrSegmentGroup)));
  uint32_t made = 0;
  bool ok = g && groupCreate(in, s[0], n, &g[0]);
  if (g && ok) made = 1;
  for (uint32_t i = 1; ok && i < n; ++i) {
    AsrSegmentGroup* current = &g[made - 1];
    if (s[i].start < current->earliestEnd) {
      groupAdd(current, s[i]);
      continue;
    }
    ok = groupCreate(in, s[i], n, &g[made]);
    if (!ok) break;
    groupSplit(current, &g[made]);
    ++made;
  }
  heap_Free(in->heap, s);
  if (!ok) {
    in->system.outOfMemory = 1;
    asrspill_FreeGroups(in, g, made);
    return kAsrOutOfMemory;
  }
  *groups = g;
  *groupCount = made;
  return kAsrOk;
}

void asrspill_FreeGroups(RecognizerInstance* in, AsrSegmentGroup* groups, uint32_t count) {
  for (uint32_t i = 0; groups && i < count; ++i) heap_Free(in->heap, groups[i].segments);
  heap_Free(in->heap, groups);
}

}  // extern "C"

#endif  // !QX_EDITION_CE5

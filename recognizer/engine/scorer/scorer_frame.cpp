// The frame starts: the lazy one (the decoders' variant that scores states
// only on demand) and the batch one (which also adapts the garbage model,
// keeps the mode-3 record table and fills the group-score ring). Both pick
// up the frame, decide whether the remembered component choices still hold,
// and write every entry's score into the decoder's cache.
#include <algorithm>
#include <cstring>

#include "recognizer/engine/scorer/scorer_arith.h"
#include "recognizer/engine/scorer/scorer_internal.h"

namespace scorer {

namespace {

// Step 1: a frame far from the reference vector, or the first frame of an
// utterance, becomes the reference, and the component choices are dropped.
void checkReference(AsrScorer* s, const uint8_t* features, uint32_t threshold, bool continuation) {
  const uint32_t n = std::min(kReferenceBytes, s->featureLength);
  if (!continuation || squaredDistance(features, s->reference, n) >= threshold) {
    std::memcpy(s->reference, features, n);
    clearComponentCache(s);
  }
}

bool ringHolds(const AsrScorer* s, uint32_t frame, const uint8_t* features) {
  const uint32_t at = frame % kRingFrames;
  return s->ringFrames[at] == frame &&
         std::memcmp(s->ringFeatures + uint64_t(at) * s->featureLength, features, s->featureLength) == 0;
}

void takeFromRing(AsrScorer* s, uint32_t frame) {
  const uint32_t at = frame % kRingFrames;
  for (uint32_t g = 0; g < s->groupCount; ++g) s->groupScores[g] = s->ring[uint64_t(g) * kRingFrames + at];
}

void writeRing(AsrScorer* s, uint32_t frame) {
  const uint32_t at = frame % kRingFrames;
  for (uint32_t g = 0; g < s->groupCount; ++g) s->ring[uint64_t(g) * kRingFrames + at] = s->groupScores[g];
  s->ringFrames[at] = frame;
  std::memcpy(s->ringFeatures + uint64_t(at) * s->featureLength, s->features, s->featureLength);
}

// Step 3: per group the best state score (or 1020 for an empty group) plus
// the bias, states scored and cached as needed.
void computeGroups(AsrScorer* s) {
  for (uint32_t g = 0; g < s->groupCount; ++g) {
    const uint16_t from = s->groupBounds[g], to = s->groupBounds[g + 1];
    int32_t best = from == to ? int32_t(kScoreCeiling) : INT16_MAX;
    for (uint16_t i = from; i < to; ++i) {
      const uint16_t state = s->groupMembers[i];
      int16_t& cached = s->scoreCache[state];
      if (cached == kNotComputed) cached = asrspill_ScoreState(s, state);
      best = std::min<int32_t>(best, cached);
    }
    s->groupScores[g] = saturateU16(int64_t(best) + s->bias);
  }
}

// Steps 4 and 5: the garbage group's score lowered to the garbage score,
// then per entry the best of its groups plus its offset, less the bias. An
// entry score is held below the not-computed mark.
void writeEntries(AsrScorer* s, int16_t* cache) {
  if (s->garbageSwitch == 0) {
    const int64_t garbage = int64_t(garbageScore(s)) + s->bias;
    uint16_t& group = s->groupScores[s->garbageGroup];
    if (garbage < group) group = saturateU16(garbage);
  }
  if (!cache) return;
  for (uint32_t e = 0; e < s->entryCount; ++e) {
    int64_t best = INT32_MAX;
    for (uint16_t i = s->entryBounds[e]; i < s->entryBounds[e + 1]; ++i)
      best = std::min<int64_t>(best, s->groupScores[s->entryMembers[i]]);
    cache[e] = std::min(saturate16(best + s->entryOffsets[e] - s->bias), int16_t(kNotComputed - 1));
  }
}

void startFrame(AsrScorer* s, const uint8_t* features, int16_t bias, uint32_t threshold, bool continuation) {
  checkReference(s, features, threshold, continuation);
  std::memcpy(s->features, features, s->featureLength);
  s->bias = bias;
}

}  // namespace

void clearComponentCache(AsrScorer* s) {
  if (s->componentCache) std::memset(s->componentCache, 0, uint64_t(s->stateCount) * s->cacheEntryBytes);
}

}  // namespace scorer

using namespace scorer;

void asrspill_ScorerSetFrame(void* scorer, int16_t* cache, const uint8_t* features, uint32_t, int16_t bias,
                             uint32_t frame) {
  AsrScorer* s = of(scorer);
  if (!s->ready || !features) return;
  startFrame(s, features, bias, s->thresholds[kLazyThreshold], frame != 0);
  std::fill_n(s->scoreCache, s->stateCount, kNotComputed);
  if (ringHolds(s, frame, features)) takeFromRing(s, frame);
  else computeGroups(s);
  writeEntries(s, cache);
}

void asrspill_ScoreBatch(void* scorer, int16_t* cache, const uint8_t* features, uint32_t flag, int16_t bias,
                         uint32_t frame) {
  AsrScorer* s = of(scorer);
  if (!s->ready || !features) return;
  const bool replayed = recordOrReplay(s, frame, bias);
  startFrame(s, features, bias, s->thresholds[kBatchThreshold], frame != 0);
  if (flag == 0 && s->garbageSwitch == 0) adaptGarbage(s);
  if (!replayed) std::fill_n(s->scoreCache, s->stateCount, kNotComputed);
  if (ringHolds(s, frame, features)) takeFromRing(s, frame);
  else computeGroups(s);
  writeRing(s, frame);
  writeEntries(s, cache);
}

int16_t* asrspill_ScorerScoreCache(void* scorer, uint32_t* stateCount) {
  AsrScorer* s = of(scorer);
  if (stateCount) *stateCount = s->scoreCacheCount;
  return s->scoreCache;
}

int16_t asrspill_ScorerFrameOffset(void* scorer) { return of(scorer)->bias; }

// The adaptive garbage model: a score against a mean that follows the frames
// the front end flags as 0, and the saved form of that mean (messages 1, 2).
#include <cstring>

#include "recognizer/engine/scorer/scorer_arith.h"
#include "recognizer/engine/scorer/scorer_internal.h"

namespace scorer {

namespace {

// Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8.
uint32_t alignedUp(uint32_t offset) { return (offset + 3u) & ~3u; }

}  // namespace

int16_t garbageScore(const AsrScorer* s) {
  const uint32_t squared = squaredDistance(s->features, s->garbageMean, s->featureLength);
  // The weight is 16 bits wide here, so componentTerm, which takes a byte, would cut it.
  const int64_t term = (uint64_t(squared) + uint64_t(kWeightFactor) * s->garbageWeight) >> 4;
  return stateScore(scaleValue(term, s->offset, s->shift), s->bias);
}

// Runs after the frame's features are copied in, so the same frame is already scored against the
// moved mean.
void adaptGarbage(AsrScorer* s) {
  for (uint32_t i = 0; i < s->featureLength; ++i) s->garbageMean[i] = adaptedMean(s->features[i], s->garbageMean[i]);
}

// Needs a garbage state that has a component, hence the garbageFound test in loadGarbageState.
void reloadGarbageMean(AsrScorer* s) {
  const uint32_t component = firstComponent(s, s->garbageState);
  std::memcpy(s->garbageMean, s->means + uint64_t(component) * s->meanStride, s->featureLength);
}

bool loadGarbageState(AsrScorer* s, const uint8_t* saved, uint32_t* offset) {
  if (!s->ready) return false;
  // Without saved data the mean restarts from the language data and the offset is left alone.
  if (!saved) {
    if (s->garbageFound) reloadGarbageMean(s);
    return true;
  }
  if (!offset) return false;
  const uint32_t at = alignedUp(*offset);
  std::memcpy(s->garbageMean, saved + at, s->featureLength);
  *offset = at + s->featureLength;
  return true;
}

bool saveGarbageState(const AsrScorer* s, uint8_t* buffer, uint32_t* offset) {
  if (!s->ready || !offset) return false;
  const uint32_t at = alignedUp(*offset);
  // A null buffer still advances the offset, giving the size: from 5 with 24 feature bytes it ends
  // at 32.
  if (buffer) std::memcpy(buffer + at, s->garbageMean, s->featureLength);
  *offset = at + s->featureLength;
  return true;
}

}  // namespace scorer

// Scoring one state by the model kind: the full mixture, the best two or
// best four components remembered in the best-component cache, and the two
// kinds that choose between them by the full-mixture bitmap. This file is
// the one place that maps a model kind to its routine in the CE 6 edition
// (the CE 5 edition's routines are scorer_kinds_ce5.cpp).
#include "runtime/qx_edition.h"
#if !QX_EDITION_CE5
#include "recognizer/engine/scorer/scorer_arith.h"
#include "recognizer/engine/scorer/scorer_internal.h"

namespace scorer {

namespace {

int32_t distance(const AsrScorer* s, uint32_t component) {
  const uint8_t* mean = meanRow(s, component);
  const uint32_t squared =
      s->rowBytes == 32 ? squaredDistance32(s->features, mean) : squaredDistance(s->features, mean, s->rowBytes);
  return componentTerm(squared, weightOf(s, component));
}

int16_t finish(const AsrScorer* s, int64_t value) { return stateScore(scaleValue(value, s->offset, s->shift), s->bias); }

int16_t fullMixture(const AsrScorer* s, uint32_t state) {
  const uint32_t first = firstComponent(s, state), count = s->componentCounts[state];
  int32_t v = kNoComponents;
  for (uint32_t c = 0; c < count; ++c) v = logAdd(v, distance(s, first + c), s->logAdd);
  return finish(s, v);
}

// Slot i of a state's cache entry: the component index + 1, 0 when empty.
uint8_t slot(const uint8_t* entry, bool nibbles, unsigned i) {
  return nibbles ? uint8_t((entry[i / 2] >> (4 * (i % 2))) & 0xF) : entry[i];
}
void setSlot(uint8_t* entry, bool nibbles, unsigned i, uint8_t value) {
  if (nibbles) {
    const unsigned at = 4 * (i % 2);
    entry[i / 2] = uint8_t((entry[i / 2] & ~(0xF << at)) | (value << at));
  } else {
    entry[i] = value;
  }
}

// The best `keep` components (2 or 4), chosen from every component while the
// state's cache entry is empty and remembered there; a state with fewer
// components keeps only those it has, and its remaining slots stay empty.
int16_t bestComponents(AsrScorer* s, uint32_t state, unsigned keep) {
  uint8_t* entry = s->componentCache + uint64_t(state) * s->cacheEntryBytes;
  const uint32_t first = firstComponent(s, state);
  int32_t kept[4];
  unsigned n = 0;
  if (slot(entry, s->cacheNibbles, 0) != 0) {
    for (; n < keep; ++n) {
      const uint8_t index = slot(entry, s->cacheNibbles, n);
      if (index == 0) break;
      kept[n] = distance(s, first + index - 1u);
    }
  } else {
    const uint32_t count = s->componentCounts[state];
    uint8_t chosen[4];
    for (uint32_t c = 0; c < count; ++c) {
      const int32_t d = distance(s, first + c);
      if (n == keep && d >= kept[n - 1]) continue;
      unsigned at = n < keep ? n++ : keep - 1;
      for (; at > 0 && kept[at - 1] > d; --at) {
        kept[at] = kept[at - 1];
        chosen[at] = chosen[at - 1];
      }
      kept[at] = d;
      chosen[at] = uint8_t(c + 1);
    }
    for (unsigned i = 0; i < n; ++i) setSlot(entry, s->cacheNibbles, i, chosen[i]);
  }
  if (n == 0) return finish(s, kNoComponents);
  int32_t v = kept[0];
  for (unsigned i = 1; i < n; ++i) v = logAdd(v, kept[i], s->logAdd);
  return finish(s, v);
}

}  // namespace

}  // namespace scorer

using namespace scorer;

int16_t asrspill_ScoreState(void* scorer, uint32_t state) {
  AsrScorer* s = of(scorer);
  if (!s->ready || state >= s->stateCount) return stateScore(kScoreCeiling, s->bias);
  switch (s->kind) {
    case kScorerKindFullMixture:
      return fullMixture(s, state);
    case kScorerKindBestTwo:
      return bestComponents(s, state, 2);
    case kScorerKindBestFour:
      return bestComponents(s, state, 4);
    case kScorerKindMarkedFullElseTwo:
      return fullMixtureMarked(s, state) ? fullMixture(s, state) : bestComponents(s, state, 2);
    case kScorerKindMarkedFourElseTwo:
      return bestComponents(s, state, fullMixtureMarked(s, state) ? 4 : 2);
    default:
      return 0;
  }
}

#endif  // !QX_EDITION_CE5

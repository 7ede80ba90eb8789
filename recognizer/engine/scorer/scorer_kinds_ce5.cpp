// Scoring one state by the model kind in the CE 5 edition: each kind has a
// full pass, which scores every component of the state and remembers the
// best ones in the state's cache entry, and a cached pass, which scores only
// the remembered components until the frame start clears the cache. Kinds 2
// and 4 choose their components by the distance over the first 16 feature
// bytes plus the weight term, and complete only the chosen ones. This file
// is the one place that maps a model kind to its routine in this edition;
// it has no kind 6.
#include "runtime/qx_edition.h"
#if QX_EDITION_CE5
#include <algorithm>
#include <cmath>
#include <cstring>

#include "recognizer/engine/scorer/scorer_arith.h"
#include "recognizer/engine/scorer/scorer_internal.h"

namespace scorer {

namespace {

// The value a log-add chain starts from, far above any component's term.
constexpr int32_t kChainStart = 1000000;
// The kind-0 full pass's starting bounds of its two best terms.
constexpr int32_t kFirstBound = 100000, kSecondBound = 100001;
// The feature bytes that choose the components of kinds 2 and 4.
constexpr uint32_t kHeadBytes = 16;
// The kind-0 cached pass's weight term in place of 80 x weight.
constexpr uint32_t kCachedWeightTerm = 320;

// Squared distance over the first 16 bytes, and over the rest of the row.
// Rows are whole 16-byte steps, zero-padded in features and means alike;
// the usual 24-byte vector takes two steps of fixed length.
uint32_t headDistance(const AsrScorer* s, uint32_t c) {
  return s->rowBytes >= kHeadBytes ? squaredDistance(s->features, meanRow(s, c), kHeadBytes) : 0;
}
uint32_t tailDistance(const AsrScorer* s, uint32_t c) {
  if (s->rowBytes <= kHeadBytes) return 0;
  const uint8_t* x = s->features + kHeadBytes;
  const uint8_t* m = meanRow(s, c) + kHeadBytes;
  return s->rowBytes == 2 * kHeadBytes ? squaredDistance(x, m, kHeadBytes)
                                        : squaredDistance(x, m, s->rowBytes - kHeadBytes);
}
// The head distance plus the weight term: what kinds 2 and 4 choose by.
uint64_t headSum(const AsrScorer* s, uint32_t c) {
  return uint64_t(headDistance(s, c)) + uint64_t(kWeightFactor) * weightOf(s, c);
}
// A component's whole term: (squared distance + weight term) >> 4.
int32_t fullTerm(const AsrScorer* s, uint32_t c) {
  return int32_t((headSum(s, c) + tailDistance(s, c)) >> 4);
}

int16_t finish(const AsrScorer* s, int64_t value) {
  return stateScore(scaleValue(value, s->offset, s->shift), s->bias);
}

// The state's cache entry: a byte for kinds 0, 2 and 3, a u32 for kind 4.
uint8_t* cacheByte(const AsrScorer* s, uint32_t state) { return s->componentCache + state; }
uint8_t* cacheWord(const AsrScorer* s, uint32_t state) { return s->componentCache + uint64_t(state) * 4; }

// The two smallest values seen and the components they came from; a tie
// keeps the earlier component.
template <typename T>
struct BestTwo {
  T best, second;
  uint32_t bestAt = 0, secondAt = 0;
  void offer(T v, uint32_t c) {
    if (v < best) {
      second = best;
      secondAt = bestAt;
      best = v;
      bestAt = c;
    } else if (v < second) {
      second = v;
      secondAt = c;
    }
  }
  uint8_t packed() const { return uint8_t((bestAt & 0xF) | (secondAt & 0xF) << 4); }
};

int16_t kind0Full(AsrScorer* s, uint32_t state) {
  const uint32_t first = firstComponent(s, state), count = s->componentCounts[state];
  int32_t acc = kChainStart;
  BestTwo<int32_t> two{kFirstBound, kSecondBound};
  for (uint32_t c = 0; c < count; ++c) {
    const int32_t t = fullTerm(s, first + c);
    acc = logAdd(acc, t, s->logAdd);
    two.offer(t, c);
  }
  *cacheByte(s, state) = two.packed();
  return finish(s, acc);
}

// The remembered pair of a state's cache byte, as component numbers. A byte
// is only ever written by its own state's full pass: both indices lie below
// the state's count (a nibble of a state of more than 16 components too).
void cachedPair(const AsrScorer* s, uint32_t state, uint32_t* a, uint32_t* b) {
  const uint8_t entry = *cacheByte(s, state);
  const uint32_t first = firstComponent(s, state);
  *a = first + (entry & 0xF);
  *b = first + (entry >> 4);
}

int16_t kind0Cached(const AsrScorer* s, uint32_t state) {
  uint32_t a, b;
  cachedPair(s, state, &a, &b);
  auto term = [&](uint32_t c) {
    return int32_t((uint64_t(headDistance(s, c)) + tailDistance(s, c) + kCachedWeightTerm) >> 4);
  };
  return finish(s, logAdd(term(a), term(b), s->logAdd));
}

int16_t kind2Full(AsrScorer* s, uint32_t state) {
  const uint32_t first = firstComponent(s, state), count = s->componentCounts[state];
  if (count == 0) return finish(s, kChainStart);
  BestTwo<uint64_t> two{UINT64_MAX, UINT64_MAX};
  for (uint32_t c = 0; c < count; ++c) two.offer(headSum(s, first + c), c);
  *cacheByte(s, state) = two.packed();
  const int32_t a = int32_t((two.best + tailDistance(s, first + two.bestAt)) >> 4);
  // A state of one component has no second (and its byte stays 0).
  if (count == 1) return finish(s, a);
  const int32_t b = int32_t((two.second + tailDistance(s, first + two.secondAt)) >> 4);
  return finish(s, logAdd(a, b, s->logAdd));
}

int16_t kind2Cached(const AsrScorer* s, uint32_t state) {
  uint32_t a, b;
  cachedPair(s, state, &a, &b);
  return finish(s, logAdd(fullTerm(s, a), fullTerm(s, b), s->logAdd));
}

// The four of kind 4: the first four components start the list, each later
// one takes the place of the list's worst when it is smaller. A state of
// fewer components lists those it has.
int16_t kind4Full(AsrScorer* s, uint32_t state) {
  const uint32_t first = firstComponent(s, state), count = s->componentCounts[state];
  const uint32_t n = std::min(count, 4u);
  uint64_t sums[4];
  uint32_t at[4] = {0, 0, 0, 0};
  for (uint32_t i = 0; i < n; ++i) {
    sums[i] = headSum(s, first + i);
    at[i] = i;
  }
  for (uint32_t c = 4; c < count; ++c) {
    const uint64_t sum = headSum(s, first + c);
    const uint32_t worst = uint32_t(std::max_element(sums, sums + 4) - sums);
    if (sum < sums[worst]) {
      sums[worst] = sum;
      at[worst] = c;
    }
  }
  int32_t acc = kChainStart;
  for (uint32_t i = 0; i < n; ++i)
    acc = logAdd(acc, int32_t((sums[i] + tailDistance(s, first + at[i])) >> 4), s->logAdd);
  uint8_t* entry = cacheWord(s, state);
  for (uint32_t i = 0; i < 4; ++i) entry[i] = uint8_t(at[i]);
  return finish(s, acc);
}

// The remembered components in their list order; as many as the state has,
// at most four.
int16_t kind4Cached(const AsrScorer* s, uint32_t state) {
  const uint32_t first = firstComponent(s, state), n = std::min<uint32_t>(s->componentCounts[state], 4u);
  const uint8_t* entry = cacheWord(s, state);
  int32_t acc = kChainStart;
  for (uint32_t i = 0; i < n; ++i) acc = logAdd(acc, fullTerm(s, first + entry[i]), s->logAdd);
  return finish(s, acc);
}

bool chosen(const AsrScorer* s, uint32_t state) {
  if (s->cacheEntryBytes == 1) return *cacheByte(s, state) != 0;
  uint32_t word;
  std::memcpy(&word, cacheWord(s, state), sizeof word);
  return word != 0;
}

int16_t kind0(AsrScorer* s, uint32_t state) { return chosen(s, state) ? kind0Cached(s, state) : kind0Full(s, state); }
int16_t kind2(AsrScorer* s, uint32_t state) { return chosen(s, state) ? kind2Cached(s, state) : kind2Full(s, state); }

// The penalty of the selected garbage state: (0.5 - 6.4 x ln(k / count)),
// k = 2 for kind 2 and 4 for kind 4, made unsigned by truncation. A state of
// fewer than k components makes the expression negative: its penalty is 0.
constexpr double kPenaltyScale = 6.4;

}  // namespace

uint16_t ce5GarbageWeight(uint16_t kind, uint32_t count) {
  double k;
  if (kind == kScorerKindBestTwo) k = 2;
  else if (kind == kScorerKindBestFour) k = 4;
  else return 0;
  if (count == 0) return 0;
  const double p = 0.5 - kPenaltyScale * std::log(k / double(count));
  return p <= 0 ? 0 : uint16_t(p);
}

}  // namespace scorer

using namespace scorer;

int16_t asrspill_ScoreState(void* scorer, uint32_t state) {
  AsrScorer* s = of(scorer);
  if (!s->ready || state >= s->stateCount) return stateScore(kScoreCeiling, s->bias);
  switch (s->kind) {
    case kScorerKindFullMixture:
      return kind0(s, state);
    case kScorerKindBestTwo:
      return kind2(s, state);
    case kScorerKindMarkedFullElseTwo:
      return fullMixtureMarked(s, state) ? kind0(s, state) : kind2(s, state);
    case kScorerKindBestFour:
      return chosen(s, state) ? kind4Cached(s, state) : kind4Full(s, state);
    default:
      return 0;
  }
}

#endif  // QX_EDITION_CE5

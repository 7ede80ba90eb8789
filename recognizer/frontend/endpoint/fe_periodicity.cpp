// The periodicity detector of the end-pointer.
#include "recognizer/frontend/endpoint/fe_periodicity.h"

#include <algorithm>
#include <cstring>

#include "recognizer/fixmath/fefix.h"
#include "recognizer/fixmath/fefix_logsum.h"
#include "recognizer/fixmath/fefix_ops.h"
#include "recognizer/frontend/graph/fe_module.h"

using namespace fefix;

namespace {

// W(lag): the log energy of the half frame that starts lag samples before
// the newest one.
int32_t windowEnergy(const FePeriodicity& p, uint32_t lag) {
  // historyLength is lagMax + half, so any lag up to lagMax keeps start from wrapping below zero.
  // With lagMax 100 and half 40, lag 0 starts at 100 and lag 100 at 0.
  const uint32_t start = p.historyLength - p.half - lag;
  uint64_t sum = 0;
  for (uint32_t i = 0; i < p.half; ++i) sum += p.squares[start + i];
  return fefix_LogScaled64(sum);
}

// Nz: the mean of the recorded noise energies, in the log domain.
int32_t noiseLevel(const FePeriodicity& p) {
  // INT32_MIN marks that no noise frame is recorded yet; lessNoise tests for it.
  if (p.noiseCount == 0) return INT32_MIN;
  int32_t acc = p.noise[0];
  for (uint32_t i = 1; i < p.noiseCount; ++i) fefix::logAdd(&acc, p.noise[i]);
  // Subtracting the log of the count divides the sum by it, which makes it a mean.
  return acc - fefix_LogScaled(p.noiseCount, 0);
}

// The sum is taken in 64 bits because nz may be INT32_MIN or lie close to a limit, where adding
// the margin in 32 bits could wrap.
bool belowNoise(int32_t w, int32_t nz, int32_t margin) { return int64_t{w} < int64_t{nz} + margin; }

// Energy with the noise taken out (unchanged without a noise level).
int32_t lessNoise(int32_t w, int32_t nz) {
  if (nz != INT32_MIN) fefix::logSub(&w, nz);
  return w;
}

int32_t voicingScore(const FeEndPointer* e) {
  const FePeriodicity& p = e->detector;
  const int32_t nz = noiseLevel(p);
  if (belowNoise(p.energy, nz, e->voicingMargin)) return 0;
  const uint32_t newest = p.historyLength - p.half;
  int64_t best = 0;
  uint32_t bestLag = 0;
  for (uint32_t lag = e->lagMin; lag <= e->lagMax; ++lag) {
    // Four interleaved passes; a pass that leaves the sum negative ends the lag.
    int64_t sum = 0;
    bool negative = false;
    for (uint32_t pass = 0; pass < 4 && !negative; ++pass) {
      for (uint32_t i = pass; i < p.half; i += 4)
        sum += int64_t{p.history[newest + i]} * p.history[newest + i - lag];
      // A lag can be dropped on a partial sum even if its full sum would be positive. With half 8,
      // the first pass adds only i = 0 and 4.
      negative = sum < 0;
    }
    // The strict comparison lets the shortest lag win a tie.
    if (!negative && sum > best) {
      best = sum;
      bestLag = lag;
    }
  }
  if (bestLag == 0) return 0;
  const int32_t wBest = windowEnergy(p, bestLag);
  if (belowNoise(wBest, nz, e->voicingMargin)) return 0;
  // Half of each log energy gives the square root of their product, the usual divisor of a
  // normalised correlation. Noise is taken out of the two energies but not out of the correlation.
  const int64_t score = int64_t{fefix_LogScaled64(static_cast<uint64_t>(best))} - lessNoise(p.energy, nz) / 2 -
                        lessNoise(wBest, nz) / 2;
  return static_cast<int32_t>(std::clamp<int64_t>(score, INT32_MIN, INT32_MAX));
}

}  // namespace

extern "C" {

int fe_PeriodicitySize(FeEndPointer* e, uint32_t samples) {
  FePeriodicity& p = e->detector;
  fe_PeriodicityFree(e);
  p.half = samples / 2;
  p.historyLength = e->lagMax + p.half;
  // The filter reaches 2 * halfTaps - 1 samples to each side of its centre. With halfTaps 8 the
  // line holds 32 old samples and the first output, centred on x[16], reads x[1] to x[31].
  p.delayLength = 4u * e->halfTaps;
  p.history = static_cast<int16_t*>(fe_ModuleAlloc(&e->module, 2u * p.historyLength));
  p.squares = static_cast<uint32_t*>(fe_ModuleAlloc(&e->module, 4u * p.historyLength));
  p.delay = static_cast<int16_t*>(fe_ModuleAlloc(&e->module, 2u * (p.delayLength + samples)));
  if (!p.history || !p.squares || !p.delay) return 0;
  fe_PeriodicityClear(&p);
  return 1;
}

void fe_PeriodicityFree(FeEndPointer* e) {
  FePeriodicity& p = e->detector;
  fe_ModuleFree(&e->module, p.history);
  fe_ModuleFree(&e->module, p.squares);
  fe_ModuleFree(&e->module, p.delay);
  p.history = p.delay = nullptr;
  p.squares = nullptr;
}

void fe_PeriodicityClear(FePeriodicity* p) {
  if (p->history) std::memset(p->history, 0, 2u * p->historyLength);
  if (p->squares) std::memset(p->squares, 0, 4u * p->historyLength);
  if (p->delay) std::memset(p->delay, 0, 2u * (p->delayLength + 2u * p->half));
  p->noiseCount = p->noisePos = 0;
  p->score = 0;
  p->energy = INT32_MIN;
}

void fe_PeriodicityFrame(FeEndPointer* e, const int16_t* frame) {
  FePeriodicity& p = e->detector;
  if (!p.history || p.half == 0) return;
  const uint32_t samples = 2u * p.half;
  // The delay line holds the last samples of the previous frame; the frame
  // follows it, so every filter output has its taps on both sides.
  int16_t* x = p.delay;
  std::memcpy(x + p.delayLength, frame, 2u * samples);
  // The newest lagMax values move to the front and free the last half entries for this frame.
  std::memmove(p.history, p.history + p.half, 2u * (p.historyLength - p.half));
  std::memmove(p.squares, p.squares + p.half, 4u * (p.historyLength - p.half));
  const uint32_t newest = p.historyLength - p.half;
  const uint32_t centre0 = 2u * e->halfTaps;
  for (uint32_t n = 0; n < p.half; ++n) {
    const uint32_t c = centre0 + 2u * n;
    int64_t acc = shr(int64_t{x[c]}, 1 - int(e->filterShift));  // the centre tap 2^(shift-1)
    for (uint32_t k = 0; k < e->halfTaps; ++k) {
      // Only odd distances carry taps, outermost first: with halfTaps 8, taps[0] sits at distance
      // 15 and taps[7] at 1.
      const uint32_t d = 2u * (e->halfTaps - 1u - k) + 1u;
      acc += int64_t{e->taps[k]} * (int64_t{x[c - d]} + x[c + d]);
    }
    // Saturating to 16 bits bounds the square at 2^30, so the int product below cannot overflow.
    const int16_t y = sat16(shr(acc, e->filterShift));
    p.history[newest + n] = y;
    p.squares[newest + n] = static_cast<uint32_t>(int32_t{y} * y);
  }
  std::memmove(x, x + samples, 2u * p.delayLength);
  // The energy must be set before the score, since voicingScore reads it.
  p.energy = windowEnergy(p, 0);
  p.score = voicingScore(e);
}

void fe_PeriodicityNoiseFrame(FePeriodicity* p) {
  // Call this after fe_PeriodicityFrame, whose energy it stores. The score of that frame is
  // already computed, so the new entry counts from the next frame on; once the ring is full it
  // replaces the oldest.
  p->noise[p->noisePos] = p->energy;
  p->noisePos = (p->noisePos + 1) % kFeNoiseFrames;
  if (p->noiseCount < kFeNoiseFrames) ++p->noiseCount;
}

}  // extern "C"

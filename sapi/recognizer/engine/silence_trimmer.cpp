/*
 * Counts sample-to-sample changes over a sliding window to find where sound begins, then moves the
 * remaining samples to the front of the caller's buffer. Window, position and last sample live in
 * the trimmer, so a silent start may span several buffers. Set-up comes first; once sound or the
 * limit is met, the trimmer turns itself off.
 */
#include "sapi/recognizer/engine/silence_trimmer.h"

#if QX_EDITION_CE5
#include <cstring>
#include <memory>
#include <new>

void SilenceTrimmerSetUp(SilenceTrimmer* t, uint32_t count, uint32_t value) {
  *t = SilenceTrimmer{};
  t->limit = uint32_t(uint64_t(count) * 2000 / 1000);
  t->value = value;
  t->active = 1;
  t->firstSample = 1;
}

uint32_t SilenceTrimmerProcess(SilenceTrimmer* t, int16_t* samples, uint32_t* count) {
  if (!t->active || *count == 0) return 0;
  const uint32_t n = *count;
  if (t->firstSample && n < SilenceTrimmer::kFill) return SilenceTrimmer::kShortFirstBuffer;
  std::unique_ptr<int32_t[]> differences(new (std::nothrow) int32_t[n]);
  if (!differences) return SilenceTrimmer::kNoMemory;
  if (t->firstSample) {
    // Makes the very first difference 0.
    t->previous = samples[0];
    t->firstSample = 0;
  }
  for (uint32_t i = 0; i < n; ++i) {
    differences[i] = int32_t(samples[i]) - t->previous;
    t->previous = samples[i];
  }
  for (uint32_t i = 0; i < n; ++i) {
    if (t->position >= t->limit) {
      // The limit: no more trimming; the rest of the buffer passes.
      t->active = 0;
      std::memmove(samples, samples + i, (n - i) * sizeof *samples);
      *count = n - i;
      return 0;
    }
    ++t->position;
    const uint16_t flag = differences[i] != 0;
    t->nonzero += flag;
    // The slot about to be overwritten holds the oldest flag; taking it off keeps `nonzero` equal
    // to the ring's sum.
    t->nonzero -= t->ring[t->ringIndex];
    t->ring[t->ringIndex] = flag;
    t->ringIndex = (t->ringIndex + 1) % SilenceTrimmer::kRing;
    if (!t->windowFilled) {
      if (t->ringIndex == SilenceTrimmer::kFill) t->windowFilled = 1;
      continue;
    }
    // If every sample differs from the last, `nonzero` reaches 11 at index 11, so 11 samples are
    // dropped.
    if (t->nonzero > SilenceTrimmer::kFill) {
      // Sound: the buffer starts at this sample.
      t->active = 0;
      std::memmove(samples, samples + i, (n - i) * sizeof *samples);
      *count = n - i;
      return 0;
    }
  }
  *count = 0;  // silence all through: dropped
  return 0;
}
#endif

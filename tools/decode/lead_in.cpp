#include "tools/decode/lead_in.h"

#include <algorithm>

namespace decode {
namespace {

// The energy of `n` samples.
int64_t energyOf(const int16_t* s, size_t n) {
  int64_t e = 0;
  for (size_t i = 0; i < n; ++i) e += int64_t{s[i]} * s[i];
  return e;
}

// The first sample of the quietest stretch of `n` samples (the first of
// equals), its energy and the loudest stretch's, by a running sum of squares.
size_t quietest(const int16_t* s, size_t size, size_t n, int64_t* energy, int64_t* loudest) {
  int64_t e = energyOf(s, n);
  int64_t best = e, most = e;
  size_t at = 0;
  for (size_t i = n; i < size; ++i) {
    e += int64_t{s[i]} * s[i] - int64_t{s[i - n]} * s[i - n];
    if (e < best) {
      best = e;
      at = i - n + 1;
    }
    most = std::max(most, e);
  }
  *energy = best;
  *loudest = most;
  return at;
}

// The digital silence the file begins with.
size_t leadingSilence(const std::vector<int16_t>& samples) {
  size_t n = 0;
  while (n < samples.size() && samples[n] == 0) ++n;
  return n;
}

}  // namespace

std::vector<int16_t> withLeadInAndTail(const std::vector<int16_t>& samples, const Presentation& how) {
  const int16_t* begin = samples.data() + leadingSilence(samples);
  const int16_t* end = samples.data() + samples.size();
  while (end > begin && end[-1] == 0) --end;
  const size_t size = size_t(end - begin);
  // For recognition, an end padded with digital silence keeps that silence
  // as its background.
  const bool paddedBefore = how.paddingIsBackground && size_t(begin - samples.data()) >= kBackgroundSamples;
  const bool paddedAfter =
      how.paddingIsBackground && size_t(samples.data() + samples.size() - end) >= kBackgroundSamples;

  // The background, repeated forwards and backwards in turn; digital
  // silence when the file has no stretch of it that is neither all but
  // silent nor as loud as its speech.
  std::vector<int16_t> fill(kLeadInSamples, 0);
  int64_t energy = 0, loudest = 0;
  const size_t at = size >= kBackgroundSamples ? quietest(begin, size, kBackgroundSamples, &energy, &loudest) : 0;
  if (size >= kBackgroundSamples && double(energy) >= kSilentPower * double(kBackgroundSamples) &&
      kBackgroundMargin * double(energy) <= double(loudest)) {
    const int16_t* piece = begin + at;
    for (size_t i = 0; i < kLeadInSamples; ++i) {
      const size_t k = i % kBackgroundSamples;
      const bool forwards = (i / kBackgroundSamples) % 2 == 0;
      fill[i] = piece[forwards ? k : kBackgroundSamples - 1 - k];
    }
  }
  // For recognition, a file cut into its speech (its first stretch louder
  // than its quietest by kCutMargin) whose quietest stretch is all but
  // silent (kQuietMargin under its loudest) gets digital silence at both
  // ends, as a padded file does: that stretch is most likely the faint end
  // of a sound, and heard as the background it lets the free loop of speech
  // sounds beat the words. A file that begins with its background keeps it.
  const bool cut = how.paddingIsBackground && size >= kBackgroundSamples &&
                   kQuietMargin * double(energy) <= double(loudest) &&
                   double(energyOf(begin, kBackgroundSamples)) >= kCutMargin * double(energy);
  const std::vector<int16_t> silence(kLeadInSamples, 0);
  const std::vector<int16_t>& before = paddedBefore || cut ? silence : fill;
  const std::vector<int16_t>& after = paddedAfter || cut ? silence : fill;
  std::vector<int16_t> out;
  const size_t tail = std::min(how.tailSamples, kLeadInSamples);
  out.reserve(size + kLeadInSamples + tail);
  // The lead-in ends as the fill begins, so it and the tail meet the file
  // with the stretch's first sample.
  out.insert(out.end(), before.rbegin(), before.rend());
  out.insert(out.end(), begin, end);
  out.insert(out.end(), after.begin(), after.begin() + long(tail));
  return out;
}

size_t filePosition(const std::vector<int16_t>& samples, size_t presented) {
  const size_t first = leadingSilence(samples);
  if (presented <= kLeadInSamples) return first;
  return std::min(samples.size(), first + (presented - kLeadInSamples));
}

}  // namespace decode

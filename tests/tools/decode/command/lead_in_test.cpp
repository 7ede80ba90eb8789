// The presentation of a file's samples: digital silence at its ends left
// out, a lead-in of its quietest stretch repeated forwards and backwards in
// turn and a tail of that stretch (or digital silence when that stretch is
// all but silent or hardly quieter than the loudest, or, for recognition,
// when the file was padded with digital silence or is cut into its speech
// with an all but silent quietest stretch).
#include <gtest/gtest.h>

#include <numeric>

#include "tools/decode/lead_in.h"

namespace {

using decode::kBackgroundSamples;
using decode::kLeadInSamples;
using decode::kTailSamples;
using Samples = std::vector<int16_t>;

// A loud stretch with a quiet one of a known shape in its middle.
Samples withQuietMiddle(int16_t quiet) {
  Samples s(3 * kBackgroundSamples, 3000);
  for (size_t i = 0; i < kBackgroundSamples; ++i) s[kBackgroundSamples + i] = int16_t(quiet + int(i % 3) - 1);
  for (size_t i = 0; i < s.size(); i += 2) s[i] = int16_t(-s[i]);
  return s;
}

// The samples of withQuietMiddle(200) (a background 23.5 dB under the
// loudest) between runs of digital silence.
Samples padded(size_t before, size_t after) {
  const Samples core = withQuietMiddle(200);
  Samples s(before, 0);
  s.insert(s.end(), core.begin(), core.end());
  s.insert(s.end(), after, 0);
  return s;
}

TEST(LeadIn, SurroundsTheSamplesWithTheirQuietestStretchRepeatedWithoutJumps) {
  const Samples core = withQuietMiddle(200);
  const struct {
    const char* what;
    Samples in;
    decode::Presentation how;
  } cases[] = {
      {"tight, for recognition", core, decode::kRecognition},
      // A few zeros at the ends (shorter than a stretch) are left out alone.
      {"a few zeros around, for recognition", padded(500, 300), decode::kRecognition},
      // In training, padding is left out whatever its length.
      {"padded, for training", padded(2 * kBackgroundSamples, kLeadInSamples), decode::kTraining},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Samples out = decode::withLeadInAndTail(c.in, c.how);
    ASSERT_EQ(out.size(), core.size() + kLeadInSamples + c.how.tailSamples);
    EXPECT_TRUE(std::equal(core.begin(), core.end(), out.begin() + kLeadInSamples));
    const Samples::const_iterator quiet = core.begin() + kBackgroundSamples;
    // The tail: the stretch forwards, then (when longer) backwards.
    const auto tail = out.begin() + long(kLeadInSamples + core.size());
    EXPECT_TRUE(std::equal(quiet, quiet + kBackgroundSamples, tail));
    if (c.how.tailSamples >= 2 * kBackgroundSamples) {
      EXPECT_TRUE(std::equal(quiet, quiet + kBackgroundSamples, std::make_reverse_iterator(tail + 2 * kBackgroundSamples)));
    }
    // The lead-in: the stretch backwards, forwards, and so on, ending as it begins.
    const auto lead = std::make_reverse_iterator(out.begin() + kLeadInSamples);
    EXPECT_TRUE(std::equal(quiet, quiet + kBackgroundSamples, lead));
    EXPECT_TRUE(std::equal(quiet, quiet + kBackgroundSamples, out.begin() + kLeadInSamples - 2 * kBackgroundSamples));
  }
}

TEST(LeadIn, AllButSilentBackgroundsPaddedShortOrSilentFilesGetDigitalSilence) {
  const struct {
    const char* what;
    Samples in;
    size_t core;
  } cases[] = {
      {"a quietest stretch below the silent power", withQuietMiddle(0), 3 * kBackgroundSamples},
      {"no stretch 10 dB below the loudest", withQuietMiddle(1000), 3 * kBackgroundSamples},
      {"padded with a stretch of digital silence at both ends", padded(kBackgroundSamples, kBackgroundSamples),
       3 * kBackgroundSamples},
      {"shorter than a stretch", Samples(kBackgroundSamples - 1, 500), kBackgroundSamples - 1},
      {"digital silence alone", Samples(2000, 0), 0},
      {"nothing", Samples{}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Samples out = decode::withLeadInAndTail(c.in);
    ASSERT_EQ(out.size(), c.core + kLeadInSamples + kTailSamples);
    const auto zero = [](long sum, int16_t v) { return sum + (v != 0); };
    EXPECT_EQ(std::accumulate(out.begin(), out.begin() + kLeadInSamples, 0L, zero), 0);
    EXPECT_EQ(std::accumulate(out.end() - kTailSamples, out.end(), 0L, zero), 0);
  }
}

TEST(LeadIn, AnEndPaddedWithDigitalSilenceKeepsItAndTheOtherEndGetsTheBackground) {
  // A file that begins with its background and ends with padding (or the
  // other way round): the padded end is led by digital silence, the other
  // by the quietest stretch.
  const Samples core = withQuietMiddle(200);
  const Samples::const_iterator quiet = core.begin() + kBackgroundSamples;
  for (const bool before : {true, false}) {
    SCOPED_TRACE(before ? "padded before" : "padded after");
    const Samples in = before ? padded(kBackgroundSamples, 0) : padded(0, kBackgroundSamples);
    const Samples out = decode::withLeadInAndTail(in);
    ASSERT_EQ(out.size(), core.size() + kLeadInSamples + kTailSamples);
    EXPECT_TRUE(std::equal(core.begin(), core.end(), out.begin() + kLeadInSamples));
    const auto zero = [](long sum, int16_t v) { return sum + (v != 0); };
    const long leadSound = std::accumulate(out.begin(), out.begin() + kLeadInSamples, 0L, zero);
    const long tailSound = std::accumulate(out.end() - kTailSamples, out.end(), 0L, zero);
    EXPECT_EQ(leadSound == 0, before);
    EXPECT_EQ(tailSound == 0, !before);
    if (before) {
      EXPECT_TRUE(std::equal(quiet, quiet + kBackgroundSamples, out.end() - kTailSamples));
    } else {
      EXPECT_TRUE(std::equal(quiet, quiet + kBackgroundSamples, std::make_reverse_iterator(out.begin() + kLeadInSamples)));
    }
  }
}

TEST(LeadIn, AFileCutIntoItsSpeechWithAnAllButSilentStretchGetsDigitalSilenceForRecognition) {
  // withQuietMiddle(40): the quietest stretch 37.5 dB under the loudest,
  // the file beginning loud. For recognition digital silence at both ends;
  // in training, and for the same file beginning with that stretch, the
  // stretch itself.
  const Samples cut = withQuietMiddle(40);
  Samples begins(cut.begin() + long(kBackgroundSamples), cut.end());
  const auto zero = [](long sum, int16_t v) { return sum + (v != 0); };
  const struct {
    const char* what;
    Samples in;
    decode::Presentation how;
    bool silent;
  } cases[] = {
      {"cut into speech, for recognition", cut, decode::kRecognition, true},
      {"cut into speech, for training", cut, decode::kTraining, false},
      {"beginning with its background, for recognition", begins, decode::kRecognition, false},
      // 23.5 dB under the loudest is a background, not a faint sound.
      {"a louder background, for recognition", withQuietMiddle(200), decode::kRecognition, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Samples out = decode::withLeadInAndTail(c.in, c.how);
    ASSERT_EQ(out.size(), c.in.size() + kLeadInSamples + c.how.tailSamples);
    EXPECT_EQ(std::accumulate(out.begin(), out.begin() + kLeadInSamples, 0L, zero) == 0, c.silent);
    EXPECT_EQ(std::accumulate(out.end() - long(c.how.tailSamples), out.end(), 0L, zero) == 0, c.silent);
  }
}

TEST(LeadIn, PositionsOfThePresentedSamplesFallInTheFile) {
  const Samples in = padded(700, 0);
  const size_t presented = decode::withLeadInAndTail(in).size();
  EXPECT_EQ(decode::filePosition(in, 0), 700u);
  EXPECT_EQ(decode::filePosition(in, kLeadInSamples), 700u);
  EXPECT_EQ(decode::filePosition(in, kLeadInSamples + 100), 800u);
  EXPECT_EQ(decode::filePosition(in, presented), in.size());
}

}  // namespace

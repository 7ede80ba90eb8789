// The word-network decoder's beam controller, one control step at a time.
#include <gtest/gtest.h>

#include "recognizer/engine/wordnet/wordnet_beam.h"

namespace {

// Fills the five ring slots alike, so their sums do not depend on the slot; ringIndex stays 0 from
// the zero initialization.
WordNetBeam beamOf(int32_t beam, int32_t maxBeam, int32_t gain, bool on, uint32_t ringBeam, uint32_t ringCount) {
  WordNetBeam b{};
  b.beam = beam;
  b.maxBeam = maxBeam;
  b.gain = gain;
  b.adaptive = on;
  for (int i = 0; i < 5; ++i) {
    b.ringBeam[i] = ringBeam;
    b.ringCount[i] = ringCount;
  }
  return b;
}

TEST(WordNetBeam, TheControllerStaysOffThenSteersTheBeamTowardTheTarget) {
  struct Row {
    const char* name;
    WordNetBeam before;
    uint16_t frame;
    uint32_t count, target;
    bool on;
    int32_t beam;
  };
  // gain 25 is 20 percent; five frames of beam 1000 over 100 tokens give a
  // slope of 62500 x 128 / 6251 = 1279.
  const WordNetBeam steady = beamOf(1000, 5000, 25, true, 12500, 1250);
  // Rows that switch on start from an empty ring, so the slope is 0 and the beam stays at 1000.
  // The widening row adds 1279 x 200 x 25 / 16384 = 390; with -300 in place of 200 the step is
  // about -585.5, rounded down to -586. At gain 128 the step would be near -3000, so the beam
  // stops at 1000 / 3 = 333.
  const Row rows[] = {
      {"off early", beamOf(1000, 5000, 25, false, 0, 0), 5, 10, 300, false, 1000},
      {"on after frame 10", beamOf(1000, 5000, 25, false, 0, 0), 11, 10, 300, true, 1000},
      {"on above a quarter of the target", beamOf(1000, 5000, 25, false, 0, 0), 3, 76, 300, true, 1000},
      {"off at a quarter", beamOf(1000, 5000, 25, false, 0, 0), 3, 75, 300, false, 1000},
      {"widens below the target", steady, 20, 100, 300, true, 1000 + 390},
      {"held at the maximum", beamOf(1000, 1200, 25, true, 12500, 1250), 20, 100, 300, true, 1200},
      {"narrows above the target", steady, 20, 600, 300, true, 1000 - 586},
      {"falls by two thirds at most", beamOf(1000, 5000, 128, true, 12500, 1250), 20, 600, 300, true, 333},
      {"a step beyond 32 bits is the largest", beamOf(1000, 60000, 25, true, 8191, 0), 20, 1, 100000, true,
       1000 + 32767},
      {"a large numerator divides by Q / 128", beamOf(1000, 5000, 25, true, 8000000, 1000000), 20, 200, 300, true,
       1000 + 156},
  };
  for (const Row& r : rows) {
    WordNetBeam b = r.before;
    // Read before the call, which moves ringIndex on when the controller is on.
    const uint8_t index = b.ringIndex;
    wordnet_BeamControl(&b, r.frame, r.count, r.target);
    EXPECT_EQ(b.adaptive != 0, r.on) << r.name;
    EXPECT_EQ(b.beam, r.beam) << r.name;
    // The stored beam is the one after the step: the widening row stores 1390 x 100 >> 3 = 17375.
    if (r.on) {
      // The frame's beam and count enter the ring, the beam as 16 bits.
      EXPECT_EQ(b.ringBeam[index], uint32_t(uint16_t(r.beam)) * r.count >> 3) << r.name;
      EXPECT_EQ(b.ringCount[index], r.count * r.count >> 3) << r.name;
      EXPECT_EQ(b.ringIndex, (index + 1) % 5) << r.name;
    } else {
      EXPECT_EQ(b.ringIndex, index) << r.name;
    }
  }
}

TEST(WordNetBeam, TheRingWrapsAfterFiveFramesAndResetEmptiesIt) {
  WordNetBeam b = beamOf(800, 900, 25, false, 0, 0);
  // Frame 11 already switches the controller on, so each of the five calls fills a slot and the
  // index goes 1, 2, 3, 4, 0.
  for (int f = 11; f < 16; ++f) wordnet_BeamControl(&b, uint16_t(f), 300, 300);
  EXPECT_EQ(b.ringIndex, 0);
  wordnet_BeamReset(&b);
  // Reset goes back to maxBeam, not to the 800 the beam started from.
  EXPECT_EQ(b.beam, 900);
  EXPECT_EQ(b.adaptive, 0);
  EXPECT_EQ(b.ringBeam[0] + b.ringBeam[4] + b.ringCount[2], 0u);
}

}  // namespace

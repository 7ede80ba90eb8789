// The word-network decoder's beam controller.
#include "recognizer/engine/wordnet/wordnet_beam.h"

#include <algorithm>
#include <cstring>

namespace {

// The beam step is limited to this magnitude before its shift by 14 bits.
constexpr int64_t kStepLimit = 0x1FFFC000;
// Below this size the slope's numerator is scaled before the division.
constexpr uint64_t kSlopeScaleLimit = uint64_t(1) << 25;
// The controller turns on after this frame.
constexpr uint16_t kControllerFrame = 10;

}  // namespace

extern "C" {

void wordnet_BeamReset(WordNetBeam* b) {
  b->adaptive = 0;
  b->beam = b->maxBeam;
  std::memset(b->ringBeam, 0, sizeof b->ringBeam);
  std::memset(b->ringCount, 0, sizeof b->ringCount);
  b->ringIndex = 0;
}

void wordnet_BeamControl(WordNetBeam* b, uint16_t frame, uint32_t count, uint32_t target) {
  if (!b->adaptive) {
    if (frame > kControllerFrame || count > target / 4) b->adaptive = 1;
  } else {
    uint64_t p = 0, q = 1;
    for (int i = 0; i < 5; ++i) {
      p += b->ringBeam[i];
      q += b->ringCount[i];
    }
    const int64_t slope = int64_t(p < kSlopeScaleLimit ? p * 128 / q : p / std::max<uint64_t>(q / 128, 1));
    const int64_t difference = int64_t(target) - int64_t(count);
    const int64_t product = int64_t(b->gain) * slope * difference;
    int64_t step;
    if (difference > 0) step = (product < 0 || product > kStepLimit) ? kStepLimit : product;
    else step = (product > 0 || product < -kStepLimit) ? -kStepLimit : product;
    const int64_t beam = std::min<int64_t>(b->beam + (step >> 14), b->maxBeam);
    b->beam = int32_t(std::max<int64_t>(beam, b->beam / 3));
  }
  if (b->adaptive) {
    b->ringBeam[b->ringIndex] = uint32_t((uint64_t(uint16_t(b->beam)) * count) >> 3);
    b->ringCount[b->ringIndex] = uint32_t((uint64_t(count) * count) >> 3);
    b->ringIndex = uint8_t((b->ringIndex + 1) % 5);
  }
}

}  // extern "C"

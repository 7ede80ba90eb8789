// The scramble header: scrambling on save, and the descrambling an open does
// in place.
#include "recognizer/lexicon/dictionary/edct_binary.h"

namespace edct::binary {

void scramble(uint8_t* data, uint32_t end, bool reverse) {
  uint8_t key = kScrambleSeed;
  for (uint32_t i = kScrambleBytes; i < end; ++i) {
    data[i] = uint8_t(reverse ? data[i] - key : data[i] + key);
    key = uint8_t(key + kScrambleStep);
  }
}

}  // namespace edct::binary
